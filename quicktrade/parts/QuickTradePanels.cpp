// TfrmQuickTrade: the account strip above the ladder (position, average
// cost, profit and loss, available margin and equity), the derived first
// level, the cancel-delay expiry and the zero-position action.
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QCompleter>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include "common/Clock.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "gateway/GatewayServices.h"
#include "model/core/QELGlobals.h"
#include "model/core/Services.h"
#include "model/market/Contracts.h"
#include "model/market/ExFtrDefs.h"
#include "model/market/FtrDefs.h"
#include "model/market/QELDefs.h"
#include "model/market/StkDefs.h"
#include "model/trading/AccDefs.h"
#include "model/trading/HoldDefs.h"
#include "model/trading/XMatDefs.h"
#include "model/trading/XOdrDefs.h"
#include "model/trading/XPosDefs.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "quicktrade/ladder/LadderCellImages.h"
#include "quicktrade/settings/QTColors.h"
#include "quicktrade/parts/XPLPanelSource.h"
#include "shell/orders/OdrEntry.h"

namespace {

// Caption and figure labels share this make-up. The background fill has to be on, because
// SetColors changes the palette's Window role and a label without the fill would not show it.
QLabel* NamedLabel(QWidget* parent, const char* name, const QString& text = QString())
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setAutoFillBackground(true);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// Whole lots of a quantity in shares: the part before the decimal point.
QString Lots(int shares, int unit)
{
    // Three decimals are printed and then cut at the point, so a part lot is dropped and not
    // rounded up: 1999 shares with a unit of 1000 print as 1.999 and give "1", and 999 shares give
    // "0".
    const QString t = QString::asprintf("%.3f", double(shares) / unit);
    return t.left(t.indexOf(u'.'));
}

// "%.3f" with its last character cut: two decimals, truncated.
QString CutAvg(Currency avg)
{
    // Cutting the third decimal keeps the cost from being shown higher than it is by rounding:
    // 123.456 becomes "123.45", and 17250.5 becomes "17250.50".
    QString t = QString::asprintf("%.3f", avg.toDouble());
    t.chop(1);
    return t;
}

// "%.0n": no decimals, thousands separated.
QString Thousands0(Currency v)
{
    QLocale c(QLocale::C);
    // The C locale leaves out group separators by default; clearing its options brings them back,
    // so 1234567 prints as "1,234,567".
    c.setNumberOptions({});
    return c.toString(qlonglong(RoundHalfUp(v.toDouble())));
}

// The multiplier the profit-and-loss log line shows.
Currency LogMultiplier(TFtrOpt* fo)
{
    Currency m;
    if (auto* ex = dynamic_cast<TExFtr*>(fo)) {
        // A foreign product takes its multiplier from its tick: a tick amount of 12.5 over a tick
        // size of 0.25 gives 50. The zero test comes before the division, and a product without a
        // contract entry leaves m at zero.
        if (ExContracts && ExContracts->FindContract(QStringLiteral("1") + ex->Id) && !ex->TKPNT.isZero())
            m = ex->TKAMT / ex->TKPNT;
    } else {
        const TContract* c = fo->Contract();
        // The product's own contract comes first. The table is searched by Id only when the
        // product has none and the table exists.
        if (!c && Contracts) {
            if (auto* f = dynamic_cast<TFtr*>(fo)) c = Contracts->FindContract(f->Id);
            else if (auto* o = dynamic_cast<TOpt*>(fo)) c = Contracts->FindContract(o->Id);
        }
        if (c) m = c->ratio;
    }
    // A multiplier that could not be found is logged as 1, so the log line still reads as a
    // complete formula.
    return m.isZero() ? Currency(1) : m;
}

bool Logined()
{
    // The slot may be empty, and an absent shell counts as not logged in.
    IComuShell* shell = GatewayServices().ComuShell.Get();
    return shell && shell->Logined();
}

// Without the settings dialog the answer is 0, which UpdateXPL and UpdateExXPL take as "leave the
// margin figures alone".
int XPLPos() { return dlgQuickTradeSettings() ? dlgQuickTradeSettings()->XPLPos() : 0; }

// Paints a summary-grid cell in the colours and alignment the window answers.
class TSG01Delegate : public QStyledItemDelegate {
public:
    // The window is also the Qt parent and so deletes the delegate; a view does not take ownership
    // of the delegate it is given.
    explicit TSG01Delegate(TfrmQuickTrade* form) : QStyledItemDelegate(form), form_(form) {}
    // A plain fill and text, copied from a picture of the cell's look: the
    // grid repaints its volume cells on every quote, and the style's item
    // pass (icons, focus, eliding) and the text layout were most of that cost.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The window is asked by column first and row second, the reverse of the usual Qt order.
        // The alignment call below does the same.
        const TCellColors c = form_->SG01GetCellColor(index.column(), index.row());
        const QPalette& palette = option.palette;
        TLadderCellLook look;
        // clDefault means the window has no wish for this cell, so the view's palette decides.
        look.Back = c.Back != clDefault ? c.Back : FromQColor(palette.color(QPalette::Base));
        look.Font = c.Font != clDefault ? c.Font : FromQColor(palette.color(QPalette::Text));
        look.Text = index.data(Qt::DisplayRole).toString();
        look.Align = int(TfrmQuickTrade::SG01GetAlignment(index.column(), index.row()));
        look.Margin = 3;
        look.Lines = false;
        look.Width = option.rect.width();
        look.Height = option.rect.height();
        // A column squeezed to nothing has no pixels to paint, and a picture of zero size would be
        // of no use.
        if (look.Width <= 0 || look.Height <= 0) return;
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        // Font and pixel ratio go into the search beside the look, since the same text needs
        // another picture when either changes.
        if (const QImage* kept = images_.Find(look, option.font, dpr)) {
            painter->drawImage(option.rect.topLeft(), *kept);
            return;
        }
        // A look met for the first time (a new total volume, mostly) may never
        // come again: drawn straight, and kept as a picture only when it does.
        if (seen_.contains(look)) {
            // A cell text goes through three stages: the first paint finds nothing and draws
            // directly, the second finds the look in seen_ and has a picture made, and later
            // paints are answered by Find above for as long as the picture is kept.
            painter->drawImage(option.rect.topLeft(), images_.Image(look, option.font, dpr));
            return;
        }
        // The set would otherwise grow with each new volume figure. Emptying it costs little: a
        // look that returns is drawn directly once more before it gets its picture.
        if (seen_.size() >= TLadderCellImages::kMaxImages) seen_.clear();
        seen_.insert(look);
        // The view uses one painter for its cells, so the clip and font set here must be undone or
        // they would carry over into the next cell.
        painter->save();
        painter->setClipRect(option.rect, Qt::IntersectClip);
        painter->setFont(option.font);
        TLadderCellImages::Draw(*painter, option.rect, look);
        painter->restore();
    }

private:
    static TColor FromQColor(const QColor& color)
    {
        // TColor keeps red in the lowest byte and blue in the third, so red 255, green 128, blue 0
        // becomes 0x0080FF. The colours from the palette must be in this form to stand beside
        // those the window answers.
        return TColor(color.red()) | (TColor(color.green()) << 8) | (TColor(color.blue()) << 16);
    }
    TfrmQuickTrade* form_;
    // Both caches change while painting, and paint is const, hence mutable.
    mutable TLadderCellImages images_;
    mutable QSet<TLadderCellLook> seen_;
};

