// TQuickTradeLayout, widths: the column pairs, the window widths the
// columns and the texts need, the narrowest while resizing, the fit of the
// columns, the rows over them and the quantity bars to the width, and the
// right panel's switch.
#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyleOptionComboBox>
#include <QStyle>
#include <QTabBar>
#include <QVBoxLayout>
#include "common/Sinks.h"
#include "gateway/GatewayServices.h"
#include "quicktrade/registry/DialogSelFtrOpt.h"
#include "quicktrade/parts/QuickTradeLayout.h"
#include "quicktrade/parts/QuickTradeLayoutShared.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "quicktrade/window/RadioGroup.h"
#include "shell/ShellServices.h"

namespace qtlayout {

// A shell that is not there counts as logged out, and SetWidth then does nothing.
bool Logined()
{
    IComuShell* shell = GatewayServices().ComuShell.Get();
    return shell && shell->Logined();
}

// The cells are measured as they stand now, in the font of fm. A column without text still gets
// its margin and line. longestPrice is an output that starts again from 0 at each call.
TColWidths CellTextWidths(const TQuickTradeCore& core, const QFontMetrics& fm, int& longestPrice)
{
    const int line = core.Style().EnNoFrame ? 0 : 1;
    TColWidths text{};
    longestPrice = 0;
    const int rows = core.gridX().RowCount();
    for (int c = 0; c < kLadderCols; ++c) {
        int widest = 0;
        for (int r = 0; r < rows; ++r) {
            const QString t = core.gridX().Cells(c, r);
            if (t.isEmpty()) continue;
            widest = std::max(widest, fm.horizontalAdvance(t));
            // Only the rungs count: the rows before kFirstRungRow and the last row are left out,
            // so their texts cannot pass for a long price.
            if (c == lcPrice && r >= kFirstRungRow && r < rows - 1) longestPrice = std::max(longestPrice, int(t.size()));
        }
        // A widest text of 42 pixels gives 53 with the grid line, or 52 when the style has no
        // frame.
        text[size_t(c)] = widest + 10 + line;
    }
    return text;
}

// The extent comes from the style, not from the bar itself, so the room is kept even while an
// as-needed bar is not showing.
int ScrollBarWidth(const QTableView* grid, bool centring)
{
    return centring ? 0 : grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid);
}

} // namespace qtlayout

using namespace qtlayout;

namespace {

// The room a push button needs to show text whole in font f: the widest
// line with the style's margin and frame, without the least width some
// styles give every button with a caption.
int ButtonTextNeed(const QPushButton* b, const QString& text, const QFont& f)
{
    const QFontMetrics fm(f);
    int w = 0;
    // A button draws && as a single &, so it is measured as one. The copy is needed because
    // replace works in place.
    for (const QString& line : QString(text).replace(QStringLiteral("&&"), QStringLiteral("&")).split(u'\n'))
        w = std::max(w, fm.horizontalAdvance(line));
    // The icon's width and a gap of 4 before the text.
    if (!b->icon().isNull()) w += b->iconSize().width() + 4;
    const QStyle* s = b->style();
    return w + s->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b) + 2 * s->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
}

// Measures the text as a single line and adds the margin and the frame on both sides.
int LabelTextNeed(const QLabel* l, const QFont& f)
{
    return QFontMetrics(f).horizontalAdvance(l->text()) + 2 * l->margin() + 2 * l->frameWidth();
}

using TRow = TQuickTradeLayout::TRow;

} // namespace

// Keeps a pair of columns equal by raising the narrower to the wider: 40 and 52 both become 52.
// Neither column shrinks.
void TQuickTradeLayout::AdjColW(int aColW, int bColW)
{
    const int wide = std::max(w_.gridX_->columnWidth(aColW), w_.gridX_->columnWidth(bColW));
    w_.gridX_->setColumnWidth(aColW, wide);
    w_.gridX_->setColumnWidth(bColW, wide);
}

