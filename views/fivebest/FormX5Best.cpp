/*
 * Shows the five best bid and ask levels of one future or option in a small window that stays on
 * top. WriteFtrOpt sets the product and subscribes to its quotes; UpdateW then takes each quote
 * change and refreshes the last price and the levels. The cells hold only text, and the delegate
 * turns that text into price colours and quantity bars, scaled by FMaxQty, while painting. Column
 * widths and fonts follow the window size, and the window widens itself when a text would not fit.
 */
#include "views/fivebest/FormX5Best.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include "common/WenloIni.h"
#include "model/market/FtrDefs.h"

namespace {

// One caption row plus the kLevels price levels, so level i sits in grid row i + 1.
constexpr int kRows = 6;
constexpr int kCols = 4;
constexpr int kLevels = 5;
constexpr int kSalPriceWidth = 69;
const QColor kBidBar(255, 185, 220);
const QColor kAskBar(191, 191, 255);

// Red is the lowest byte of a TColor: 0xFF8000 gives red 0, green 128, blue 255.
QColor FromTColor(TColor c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// Decimal places a price needs to be shown exactly (0 to 4).
int DecimalsOf(Currency price)
{
    // Strips trailing zeros from the four-decimal raw value: 12.5 is 125000, loses three zeros and
    // needs 1 decimal. Zero ends at 0, so an empty level never asks for decimals.
    int64_t raw = price.raw();
    int d = 4;
    while (d > 0 && raw % 10 == 0) {
        raw /= 10;
        --d;
    }
    return d;
}

// The levels' bars and the price colours, as the window draws its data rows.
class TX5BestDelegate : public QStyledItemDelegate {
public:
    // Keeps a reference to the form and reads its product and FMaxQty at each paint. The grid owns
    // the delegate and is itself a child of the form.
    TX5BestDelegate(const TfrmX5Best& form, QObject* parent) : QStyledItemDelegate(parent), form_(form) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const TFtrOpt* product = form_.FtrOpt();
        if (index.row() == 0 || !product) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const QString text = index.data().toString();
        const QRect r = option.rect;
        const int col = index.column();
        painter->save();
        painter->fillRect(r, option.palette.base());
        QColor fore = option.palette.color(QPalette::Text);
        Qt::Alignment align = Qt::AlignVCenter;
        if (col == 1 || col == 2) {
            Currency price;
            // The colour is worked out from the cell's text, so the format written by
            // UpdateX5BestPrices has to stay one that tryParse reads.
            if (!text.isEmpty() && Currency::tryParse(text, price)) {
                TColor f = 0, b = 0;
                product->GetPriceColor(price, f, b, false);
                painter->fillRect(r, FromTColor(b));
                fore = FromTColor(f);
            }
            align |= Qt::AlignHCenter;
        } else if (form_.FMaxQty != 0) {
            // An empty cell counts as 0 and gets no bar. A quantity of 30 with FMaxQty 120 in a
            // cell 60 pixels wide gives 15; the 64-bit product keeps large quantities from
            // overflowing.
            const int qty = text.toInt();
            const int w = int(int64_t(qty) * r.width() / form_.FMaxQty);
            // Bid bars grow leftwards from the right edge. QRect::right() is the last pixel
            // inside, hence the + 1: in a cell from 0 to 59 a bar of 15 starts at 45.
            if (col == 0) painter->fillRect(QRect(r.right() - w + 1, r.top(), w, r.height()), kBidBar);
            else painter->fillRect(QRect(r.left(), r.top(), w, r.height()), kAskBar);
            align |= col == 0 ? Qt::AlignRight : Qt::AlignLeft;
        } else {
            align |= col == 0 ? Qt::AlignRight : Qt::AlignLeft;
        }
        painter->setPen(fore);
        painter->setFont(option.font);
        painter->drawText(col == 0 ? r.adjusted(0, 0, -2, 0) : r, int(align), text);
        painter->restore();
    }

private:
    const TfrmX5Best& form_;
};

} // namespace