// Runs a step when the watched widget is clicked.
class TClickFilter : public QObject {
public:
    // Used for widgets such as QLabel that have no clicked signal. The filter belongs to its
    // parent, and the step must not outlive what it captures.
    TClickFilter(QObject* parent, std::function<void()> step) : QObject(parent), step_(std::move(step)) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The release runs the step, whichever mouse button it was. The event is then passed on,
        // so the watched widget still gets it.
        if (event->type() == QEvent::MouseButtonRelease) step_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> step_;
};

} // namespace

// ---- The strip -------------------------------------------------------------------------

void TQuickTradeAccountPanel::BuildBar(QWidget* parent)
{
    // These controls are only created here and get no place in a layout. The parent owns them.
    cbxAccs_ = new QComboBox(parent);
    edtStkId_ = new QLineEdit(parent);
    btnXPL_ = new QPushButton(parent);
    tmrXPL_ = new QTimer(parent);
}

void TQuickTradeAccountPanel::BuildMonthAndCopy(QWidget* parent)
{
    cbxMFtr_ = new QComboBox(parent);
    cbxMFtr_->setMaxVisibleItems(27);
    btnCopy_ = new QPushButton(DispStr(QStringLiteral("複製")), parent);
    btnTopQT_ = new QPushButton(parent);
    // Checkable, so the button holds an on or off state between clicks.
    btnTopQT_->setCheckable(true);
    stkIdLookup_ = new QStandardItemModel(parent);
    // The completer suggests from this model, so filling stkIdLookup_ is what changes the
    // suggestions.
    stkIdCompleter_ = new QCompleter(stkIdLookup_, parent);
}