// Takes the larger of what the columns need at their present widths and what the texts need.
// Without a quote, or while the window is hidden, nothing happens.
void TQuickTradeLayout::WidenToColumns()
{
    if (!w_.isVisible() || !w_.core_.Quote()) return;
    WidenTo(std::max(GetWidth(), TextWidth()));
}

// Goes by the texts alone and, unlike WidenToColumns, does not wait for a quote.
void TQuickTradeLayout::WidenToTexts()
{
    if (w_.isVisible()) WidenTo(TextWidth());
}

// Only ever widens: a window already wide enough keeps its size. The need is capped at the
// screen's available width, so 2100 on a screen of 1920 gives 1920.
void TQuickTradeLayout::WidenTo(int need)
{
    if (const QScreen* screen = w_.screen()) need = std::min(need, screen->availableGeometry().width());
    if (w_.width() < need) w_.resize(need, w_.height());
}

// Starts from the cell texts, not from the present column widths, so the answer does not depend on
// how the columns were last stretched or squeezed.
TColWidths TQuickTradeLayout::TextColWidths() const
{
    TdlgQuickTradeSettings* s = Settings();
    const QFontMetrics fm(w_.gridX_->font());
    int longestPrice = 0;
    const TColWidths text = CellTextWidths(w_.core_, fm, longestPrice);
    // While the price row is shown, room is kept for as many nines as the longest price has
    // characters, at least two, plus the margin of 10. A price of five characters is measured as
    // 99999. A hidden row or a ladder without prices gives 0.
    const int priceDigits =
        !P093_.Panel->isHidden() && longestPrice > 0 ? fm.horizontalAdvance(QString(std::max(2, longestPrice), u'9')) + 10 : 0;
    TColWidths w = LadderColWidths(text, s ? s->TickSharesDisp() : 0, priceDigits, s && s->GetEnPlusLess());
    for (int c = 0; c < kLadderCols; ++c)
        if (w_.gridX_->isColumnHidden(c)) w[size_t(c)] = 0;
    return w;
}