TfrmX5Best::TfrmX5Best(QWidget* owner)
    : T_FrmBase(owner, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                           | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmX5Best"));
    setWindowTitle(QStringLiteral("五檔報價"));
    // Closing deletes the form, so no pointer to it may be used after that.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    btnFtrOpt = new QPushButton(this);
    lbSalPrice = new QLabel(this);
    lbSalPrice->setFixedWidth(kSalPriceWidth);
    lbSalPrice->setAlignment(Qt::AlignCenter);
    lbSalPrice->setAutoFillBackground(true);
    top->addWidget(btnFtrOpt, 1);
    top->addWidget(lbSalPrice);

    gridX5Best = new QTableWidget(kRows, kCols, this);
    gridX5Best->horizontalHeader()->hide();
    gridX5Best->verticalHeader()->hide();
    gridX5Best->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    gridX5Best->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    gridX5Best->setSelectionMode(QAbstractItemView::NoSelection);
    gridX5Best->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridX5Best->setFocusPolicy(Qt::NoFocus);
    gridX5Best->setShowGrid(false);
    gridX5Best->setItemDelegate(new TX5BestDelegate(*this, gridX5Best));
    const char16_t* captions[kCols] = {u"買量", u"買價", u"賣價", u"賣量"};
    for (int c = 0; c < kCols; ++c) {
        auto* item = new QTableWidgetItem(QString::fromUtf16(captions[c]));
        item->setTextAlignment(Qt::AlignCenter);
        gridX5Best->setItem(0, c, item);
        // Every cell gets its item here, because SetCell, TextWidth and resizeEvent use the items
        // without a null check.
        for (int r = 1; r < kRows; ++r) gridX5Best->setItem(r, c, new QTableWidgetItem);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(top);
    layout->addWidget(gridX5Best, 1);

    connect(btnFtrOpt, &QPushButton::clicked, this, &TfrmX5Best::btnFtrOptClick);
    // Multiplies before dividing, as 142 / 236 alone would be 0 in integers.
    resize(kMinWidth, kMinWidth * 142 / 236);
    FormCreate();
}

TfrmX5Best::~TfrmX5Best()
{
    // Covers a form destroyed without being closed. After a normal close this is the second
    // removal, following the one in closeEvent.
    if (IQuickTradeServices* qt = ShellServices().QuickTrade.Get()) qt->RemoveX5BestForm(this);
}

TFtr* TfrmX5Best::Ftr() const { return dynamic_cast<TFtr*>(FFtrOpt); }

TOpt* TfrmX5Best::Opt() const { return dynamic_cast<TOpt*>(FFtrOpt); }

// Runs both when a product is set and each time the window is shown, so the same product can be
// added more than once.
void TfrmX5Best::Subscribe()
{
    if (!FFtrOpt) return;
    if (IQuoteFace* face = ShellServices().QuoteFace.Get()) face->AddFtrOpt(FFtrOpt);
}

void TfrmX5Best::SetCell(int row, int col, const QString& text)
{
    QTableWidgetItem* item = gridX5Best->item(row, col);
    // Unchanged text is not set again, which spares the grid a change signal and a repaint for
    // each quote.
    if (item->text() != text) item->setText(text);
}

void TfrmX5Best::ClearLevels()
{
    for (int r = 1; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) SetCell(r, c, QString());
}

void TfrmX5Best::WriteFtrOpt(TFtrOpt* Value)
{
    ClearLevels();
    // Must be set before the two updates below, which ignore any product other than FFtrOpt.
    FFtrOpt = Value;
    if (!Value) return;
    Subscribe();
    if (TFtr* f = Ftr()) btnFtrOpt->setText(f->Id + u' ' + f->YYYYMM);
    else if (TOpt* o = Opt()) btnFtrOpt->setText(o->Id + u'-' + o->YYYYMM + u'-' + o->SPriceStr() + u'-' + o->CPStr());
    UpdateSalPrice(Value);
    UpdateX5BestPrices(Value); // fits the texts too
}

void TfrmX5Best::UpdateW(TFtrOpt* aFtrOpt)
{
    if (!aFtrOpt || !FFtrOpt) return;
    bool same = false;
    // Products are compared by identifier within their own kind, so a future never matches an
    // option.
    if (auto* f = dynamic_cast<TFtr*>(aFtrOpt)) same = Ftr() && Ftr()->NewId == f->NewId;
    else if (auto* o = dynamic_cast<TOpt*>(aFtrOpt)) same = Opt() && Opt()->Id10() == o->Id10();
    if (!same) return;
    // Holds back the grid's painting until all cells are written; enabling updates again schedules
    // one repaint.
    gridX5Best->setUpdatesEnabled(false);
    UpdateSalPrice(aFtrOpt);
    UpdateX5BestPrices(aFtrOpt);
    gridX5Best->setUpdatesEnabled(true);
}

void TfrmX5Best::UpdateSalPrice(TFtrOpt* aFtrOpt)
{
    if (!aFtrOpt || aFtrOpt != FFtrOpt) return;
    lbSalPrice->setText(aFtrOpt->SalPriceStr());
    TColor f = 0, b = 0;
    aFtrOpt->GetPriceColor(aFtrOpt->SalPrice(), f, b, false);
    // The Window colour shows because the constructor turned on the label's autoFillBackground.
    QPalette p = lbSalPrice->palette();
    p.setColor(QPalette::Window, FromTColor(b));
    p.setColor(QPalette::WindowText, FromTColor(f));
    lbSalPrice->setPalette(p);
}

void TfrmX5Best::UpdateX5BestPrices(TFtrOpt* aFtrOpt)
{
    if (!aFtrOpt || aFtrOpt != FFtrOpt) return;
    int maxQty = 0, decimals = 0;
    for (int i = 0; i < kLevels; ++i) {
        // One maximum for both sides keeps bid and ask bars comparable, and one decimal count
        // lines the prices up: 100.5 beside 100.25 is shown as 100.50.
        maxQty = std::max({maxQty, aFtrOpt->GetBidQtys(i), aFtrOpt->GetAskQtys(i)});
        decimals = std::max({decimals, DecimalsOf(aFtrOpt->GetBidPrices(i)), DecimalsOf(aFtrOpt->GetAskPrices(i))});
    }
    FMaxQty = maxQty;
    const auto price = [decimals](Currency p) {
        return p > Currency() ? QString::asprintf("%.*f", decimals, p.toDouble()) : QString();
    };
    const auto qty = [](int q) { return q > 0 ? QString::number(q) : QString(); };
    // Every cell is worked out; only the changed ones are written.
    for (int i = 0; i < kLevels; ++i) {
        SetCell(i + 1, 0, qty(aFtrOpt->GetBidQtys(i)));
        SetCell(i + 1, 1, price(aFtrOpt->GetBidPrices(i)));
        SetCell(i + 1, 2, price(aFtrOpt->GetAskPrices(i)));
        SetCell(i + 1, 3, qty(aFtrOpt->GetAskQtys(i)));
    }
    FitTexts();
    // A new FMaxQty changes the length of every bar, also in cells whose text stayed the same and
    // so were not written.
    gridX5Best->viewport()->update();
}

void TfrmX5Best::btnFtrOptClick()
{
    IQuickTradeServices* qt = ShellServices().QuickTrade.Get();
    TFtrOpt* chosen = nullptr;
    // Leaving the choice without a product keeps the current one.
    if (qt && qt->ChooseFtrOpt(chosen) && chosen) WriteFtrOpt(chosen);
}

void TfrmX5Best::showEvent(QShowEvent* event)
{
    T_FrmBase::showEvent(event);
    Subscribe();
}

void TfrmX5Best::closeEvent(QCloseEvent* event)
{
    if (IQuickTradeServices* qt = ShellServices().QuickTrade.Get()) qt->RemoveX5BestForm(this);
    T_FrmBase::closeEvent(event);
}

void TfrmX5Best::resizeEvent(QResizeEvent* event)
{
    const QSize now = event->size();
    if (now.width() < kMinWidth) {
        // The height follows the width in the ratio the window had.
        const QSize was = event->oldSize().isValid() && event->oldSize().width() > 0 ? event->oldSize() : now;
        // Below the minimum width the event only asks for a corrected size; the resize event that
        // follows does the layout. An old size of 400 by 200 gives a height of half kMinWidth.
        const int h = was.width() > 0 ? int(int64_t(was.height()) * kMinWidth / was.width()) : now.height();
        resize(kMinWidth, h);
        return;
    }
    T_FrmBase::resizeEvent(event);
    // The grid's own inside, not its viewport's: as the window is first
    // shown the viewport still has the size it was made with (its resize
    // comes after this one), which gave columns a quarter of 100 pixels.
    const int colWidth = gridX5Best->contentsRect().width() / kCols - 1;
    for (int c = 0; c < kCols; ++c) gridX5Best->setColumnWidth(c, colWidth);
    // A grid 132 pixels high gives rows of 21, a cell font of 15 and a caption font of 17 pixels.
    // The lower limits of 1 matter for a very low window, as a font's pixel size must be above 0.
    const int rowHeight = std::max(1, gridX5Best->height() / kRows - 1);
    for (int r = 0; r < kRows; ++r) gridX5Best->setRowHeight(r, rowHeight);
    QFont f = gridX5Best->font();
    f.setPixelSize(std::max(1, rowHeight - 6));
    gridX5Best->setFont(f);
    QFont head = f;
    head.setPixelSize(std::max(1, rowHeight - 4));
    for (int c = 0; c < kCols; ++c) gridX5Best->item(0, c)->setFont(head);
    FitTexts();
}

int TfrmX5Best::TextWidth() const
{
    // A cell's text is drawn inside the item margins on both sides.
    const int pad = 2 * (gridX5Best->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, gridX5Best) + 1) + 4;
    // The columns share one width, so the widest text of the whole grid decides it.
    int col = 0;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            const QTableWidgetItem* item = gridX5Best->item(r, c);
            const QFont f = r == 0 ? item->font() : gridX5Best->font();
            col = std::max(col, QFontMetrics(f).horizontalAdvance(item->text()) + pad);
        }
    const int frame = 2 * gridX5Best->frameWidth();
    // Reverses the column formula of resizeEvent: a needed width of 58 asks for 4 * 59 = 236
    // inside the frame, and 236 / 4 - 1 is 58 again.
    const int grid = kCols * (col + 1) + frame;
    const int bar = btnFtrOpt->fontMetrics().horizontalAdvance(btnFtrOpt->text()) + 16 + kSalPriceWidth;
    return std::max({int(kMinWidth), grid, bar});
}

void TfrmX5Best::FitTexts()
{
    int need = TextWidth();
    if (const QScreen* s = screen()) need = std::min(need, s->availableGeometry().width());
    // Only ever widens, up to the screen's available width. The height is kept, so the fonts and
    // the needed width stay the same in the resize event this causes, and the calls come to an
    // end.
    if (width() < need) resize(need, height());
}