void TQuickTradeAccountPanel::BuildAccountRow(QWidget* parent)
{
    plAcc_ = new QWidget(parent);
    plAcc_->setObjectName(QStringLiteral("plAcc"));
    auto* row = new QHBoxLayout(plAcc_);
    row->setContentsMargins(0, 0, 0, 0);
}

void TQuickTradeAccountPanel::BuildProductList(QWidget* list, QBoxLayout* layout)
{
    // The object names count from zero with two digits, B_00, B_01 and so on, so a style sheet or
    // a findChild call can address one button.
    for (int i = 0; i < kButtons; ++i) {
        bList_[i] = new QPushButton(list);
        bList_[i]->setObjectName(QStringLiteral("B_%1").arg(i, 2, 10, QLatin1Char('0')));
        layout->addWidget(bList_[i]);
    }
    ts001_ = new QTabBar(list);
    // The thirteen tabs keep their natural width, and the scroll buttons reach those that do not
    // fit in a narrow window.
    ts001_->setExpanding(false);
    ts001_->setUsesScrollButtons(true);
    for (const char* t : {"1", "2", "3", "4", "5", "選1", "選2", "選3", "選4", "選5", "庫", "庫2", "暫"})
        ts001_->addTab(DispStr(QString::fromUtf8(t)));
    layout->addWidget(ts001_);
    bEdit_ = new QPushButton(DispStr(QStringLiteral("商品設定")), list);
    layout->addWidget(bEdit_);
}