// Takes the largest need of four parts: the ladder with its button rows, the top bar, the quantity
// bar and the figures strip; the right panel comes on top at the end. It only measures and changes
// no widget. Before the layout is built it returns 0, which WidenTo treats as nothing to do.
int TQuickTradeLayout::TextWidth() const
{
    if (!Built_) return 0;
    TdlgQuickTradeSettings* s = Settings();

    // The ladder: the columns as their texts make them, all widened alike
    // until each row button's caption (and 不清價格) fits over the columns it stands on.
    TColWidths cols = TextColWidths();
    const std::array<int, 9> ends = ColumnBoundaries(cols);
    QFont rowFont = plb04_->font();
    // The buttons are measured in the size PlaceRows would give them for this price column, not in
    // the font they happen to have now.
    rowFont.setPointSize(std::max(1, ButtonRowFontSize(cols[lcPrice])));
    double factor = 1;
    // The price row's last sub-panel holds 不清價格 under 觸價: it stands over the sell touch column.
    for (const auto& [row, count] : {std::pair{&P001_, 9}, {&P099_, 9}, {&P098_, 9}, {&P093_, 8}}) {
        if (row->Panel->isHidden()) continue;
        int x = 0;
        for (int i = 0; i < count && i < row->Subs.size(); ++i) {
            const int span = ends[size_t(i)] - x;
            x = ends[size_t(i)];
            // Hidden columns are 0 wide, so a sub-panel may span nothing. It is skipped, which
            // also keeps the divisions below from dividing by zero.
            if (span <= 0) continue;
            for (QPushButton* b : row->Subs[i]->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
                if (!b->isHidden() && !b->text().isEmpty())
                    factor = std::max(factor, double(ButtonTextNeed(b, b->text(), rowFont)) / span);
            // 不清價格 keeps its own font.
            for (QCheckBox* b : row->Subs[i]->findChildren<QCheckBox*>(Qt::FindDirectChildrenOnly))
                if (!b->isHidden()) factor = std::max(factor, double(b->sizeHint().width()) / span);
        }
    }
    // One factor for all keeps the columns' proportions. A caption that needs 66 over a span of 44
    // gives 1.5, and a column of 43 becomes 65, rounded up so that the caption still fits. Hidden
    // columns stay 0.
    for (int& c : cols)
        if (c > 0) c = int(std::ceil(c * factor));
    TColSwitches sw;
    sw.Law = w_.ctl_.rgLaw()->ItemIndex();
    sw.EnableGDel = s && s->GetEnableGDel();
    sw.EnPlusLess = s && s->GetEnPlusLess();
    sw.EnOdr = s && s->GetEnOdr();
    // The right panel is passed as 0 here because it is added once at the end, whichever part
    // turns out widest.
    int left = FormWidthFor(cols, sw, ScrollBarWidth(w_.gridX_, w_.core_.Centring()), 0).Result;

    // The top bar: the product button's caption in the font its width gives,
    // beside what the other controls of the bar take.
    if (auto* bar = static_cast<QBoxLayout*>(plTop_->layout())) {
        int others = 0, items = 0;
        for (int i = 0; i < bar->count(); ++i) {
            QWidget* c = bar->itemAt(i)->widget();
            if (!c || c->isHidden()) continue;
            ++items;
            // The product button is left out of the sum: its need is worked out below from its
            // caption.
            if (c != btnFtrOpt_) others += bar->itemAt(i)->sizeHint().width();
        }
        const bool custom = s && s->GetCustomTitleSize();
        const int customSize = s ? s->GetCustomTitleFSize() : 12;
        QFont f = btnFtrOpt_->font();
        int caption = 0;
        for (int i = 0; i < 8; ++i) {
            // The font size follows from the button's width and the width from the font. The loop
            // therefore starts at 0 and raises the width until the caption fits in the font that
            // width gives, for at most eight rounds.
            f.setPointSize(std::max(1, ProductButtonFontSize(w_.core_.Ftr() != nullptr, caption, custom, customSize)));
            const int need = ButtonTextNeed(btnFtrOpt_, btnFtrOpt_->text(), f);
            if (need <= caption) break;
            caption = need;
        }
        caption = std::max(caption, btnFtrOpt_->minimumSizeHint().width());
        const QMargins m = bar->contentsMargins();
        // The spacing lies between the shown controls only, one less than their number, and is
        // never negative.
        left = std::max(left, m.left() + m.right() + others + caption + bar->spacing() * std::max(0, items - 1));
    }

    // The quantity bar shows its label from its wide form on.
    bool qtyButtons = !w_.ctl_.btnQty6()->isHidden() || !w_.ctl_.btnQtyC()->isHidden();
    for (int n = 0; n < 5; ++n) qtyButtons = qtyButtons || !w_.ctl_.btnQty(n)->isHidden();
    // LayoutQtyBars hides the label below this width, so this is the least that keeps it.
    if (qtyButtons) left = std::max(left, kQtyBarNarrow);

    // The figures strip shows its captions from kWideAccPanel on; then each
    // column of the strip takes its widest caption or figure.
    if (!PAccStkInfo_->isHidden()) {
        QWidget* gb = w_.acct_.PnlXPL00_GB();
        // The labels are found by object name, so these names must match the ones given where the
        // strip is built. A pair with a missing label is skipped below.
        const auto label = [gb](const char* name) { return gb->findChild<QLabel*>(QLatin1String(name)); };
        struct TPair {
            const char* Caption;
            const char* Text;
            int Column;
        };
        // A caption sits in the even column and its figure in the next one. The 01 and 02 pairs
        // share columns 2 to 5, so each of those takes the wider of its two labels.
        const TPair pairs[] = {{"PnlXPL00_Caption", "PnlXPL00_Text", 0},
                               {"PnlXPL01_0_Caption", "PnlXPL01_0_Text", 2},
                               {"PnlXPL01_1_Caption", "PnlXPL01_1_Text", 4},
                               {"PnlXPL02_0_Caption", "PnlXPL02_0_Text", 2},
                               {"PnlXPL02_1_Caption", "PnlXPL02_1_Text", 4}};
        // One above the limit, because SetWidth shows the captions only when the strip is wider
        // than kWideAccPanel.
        int strip = kWideAccPanel + 1;
        for (int pass = 0; pass < 3; ++pass) {
            // The figures' size depends on the strip's width, so a wider strip may need more room
            // again. Up to three passes let the two settle, and strip only grows.
            const int big = XPL00TextSize(strip);
            std::array<int, 6> column{};
            for (const TPair& p : pairs) {
                QLabel* caption = label(p.Caption);
                QLabel* text = label(p.Text);
                // A hidden figure takes no room and neither does its caption, as SetWidth hides
                // the two together.
                if (!caption || !text || text->isHidden()) continue;
                QFont f = text->font();
                // Follows the sizes SetWidth sets: the first figure at the full size, the others 2
                // points smaller. Change both places together.
                f.setPointSize(std::max(1, p.Column == 0 ? big : big - 2));
                column[size_t(p.Column)] = std::max(column[size_t(p.Column)], LabelTextNeed(caption, caption->font()));
                column[size_t(p.Column + 1)] = std::max(column[size_t(p.Column + 1)], LabelTextNeed(text, f));
            }
            const auto* grid = static_cast<QGridLayout*>(gb->layout());
            const QMargins m = grid->contentsMargins();
            int need = m.left() + m.right(), shown = 0;
            for (int c : column)
                if (c > 0) {
                    need += c;
                    ++shown;
                }
            // Spacing counts only between columns that hold something.
            need += grid->horizontalSpacing() * std::max(0, shown - 1);
            if (need <= strip) break;
            strip = need;
        }
        left = std::max(left, strip);
    }

    // The parts above share the left side; the right panel stands beside it and adds its own width
    // while shown.
    return left + (plRPanel_->isHidden() ? 0 : plRPanel_->width());
}

// The form width for the columns as they are now, with the scroll bar and the right panel
// included. TextWidth, in contrast, works from the texts.
int TQuickTradeLayout::GetWidth()
{
    TColWidths w{};
    for (int c = 0; c < kLadderCols; ++c) w[size_t(c)] = w_.gridX_->columnWidth(c);
    TdlgQuickTradeSettings* s = Settings();
    TColSwitches sw;
    sw.Law = w_.ctl_.rgLaw()->ItemIndex();
    sw.EnableGDel = s && s->GetEnableGDel();
    sw.EnPlusLess = s && s->GetEnPlusLess();
    sw.EnOdr = s && s->GetEnOdr();
    const int v = ScrollBarWidth(w_.gridX_, w_.core_.Centring());
    const int rp = plRPanel_->isHidden() ? 0 : plRPanel_->width();
    const TFormWidth fw = FormWidthFor(w, sw, v, rp);
    QelLog(QStringLiteral("TfrmQuickTrade.GetWidth ") + QStringLiteral("S = %1 V = %2 RPanel = %3 Ret = %4")
                                                             .arg(fw.Columns)
                                                             .arg(v)
                                                             .arg(rp)
                                                             .arg(fw.Result));
    return fw.Result;
}

// Returns the width to use: the asked one if it is wide enough, otherwise the least that
// MinFormWidth allows for the scroll bar and the right panel. Only a raised width is logged.
int TQuickTradeLayout::FormCanResize(int newWidth)
{
    const int v = ScrollBarWidth(w_.gridX_, w_.core_.Centring());
    const int rp = plRPanel_->isHidden() ? 0 : plRPanel_->width();
    const int least = MinFormWidth(v, rp);
    if (newWidth >= least) return newWidth;
    QelLog(QStringLiteral("TfrmQuickTrade.FormCanResize gridX.ScrollWidth = ") + QString::number(v) + u' '
           + QStringLiteral("imax = ") + QString::number(29 + v) + u' ' + QStringLiteral("Ret = ")
           + QString::number(least) + u' ' + QStringLiteral("NewWidth = ") + QString::number(newWidth));
    return least;
}

void TQuickTradeLayout::SetWindow(int l, int t, int w, int h)
{
    QelLog(QStringLiteral("SetWindow Start"));
    // The client size, as it was saved: the frame is the window manager's.
    sizeGiven_ = true;
    w_.move(l, t);
    w_.resize(w, h);
    // Follows the move and the resize, so those two still run under the earlier setting.
    w_.SetResizeOpen(true);
}

// Spreads the columns of both grids over the room they have. Callers that place the button rows do
// so afterwards, since the rows follow the ladder's columns.
void TQuickTradeLayout::FitColWidths()
{
    TColWidths w{};
    for (int c = 0; c < kLadderCols; ++c) w[size_t(c)] = w_.gridX_->isColumnHidden(c) ? 0 : w_.gridX_->columnWidth(c);
    const int frame = w_.gridX_->frameWidth() * 2;
    // The frame counts on both sides and the scroll bar as ScrollBarWidth tells it: a grid of 300
    // with a frame of 1 and a bar of 16 leaves 282.
    const int room = w_.gridX_->width() - frame - ScrollBarWidth(w_.gridX_, w_.core_.Centring());
    const TColWidths fit = FitWidths(w, room, 0);
    // A zero stands for a hidden column; it is skipped so that the column keeps its own width for
    // when it is shown again.
    for (int c = 0; c < kLadderCols; ++c)
        if (fit[size_t(c)] > 0) w_.gridX_->setColumnWidth(c, fit[size_t(c)]);
    TColWidths sw{};
    // Only the columns before kSG01SideCol are fitted; the other entries stay 0. The viewport's
    // width already leaves out the frame.
    for (int c = 0; c < kSG01SideCol; ++c) sw[size_t(c)] = w_.sg01_->columnWidth(c);
    const TColWidths sfit = FitWidths(sw, w_.sg01_->viewport()->width(), 0);
    for (int c = 0; c < kSG01SideCol; ++c)
        if (sfit[size_t(c)] > 0) w_.sg01_->setColumnWidth(c, sfit[size_t(c)]);
}

namespace {

// The width that shows the box's longest item whole, in its font.
int AccountBoxNeed(const QComboBox* box)
{
    int text = 0;
    for (int i = 0; i < box->count(); ++i) text = std::max(text, box->fontMetrics().horizontalAdvance(box->itemText(i)));
    QStyleOptionComboBox opt;
    opt.initFrom(box);
    opt.editable = box->isEditable();
    // The style adds its own frame and drop-down arrow to the text, so the result suits whichever
    // style is in use. An empty box gives just those parts.
    return box->style()->sizeFromContents(QStyle::CT_ComboBox, &opt, QSize(text, box->fontMetrics().height()), box).width();
}

} // namespace

// Settles the font first and the width after it, because the box's need depends on its font.
void TQuickTradeLayout::FitAccountBox()
{
    QComboBox* box = w_.acct_.cbxAccs();
    if (!box || !pnlLeftMain_) return;
    // Wide begins at exactly kAccComboWide: a panel of 143 counts, one of 142 does not.
    const bool wide = pnlLeftMain_->width() > kAccComboWide - 1;
    const int room = std::max(1, pnlLeftMain_->width() - 2);
    // In the narrow form the size is a tenth of the panel's width, from 1 to 9: a panel of 85
    // gives 8, one of 120 gives 9.
    int points = wide ? 9 : std::max(1, std::min(pnlLeftMain_->width() / 10, 9));
    SetFontSize(box, points);
    // An account text longer than the panel holds takes a smaller font.
    while (points > 6 && AccountBoxNeed(box) > room) SetFontSize(box, --points);
    // The wide box is at least 143 unless the room is less: a panel of 143 leaves 141, and the
    // room wins. The narrow box simply fills the room.
    box->setFixedWidth(wide ? std::min(room, std::max(kAccComboWide, AccountBoxNeed(box))) : room);
}

// Fits the window's contents to its present size. The steps depend on each other: columns come
// before the rows standing on them, and rows before the fonts at the end that read widths.
void TQuickTradeLayout::SetWidth()
{
    // Measured only while shown: a window not yet shown has no real sizes to fit to.
    if (!Built_ || !Logined() || !w_.isVisible()) return;
    TdlgQuickTradeSettings* s = Settings();
    QelLog(QStringLiteral("SetWidth Start"));
    // The layouts settle the children's sizes before they are measured.
    if (QLayout* l = w_.layout()) l->activate();
    leftBox_->activate();

    // 1. Account panels.
    const int gb = w_.acct_.PnlXPL00_GB()->width();
    // TextWidth uses the same function to foresee this size, so its estimate matches what is set
    // here.
    const int big = XPL00TextSize(gb);
    SetFontSize(w_.acct_.PnlXPL00_Text(), big);
    for (QLabel* l : {w_.acct_.PnlXPL01_0_Text(), w_.acct_.PnlXPL01_1_Text(), w_.acct_.PnlXPL02_0_Text(), w_.acct_.PnlXPL02_1_Text()})
        SetFontSize(l, std::max(1, big - 2));
    SetFontSize(w_.acct_.lb_StkInfo(), StkInfoFontSize(w_.acct_.lb_StkInfo()->width()));
    w_.acct_.PnlXPL00_Caption()->setVisible(gb > kWideAccPanel);
    // A caption shows with its figure (the window's market decides that) while the strip is wide.
    for (const char* panel : {"PnlXPL01_0", "PnlXPL01_1", "PnlXPL02_0", "PnlXPL02_1"}) {
        QWidget* caption = w_.acct_.PnlXPL00_GB()->findChild<QWidget*>(QLatin1String(panel) + QLatin1String("_Caption"));
        QWidget* text = w_.acct_.PnlXPL00_GB()->findChild<QWidget*>(QLatin1String(panel) + QLatin1String("_Text"));
        // Tests the figure's own hidden flag, so a figure the market does not use keeps its
        // caption away even on a wide strip.
        if (caption && text) caption->setVisible(gb > kWideAccPanel && !text->isHidden());
    }

    // 2. Both grids fitted.
    FitColWidths();

    // 3. The account combo.
    FitAccountBox();

    // 4. Quantity bars.
    LayoutQtyBars();

    // 5, 6. Rows by the column boundaries, and fonts that follow widths.
    PlaceRows();
    // A sixth of the width, from 1 to 9 points: a switch of 48 gives 8.
    SetFontSize(plClient_, std::max(1, std::min(plClient_->width() / 6, 9)));
    SetFontSize(w_.acct_.lbMPrice(), std::max(1, std::min(w_.acct_.lbMPrice()->width() / 20, 9)));
    const bool custom = s && s->GetCustomTitleSize();
    // No lower bound is needed here: SetFontSize ignores a size of zero or below.
    SetFontSize(btnFtrOpt_, ProductButtonFontSize(w_.core_.Ftr() != nullptr, btnFtrOpt_->width(), custom,
                                                  s ? s->GetCustomTitleFSize() : 12));
    QelLog(QStringLiteral("SetWidth End"));
}

// Gathers the shown buttons of both bars, then places them by hand from left to right. Hidden
// buttons leave no gap, and a bar without shown buttons is left as it is.
void TQuickTradeLayout::LayoutQtyBars()
{
    if (!Built_) return;
    const int mainWidth = plQtyMain_->width();
    QList<QPushButton*> first;
    for (int n = 0; n < 5; ++n)
        if (!w_.ctl_.btnQty(n)->isHidden()) first << w_.ctl_.btnQty(n);
    if (!w_.ctl_.btnQty6()->isHidden()) first << w_.ctl_.btnQty6();
    if (!w_.ctl_.btnQtyC()->isHidden()) first << w_.ctl_.btnQtyC();
    QList<QPushButton*> second;
    for (int n = 10; n < 20; ++n)
        if (!w_.ctl_.btnQty(n)->isHidden()) second << w_.ctl_.btnQty(n);
    const int h = kQtyBarHeight;

    if (!first.isEmpty()) {
        if (mainWidth < kQtyBarNarrow) {
            // In the narrow form the label goes and the quantity box takes all of the 40 pixels;
            // the buttons share the rest, with a third of their width as font size, so 24 gives 8
            // points.
            w_.ctl_.pQty()->hide();
            PQty_->setFixedWidth(kQtyLabelNarrow);
            PQty1_->setFixedWidth(kQtyLabelNarrow);
            plQTY_->setGeometry(0, 0, mainWidth, h);
            const int a = QtyButtonWidth(mainWidth, kQtyLabelNarrow, int(first.size()));
            for (QPushButton* b : first) {
                b->setFixedWidth(a);
                SetFontSize(b, std::max(1, a / 3));
            }
        } else if (plQTY_->width() != kQtyBarWide) {
            plQTY_->setGeometry(0, 0, kQtyBarWide, h);
            for (QPushButton* b : first) {
                b->setFixedWidth(b == w_.ctl_.btnQtyC() ? kQtyCButtonWide : kQtyButtonWide);
                SetFontSize(b, 10);
            }
            w_.ctl_.pQty()->show();
            PQty_->setFixedWidth(kQtyLabelWide);
            PQty1_->setFixedWidth(kQtyLabelWide);
        }
        // The label and the box share PQty; the buttons follow its right edge.
        PQty_->setGeometry(0, 0, PQty_->width(), h);
        if (w_.ctl_.pQty()->isHidden()) {
            w_.ctl_.edtQty()->setGeometry(0, 0, PQty_->width(), h);
        } else {
            w_.ctl_.pQty()->setGeometry(0, 0, PQty_->width() / 2, h);
            // The box takes the remainder, not a second half, so an odd width loses no pixel: 83
            // is split into 41 and 42.
            w_.ctl_.edtQty()->setGeometry(PQty_->width() / 2, 0, PQty_->width() - PQty_->width() / 2, h);
        }
        int x = PQty_->width();
        for (QPushButton* b : first) {
            b->setGeometry(x, 0, b->width(), h);
            x += b->width();
        }
    }
    if (!w_.acct_.b001()->isHidden()) {
        const int bw = w_.acct_.b001()->sizeHint().width();
        // Set against the bar's right end, or at 0 when the bar is narrower than the button
        // itself.
        w_.acct_.b001()->setGeometry(std::max(0, plQTY_->width() - bw), 0, bw, h);
    }

    if (!second.isEmpty()) {
        const int room = plQty2_->width() - PQty1_->width();
        // Equal shares less one pixel: ten buttons in a room of 224 get 21 each, and 7 points. The
        // list is not empty here, so the division holds.
        int a = room / int(second.size()) - 1;
        int fontSize = 10;
        if (a < kQtyButtonWide) {
            // Below 15 the buttons stop shrinking, even when together they then need more than the
            // room.
            a = std::max(a, 15);
            fontSize = std::max(1, a / 3);
        } else {
            // Spare room does not stretch the buttons; they stop at their wide size and the rest
            // stays free on the right.
            a = kQtyButtonWide;
        }
        PQty1_->setGeometry(0, 0, PQty1_->width(), h);
        int x = PQty1_->width();
        for (QPushButton* b : second) {
            b->setFixedWidth(a);
            SetFontSize(b, fontSize);
            b->setGeometry(x, 0, a, h);
            x += a;
        }
    }
}

// Lines the button rows up with the ladder's columns. It reads the widths as they are, so call it
// after any change to them.
void TQuickTradeLayout::PlaceRows()
{
    if (!Built_) return;
    TColWidths w{};
    for (int c = 0; c < kLadderCols; ++c) w[size_t(c)] = w_.gridX_->isColumnHidden(c) ? 0 : w_.gridX_->columnWidth(c);
    // Nine right edges: sub-panel i reaches from the edge before it to b[i]. A hidden column
    // counts as 0, so a sub-panel over hidden columns alone closes up.
    const std::array<int, 9> b = ColumnBoundaries(w);
    const int fontSize = std::max(1, ButtonRowFontSize(w[lcPrice]));
    const auto place = [&](const TRow& row, int count) {
        int x = 0;
        for (int i = 0; i < row.Subs.size(); ++i) {
            // The price row's last sub-panel takes what is left.
            const int end = i < count ? b[size_t(i)] : std::max(x, row.Panel->width());
            // The width is held at 0 or more, so a step backwards between edges cannot give a
            // negative size.
            row.Subs[i]->setGeometry(x, 0, std::max(0, end - x), row.Panel->height());
            x = end;
        }
        // The search reaches all levels below the row but picks only buttons and labels, so the
        // 不清價格 check box keeps its own font.
        for (QWidget* c : row.Panel->findChildren<QWidget*>())
            if (qobject_cast<QPushButton*>(c) || qobject_cast<QLabel*>(c)) SetFontSize(c, fontSize);
    };
    for (const TRow* row : {&P088_, &P098_, &P099_, &P001_, &P097_}) place(*row, 9);
    // Only seven edges are used here; what follows them runs on to the panel's right end.
    place(P093_, 7);
    // The touch-price buttons belong to the touch strategy; 不清價格 moves beside them.
    const bool touch = w_.ctl_.rgLaw()->ItemIndex() == kLawTouch;
    w_.ctl_.btnPriceTouchBuy()->setVisible(touch);
    w_.ctl_.btnPriceTouchSell()->setVisible(touch);
    QWidget* box = touch ? pl47_ : P093_.Subs[6];
    // Moved only when the strategy has really changed its place, so repeated calls do not add it
    // to the layout again.
    if (w_.ctl_.cbPrc()->parentWidget() != box) {
        // setParent hides a widget, so its state is read before the move and put back after it.
        const bool hidden = w_.ctl_.cbPrc()->isHidden();
        w_.ctl_.cbPrc()->setParent(box);
        static_cast<QBoxLayout*>(box->layout())->addWidget(w_.ctl_.cbPrc());
        w_.ctl_.cbPrc()->setVisible(!hidden);
    }
}

// ---- The right panel --------------------------------------------------------------------------

void TQuickTradeLayout::btnRPanelClick()
{
    if (!Built_) return;
    // Anything but 1, a property not yet set included, counts as hidden, so the click then shows
    // the panel.
    const int tag = btnRPanel_->property("tag").toInt() == 1 ? 0 : 1;
    btnRPanel_->setProperty("tag", tag);
    btnRPanel_->setIcon(ButtonPicture(tag == 1 ? 3 : 2));
    // Before the widths are asked for below: TextWidth and GetWidth count the panel by whether it
    // is hidden.
    plRPanel_->setVisible(tag == 1);
    IQuickTradeServices* services = ShellServices().QuickTrade.Get();
    // With the registry or the selection dialog present the window is not narrowed when the panel
    // goes; the ladder's side gets the room instead.
    if ((services && services->RegistryExists()) || dlgSelFtrOpt()) {
        w_.SetQTYFocus();
        w_.gridX_->horizontalScrollBar()->setValue(0);
        // The panel takes its width from the ladder's side unless the window widens for it.
        if (tag == 1) WidenToTexts();
        w_.SetResizeOpen(true);
    } else {
        // GetWidth counts the panel only while it is shown, so the window grows and shrinks with
        // it here.
        w_.resize(GetWidth(), w_.height());
    }
}