void TQuickTradeAccountPanel::BuildPanels(QBoxLayout* layout)
{
    // The summary grid sg01_, the control panel's p089() and the window's core must exist before
    // this runs, since the code below reaches into them. The labels made here are what the later
    // update methods write to.
    PnlXPL00_GB_ = new QWidget(&w_);
    PnlXPL00_GB_->setAutoFillBackground(true);
    // The position at the left; cost and profit above, available margin and
    // equity below, each figure half of its row: one row of five figures in
    // their large fonts does not fit a ladder's width.
    auto* strip = new QGridLayout(PnlXPL00_GB_);
    strip->setContentsMargins(2, 1, 2, 1);
    strip->setHorizontalSpacing(2);
    strip->setVerticalSpacing(0);
    PnlXPL00_Caption_ = NamedLabel(PnlXPL00_GB_, "PnlXPL00_Caption", DispStr(QStringLiteral("部位")));
    PnlXPL00_Text_ = NamedLabel(PnlXPL00_GB_, "PnlXPL00_Text");
    auto* avgCaption = NamedLabel(PnlXPL00_GB_, "PnlXPL01_0_Caption", DispStr(QStringLiteral("均價")));
    PnlXPL01_0_Text_ = NamedLabel(PnlXPL00_GB_, "PnlXPL01_0_Text");
    auto* plCaption = NamedLabel(PnlXPL00_GB_, "PnlXPL01_1_Caption", DispStr(QStringLiteral("損益")));
    PnlXPL01_1_Text_ = NamedLabel(PnlXPL00_GB_, "PnlXPL01_1_Text");
    auto* kuCaption = NamedLabel(PnlXPL00_GB_, "PnlXPL02_0_Caption", DispStr(QStringLiteral("可用")));
    PnlXPL02_0_Text_ = NamedLabel(PnlXPL00_GB_, "PnlXPL02_0_Text");
    auto* ceCaption = NamedLabel(PnlXPL00_GB_, "PnlXPL02_1_Caption", DispStr(QStringLiteral("權益")));
    PnlXPL02_1_Text_ = NamedLabel(PnlXPL00_GB_, "PnlXPL02_1_Text");
    // The position caption and figure span both rows; the four pairs of the table below fill
    // columns 2 to 5.
    strip->addWidget(PnlXPL00_Caption_, 0, 0, 2, 1);
    strip->addWidget(PnlXPL00_Text_, 0, 1, 2, 1);
    // Table order is screen order: entry [1][3], the equity figure, lands in row 1, column 5.
    QLabel* const rows[2][4] = {{avgCaption, PnlXPL01_0_Text_, plCaption, PnlXPL01_1_Text_},
                                      {kuCaption, PnlXPL02_0_Text_, ceCaption, PnlXPL02_1_Text_}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c) strip->addWidget(rows[r][c], r, 2 + c);
    // Columns 3 and 5 hold the figures and share the spare width, while the captions keep their
    // own size.
    strip->setColumnStretch(3, 1);
    strip->setColumnStretch(5, 1);
    // The filter is a child of the label it watches, so the two go together. The lambda keeps
    // this, so the panel has to live as long as the label.
    PnlXPL01_0_Text_->installEventFilter(new TClickFilter(PnlXPL01_0_Text_, [this] { w_.PnlXPL01_0_TextClick(); }));

    // The derived first level around its button, the spot price and the clock.
    L62_ = NamedLabel(PnlXPL00_GB_, "L62");
    L63_ = NamedLabel(PnlXPL00_GB_, "L63");
    auto* der = new QLabel(DispStr(QStringLiteral("衍生一檔")), PnlXPL00_GB_);
    der->setObjectName(QStringLiteral("plb64"));
    L65_ = NamedLabel(PnlXPL00_GB_, "L65");
    L66_ = NamedLabel(PnlXPL00_GB_, "L66");
    P_CallPrice_ = new QWidget(PnlXPL00_GB_);
    auto* call = new QHBoxLayout(P_CallPrice_);
    call->setContentsMargins(0, 0, 0, 0);
    L_StkPrice_ = NamedLabel(P_CallPrice_, "L_StkPrice", DispStr(QStringLiteral("現貨價")));
    call->addWidget(L_StkPrice_);
    P096_ = new QWidget(PnlXPL00_GB_);
    auto* clock = new QHBoxLayout(P096_);
    clock->setContentsMargins(0, 0, 0, 0);
    L096_ = NamedLabel(P096_, "L096");
    clock->addWidget(L096_);
    b001_ = new QPushButton(DispStr(QStringLiteral("一鍵組合")), PnlXPL00_GB_);
    b001_->setObjectName(QStringLiteral("B_001"));
    // Starts hidden; it still takes its place in the row below, so showing it later needs no
    // change to the layout.
    b001_->hide();
    auto* second = new QHBoxLayout;
    second->setContentsMargins(2, 0, 2, 0);
    for (QWidget* w : std::initializer_list<QWidget*>{L62_, L63_, der, L65_, L66_, P_CallPrice_, P096_, b001_})
        second->addWidget(w);
    // The average-price label sits in its panel P089 of the right panel.
    lbMPrice_ = NamedLabel(w_.ctl_.p089(), "lbMPrice");
    lbMPrice_->setTextFormat(Qt::RichText);
    // Qt refuses a second layout on a widget, so p089() must come here without one.
    auto* mprice = new QHBoxLayout(w_.ctl_.p089());
    mprice->setContentsMargins(0, 0, 0, 0);
    mprice->addWidget(lbMPrice_);
    pnlStkInfo_ = new QWidget(&w_);
    pnlStkInfo_->setObjectName(QStringLiteral("pnlStkInfo"));
    pnlStkInfo_->setAutoFillBackground(true);
    auto* info = new QHBoxLayout(pnlStkInfo_);
    info->setContentsMargins(2, 1, 2, 1);
    lb_StkInfo_ = NamedLabel(pnlStkInfo_, "lb_StkInfo");
    // Replaces the centring that NamedLabel sets, since this label carries running text and not a
    // single figure.
    lb_StkInfo_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lb_StkInfo_->setTextFormat(Qt::RichText);
    // A long message wraps instead of widening the window.
    lb_StkInfo_->setWordWrap(true);
    info->addWidget(lb_StkInfo_);
    // A stock window's; the layout shows it there.
    pnlStkInfo_->hide();
    auto* box = new QVBoxLayout;
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(PnlXPL00_GB_);
    box->addWidget(pnlStkInfo_);
    box->addLayout(second);
    // Below the binding bar, above the summary grid.
    layout->insertLayout(1, box);
    // The answer is taken once, while building; a later change of the setting does not reach the
    // label through this line.
    P_CallPrice_->setVisible(w_.core_.CallPriceShown());
    w_.sg01_->setItemDelegate(new TSG01Delegate(&w_));
    w_.connect(w_.sg01_, &QAbstractItemView::doubleClicked, &w_, &TfrmQuickTrade::SG01DblClick);
}

// Equal text is left alone, so the update methods can call this on each quote without needless
// work. A label that has not been built yet is tolerated.
void TQuickTradeAccountPanel::SetLabel(QLabel* label, const QString& text)
{
    if (label && label->text() != text) label->setText(text);
}

void TQuickTradeAccountPanel::SetColors(QWidget* w, const QColor& back, const QColor& font)
{
    if (!w) return;
    QPalette pal = w->palette();
    // Setting a palette triggers a repaint and a change event even when the colours are the same,
    // hence the comparison first.
    if (pal.color(QPalette::Window) == back && pal.color(QPalette::WindowText) == font) return;
    pal.setColor(QPalette::Window, back);
    pal.setColor(QPalette::WindowText, font);
    w->setPalette(pal);
}

// ---- Stock holding ------------------------------------------------------------------------

void TQuickTradeAccountPanel::UpdateCanUse()
{
    // A derivatives window's position text is UpdateXCanUse's.
    if (w_.core_.QTOdrMkt() != omStk) return;
    TAcc* acc = w_.core_.Acc();
    TStk* stk = w_.core_.Stk();
    TAccStk* hold = nullptr;
    // Account, stock and the account's holding list can each be missing; in each case hold stays
    // null and the position text is emptied below.
    if (acc && stk && acc->AccStks) hold = acc->AccStks->FindStk(stk->ID());
    if (!hold) {
        SetLabel(PnlXPL00_Text_, QString());
        return;
    }
    // Brings the holding up to date before its quantities are read; the references below look into
    // the same object.
    hold->Update();
    const int unit = stk ? stk->ExUnit() : 1000;
    const THoldRec& c = hold->Holds[htC];
    const THoldRec& bc = hold->Holds[htBC];
    const THoldRec& bs = hold->Holds[htBS];
    // Today's margin buys less today's short sells. With a buy of 5000 and a sell of 2000 m is
    // 3000: the 3000 go to the 資 part, nothing is added to 券, and the smaller figure, 2000,
    // appears as 已沖.
    const int m = bc.BuyQty - bs.SellQty;
    QString text;
    // Adds a part only when it makes at least one whole lot, so 800 shares at 1000 a lot leave no
    // trace in the text. The trailing blank is trimmed at the end.
    const auto part = [&](const char* caption, int shares) {
        const QString lots = Lots(shares, unit);
        if (lots != QLatin1String("0")) text += QString::fromUtf8(caption) + lots + u' ';
    };
    // Yesterday's odd lots are not a holding the ladder can sell.
    part("現:", (c.QryQty >= unit ? c.QryQty : 0) + c.BuyLotQty - c.SellLotQty);
    part("資:", bc.QryQty - bc.SellQty + (m > 0 ? m : 0));
    // Edition 98 takes the sells off the earlier quantity and leaves out the day's netting;
    // otherwise the buys come off and a negative m is added as a positive amount.
    part("券:", IsEdition98() ? bs.QryQty - bs.SellQty : bs.QryQty - bs.BuyQty + (m < 0 ? -m : 0));
    part("已沖:", std::min(bc.BuyQty, bs.SellQty));
    SetLabel(PnlXPL00_Text_, DispStr(text.trimmed()));
    // Goes back to the caption's background, because UpdateXCanUse colours this same label by
    // position side.
    SetColors(PnlXPL00_Text_, PnlXPL00_Caption_->palette().color(QPalette::Window), Qt::black);
}

// ---- Stock information --------------------------------------------------------------------

void TQuickTradeAccountPanel::ShowStkInfo(TStk* aStk)
{
    // Without an order entry both texts are empty, which clears what an earlier stock left behind.
    // The label and the tool tip differ in the last argument passed to StkMsg.
    TOdrEntry* entry = OdrEntry();
    const QString caption = entry ? entry->StkMsg(aStk, true, true) : QString();
    SetLabel(lb_StkInfo_, caption);
    const QString hint = entry ? entry->StkMsg(aStk, true, false) : QString();
    if (lb_StkInfo_->toolTip() != hint) lb_StkInfo_->setToolTip(hint);
}

// ---- Derivatives position -------------------------------------------------------------------

void TQuickTradeAccountPanel::UpdateXCanUse()
{
    // Works from top to bottom: find the position record, show the quantity, run the zero-position
    // action, then show cost and profit. Later steps use the qty and avg worked out earlier, so
    // the order matters.
    TFtrOpt* fo = w_.core_.FtrOpt();
    if (w_.core_.QTOdrMkt() == omStk || !fo) return;
    const QColor face = ToQColor(clBtnFace);
    SetColors(PnlXPL00_GB_, face, PnlXPL00_GB_->palette().color(QPalette::WindowText));
    const QColor captionBack = PnlXPL00_Caption_->palette().color(QPalette::Window);
    // Used when there is an account but no position record, so figures of the previous product do
    // not stay on the strip.
    const auto clearTexts = [&] {
        for (QLabel* l : {PnlXPL00_Text_, PnlXPL01_0_Text_, PnlXPL01_1_Text_}) SetLabel(l, QString());
        SetColors(PnlXPL00_Text_, captionBack, Qt::black);
    };
    TXAcc* xacc = w_.core_.XAcc();
    if (!xacc) {
        SetLabel(PnlXPL00_Text_, QString());
        return;
    }
    const Currency mult = LogMultiplier(fo);
    const bool foreign = w_.core_.ExFtr() != nullptr;
    // One of these two is set once the lookup below is through: spread for the mkFtr2 market, pos
    // for the others. The rest of the method branches on that.
    TXAccDouble* spread = nullptr;
    TXAccFtrOpt* pos = nullptr;
    if (fo->Market() == mkFtr2) {
        spread = xacc->XAccDoubles->FindXAccDouble(fo);
        if (!spread) {
            // A missing spread record is created and handed to the account's list, which takes
            // ownership. This pass shows nothing; a later one finds the record.
            xacc->XAccDoubles->AddXAccDouble(std::make_unique<TXAccDouble>(xacc, fo));
            clearTexts();
            return;
        }
    } else {
        pos = xacc->XAccFtrOpts->FindXAccFtrOpt(fo);
        if (!pos) {
            clearTexts();
            return;
        }
    }

    // Position.
    int qty = 0;
    QString qtyText;
    if (foreign) {
        qtyText = QString::number(pos->ExHoldRecs.GetQty());
        // The number is taken back from the text, so the figure shown and the qty used below come
        // from the same source.
        qty = qtyText.toInt();
        if (qtyText == QLatin1String("0")) qtyText.clear();
    } else {
        qty = spread ? spread->CanUse() : pos->CanUse();
        if (qty != 0) qtyText = QString::number(qty);
    }
    // An empty text also converts to 0, so the number alone could not tell "" from "0". Comparing
    // emptiness as well makes the label follow the change.
    if (PnlXPL00_Text_->text().isEmpty() != qtyText.isEmpty() || PnlXPL00_Text_->text().toInt() != qty)
        PnlXPL00_Text_->setText(qtyText);
    if (qtyText.isEmpty()) {
        SetColors(PnlXPL00_Text_, captionBack, Qt::black);
    } else {
        // Style entry 9 colours a long position and 10 a short one: qty 3 takes 9, qty -2 takes
        // 10. An empty text was dealt with above.
        const int item = qty < 1 ? 10 : 9;
        SetColors(PnlXPL00_Text_, ToQColor(w_.core_.Style().Back[item]), ToQColor(w_.core_.Style().Font[item]));
    }

    // Zero-position action: a replay of the day's fills at login never runs it.
    if (!foreign) {
        // The two kinds of flag live differently. The one on pos is used up by being read here,
        // whatever the quantity is; the one on a spread stays up until the action below has run.
        bool dirty = false;
        if (spread) {
            dirty = spread->QTDirty;
        } else {
            dirty = pos->XMats.Dirty;
            pos->XMats.Dirty = false;
        }
        // All three must hold: the day's fills are loaded, the position is flat, and something
        // changed since the last look. Without the flag each refresh of a flat position would
        // cancel orders again.
        if (LoadAckMatOK() && qty == 0 && dirty) {
            w_.core_.QTLog(QStringLiteral("==GetTouchDel== ") + xacc->AccNo + u' ' + QString::number(qty) + u','
                        + (dirty ? u'T' : u'F'));
            // 1 cancels this window's orders, 2 the touches, 3 both; other values do nothing.
            const int touchDel = w_.ctl_.GetTouchDel();
            if (touchDel == 1 || touchDel == 3) CancelOwnXOdrs();
            // The position is the account's: its touches on the product go, whichever window made them.
            if (touchDel == 2 || touchDel == 3)
                for (TBS side : {bsBuy, bsSell}) w_.core_.CancelAllXTouch(side, false);
            if (spread) spread->QTDirty = false;
        }
    }

    // Average cost.
    Currency avg;
    QString avgText;
    if (spread) {
        // The flag is lowered before the average is asked for, so this refresh counts as having
        // dealt with it.
        spread->SetAPDirty(false);
        avg = spread->CanUseAvgPrice();
        // A spread shows its cost by whether a quantity is held, because its average is not tested
        // for zero; the domestic branch below tests the average itself.
        if (qty != 0) avgText = CutAvg(avg);
    } else if (foreign) {
        avg = pos->ExHoldRecs.GetAvgPrice();
        // A foreign average is printed in full, without the cut to two decimals.
        avgText = avg.toString();
        if (avgText == QLatin1String("0")) avgText.clear();
    } else {
        avg = pos->CanUseAvgPrice();
        if (!avg.isZero()) avgText = CutAvg(avg);
    }
    // CostPrice parses this label again, so a new format here must remain readable for
    // Currency::tryParse.
    SetLabel(PnlXPL01_0_Text_, avgText);

    // Unrealised profit and loss.
    QString pl;
    if (spread) {
        if (qty != 0) pl = Thousands0(spread->GetTProfit());
    } else {
        // In the currency's unit, as the positions window shows it.
        const int64_t raw = pos->GetTProfit().raw(), half = Currency::Scale / 2;
        pl = Currency(raw < 0 ? -((half - raw) / Currency::Scale) : (raw + half) / Currency::Scale).toString();
        // Without a current price the profit has no basis, so nothing is shown, just as for zero.
        if (pl == QLatin1String("0") || fo->CallPrice().isZero()) pl.clear();
    }
    const QString figures = pl + QStringLiteral(" = (") + fo->CallPrice().toString() + u'-' + avg.toString()
                            + QStringLiteral(")*") + mult.toString() + u'*' + QString::number(qty)
                            + QStringLiteral("||||");
    // An A line marks a changed figure and carries the number of refreshes that left the previous
    // one as it was; the count then starts again. B lines log those unchanged refreshes.
    if (pl != PnlXPL01_1_Text_->text()) {
        PnlXPL01_1_Text_->setText(pl);
        w_.core_.QTLog(QStringLiteral("UpdateXCanUse A -QT 未實 ") + figures + QString::number(PnlXPL01_1_Count_));
        PnlXPL01_1_Count_ = 0;
    } else {
        ++PnlXPL01_1_Count_;
        w_.core_.QTLog(QStringLiteral("UpdateXCanUse B -QT 未實 ") + figures + QString::number(PnlXPL01_1_Count_));
    }
    // Asked for on each pass that gets this far, even if the figures are unchanged. The paint
    // comes later from the event loop, when the labels already hold the new values.
    w_.gridX_->viewport()->update();
    // A minus sign anywhere in the text gives red; an empty text counts as not negative and gets
    // blue.
    SetColors(PnlXPL01_1_Text_, PnlXPL01_1_Text_->palette().color(QPalette::Window),
              pl.contains(u'-') ? Qt::red : Qt::blue);
}

// Answers from the labels, so the result is only as fresh as the last UpdateXCanUse. Both outputs
// are written only on success; on false the caller's values are untouched. A domestic average of
// 123.456 comes back as 123.45.
bool TQuickTradeAccountPanel::CostPrice(Currency& cost, bool& positive) const
{
    // As the panel shows them: its cost text is the cut average.
    const QString text = PnlXPL01_0_Text_->text();
    if (text.isEmpty()) return false;
    Currency shown;
    if (!Currency::tryParse(text, shown)) return false;
    cost = shown;
    // An empty position text converts to 0 and so gives false, the same as a short position.
    positive = PnlXPL00_Text_->text().toInt() > 0;
    return true;
}

void TQuickTradeAccountPanel::CancelOwnXOdrs()
{
    // Each call covers one side, so both are needed to clear the window's orders.
    w_.CancelAllXOdrs(bsBuy, false);
    w_.CancelAllXOdrs(bsSell, false);
}

// ---- Margin panels ----------------------------------------------------------------------------

void TQuickTradeAccountPanel::UpdateXPL(TXAcc* aXAcc, bool chg)
{
    // Leaves the labels as they are unless the user is logged in, the window trades domestic
    // futures and the setting is on. Foreign products go through UpdateExXPL, which writes to the
    // same two labels.
    if (!Logined() || w_.core_.QTOdrMkt() != omFtr || XPLPos() == 0) return;
    // Figures of another account are ignored, so several windows can be told about one answer and
    // each takes just its own.
    if (aXAcc && aXAcc == w_.core_.XAcc()) {
        const QString ku = aXAcc->XPLku.toString();
        const QString ce = aXAcc->XPLce.toString();
        SetLabel(PnlXPL02_0_Text_, ku);
        SetLabel(PnlXPL02_1_Text_, ce);
        w_.core_.QTLog(QStringLiteral("UpdateXPL 可用:") + ku + QStringLiteral(";權益:") + ce);
    }
    // Runs after the figures are set, so with chg true the labels end up blank even for the
    // matching account. A null account clears them too.
    if (chg || !aXAcc) {
        SetLabel(PnlXPL02_0_Text_, QString());
        SetLabel(PnlXPL02_1_Text_, QString());
    }
}

void TQuickTradeAccountPanel::UpdateExXPL(TXAcc* aXAcc, bool chg)
{
    if (!Logined() || w_.core_.QTOdrMkt() != omExFtr || XPLPos() == 0) return;
    if (aXAcc && aXAcc == w_.core_.XAcc()) {
        // The foreign figures are kept in their own fields of the account, apart from those
        // UpdateXPL reads.
        const QString ku = aXAcc->ExXPL_balnord.toString();
        const QString ce = aXAcc->ExXPL_baln.toString();
        SetLabel(PnlXPL02_0_Text_, ku);
        SetLabel(PnlXPL02_1_Text_, ce);
        w_.core_.QTLog(QStringLiteral("UpdateExXPL 可用:") + ku + QStringLiteral(";權益:") + ce);
    }
    if (chg || !aXAcc) {
        SetLabel(PnlXPL02_0_Text_, QString());
        SetLabel(PnlXPL02_1_Text_, QString());
    }
}

void TQuickTradeAccountPanel::RefreshXPLFromPanel(bool chg)
{
    IXPLPanelSource* panel = QuickTradeSlots().XPLPanel.Get();
    // An empty slot leaves the labels alone, whereas a margin window that shows no account passes
    // null on and so clears them.
    if (!panel) return;
    TXAcc* acc = panel->XPLAcc();
    if (w_.core_.ExFtr()) UpdateExXPL(acc, chg);
    else UpdateXPL(acc, chg);
}

// ---- Derived first level ------------------------------------------------------------------------

void TQuickTradeAccountPanel::UpdateDer()
{
    TFtr* ftr = w_.core_.Ftr();
    const int derPos = w_.core_.Style().DerPos;
    // Style positions 0 and 3 get no update here, and a product that is not a future has no
    // derived level to read.
    if (w_.core_.QTOdrMkt() == omStk || !ftr || derPos == 0 || derPos == 3) return;
    SetLabel(L62_, QString::number(ftr->VBuyShares()));
    SetLabel(L63_, ftr->VBidPriceStr());
    SetLabel(L65_, ftr->VAskPriceStr());
    SetLabel(L66_, QString::number(ftr->VSellShares()));
}

// ---- Cancel delay ---------------------------------------------------------------------------------

void TfrmQuickTrade::UpDateDelTime()
{
    TXAcc* xacc = core_.XAcc();
    if (!xacc || !xacc->OkXOdrs) return;
    // One moment is taken for the whole walk, so the orders are judged against the same time.
    const TDateTime now = NowUtc8();
    QList<TXOdr*> expired;
    for (qsizetype i = 0; i < xacc->OkXOdrs->Count(); ++i) {
        TXOdr* o = xacc->OkXOdrs->GetXOdr(i);
        if (o && o->CancelDelay().Expired(now)) expired << o;
    }
    // Refreshed after the walk: a refresh may file or drop orders of the book.
    for (TXOdr* o : expired) {
        // The wait is ended before the order entry is told, so the refresh meets an order that no
        // longer waits and the next pass does not pick it up for the same wait.
        o->StopCancelWait();
        if (TOdrEntry* entry = OdrEntry()) entry->UpdateXOdr(o, true);
    }
}
