/*
 * Models one quick-trade window: it binds a product, lays its prices out as ladder rows with index
 * 0 just above the footer, and rewrites cells as quotes arrive. WriteQuote does the binding; later
 * quotes enter through UpdateW, which leads to RefreshLadder, or to RelayLadder when a foreign
 * future's ladder was rebuilt. Rows are derived from the grid's row count, so that count must be
 * set before prices are written. Orders, touches and buttons are handled through Hooks_, while
 * views follow the grids' changes and the signals.
 */
#include "quicktrade/ladder/QuickTradeCore.h"

#include <QStringBuilder>
#include <QUuid>
#include <algorithm>
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "model/core/QELGlobals.h"
#include "model/market/ExFtrDefs.h"
#include "model/market/FtrDefs.h"
#include "model/market/FtrIds.h"
#include "model/market/QELDefs.h"
#include "model/market/StkDefs.h"
#include "model/trading/AccDefs.h"
#include "model/trading/TouchDefs.h"
#include "model/trading/XOdrDefs.h"
#include "model/trading/XPosDefs.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/registry/DialogSelFtrOpt.h"
#include "quicktrade/touch/TouchBook.h"
#include "quicktrade/touch/TouchWindow.h"
#include "shell/ShellServices.h"
#include "shell/login/AfterLogin.h"
#include "shell/mainwindow/FormDebug.h"
#include "shell/settings/SiteSettings.h"

namespace {

const QString kSubtotal = QStringLiteral("小計");
const QString kNoProduct = QStringLiteral("請點擊選擇商品");
const QString kSpotPrice = QStringLiteral("現貨價");
const QString kStockTag = QStringLiteral("14");
const QString kIndexMis = QStringLiteral("T001");
const char* const kHeaders[kLadderCols] = {"刪單", "觸買", "刪",   "委買", "買量", "買",  "現價",
                                           "賣",   "賣量", "委賣", "刪",   "觸賣", "刪單"};
const char* const kSG01Headers[kSG01Cols] = {"開盤價", "最高價", "最低價", "單量", "成交量", "漲跌", ""};

// A core without a window: every step does nothing.
class TNoHooks : public IQuickTradeHooks {
public:
    void CancelAllTouch(TQuickTradeCore&, TQuote*) override {}
    void CancelAllXTouch(TQuickTradeCore&) override {}
    void LoadOwnOrders(TQuickTradeCore&) override {}
    void ShowOwnTouches(TQuickTradeCore&) override {}
    void UpdateButtons(TQuickTradeCore&) override {}
    void UpdateXPL(TQuickTradeCore&) override {}
    void MarkCurrentInQTList(TQuickTradeCore&) override {}
    void AddRecentProduct(TQuickTradeCore&) override {}
    void SetErrOdr(TQuickTradeCore&) override {}
    void StkInfo(TQuickTradeCore&, TStk*) override {}
    QString QtyText(const TQuickTradeCore&) const override { return QString(); }
    void TriggerPass(TQuickTradeCore&) override {}
    void UpdateDer(TQuickTradeCore&) override {}
    bool CostPrice(const TQuickTradeCore&, Currency&, bool&) const override { return false; }
    QString UpdateXCanUse(TQuickTradeCore&) override { return QString(); }
};

// One stateless object serves every core without a window, so hook calls need no null check.
IQuickTradeHooks& NoHooks()
{
    static TNoHooks none;
    return none;
}

// Can be null, so callers test the result before using it.
IQuoteFace* Face() { return ShellServices().QuoteFace.Get(); }

int Decimals(const QString& text)
{
    // Counts the characters after the point: "0.05" gives 2 and "100" gives 0.
    const qsizetype dot = text.indexOf(u'.');
    return dot < 0 ? 0 : int(text.size() - dot - 1);
}

// The text padded with zeros to d decimals.
QString PadDecimals(QString text, int d)
{
    const int have = Decimals(text);
    if (have >= d) return text;
    // A text without decimals first needs its point: "98" padded to 2 becomes "98.00", while
    // "98.5" becomes "98.50".
    if (have == 0) text += u'.';
    return text + QString(d - have, u'0');
}

// The price with exactly d decimals (d from 0 to 4); ladder prices are
// multiples of their tick, so nothing is cut.
QString FixedText(Currency price, int d) { return QString::number(price.toDouble(), 'f', std::clamp(d, 0, 4)); }

// The text before its tick-volume mark.
QString Unmarked(const QString& text)
{
    // Handles both mark forms that MarkRow writes: "98.5#3" and "98.5(40)" both give "98.5".
    qsizetype cut = text.indexOf(u'#');
    if (cut < 0) cut = text.indexOf(u'(');
    return cut < 0 ? text : text.left(cut);
}

bool IsDerivativeMarket(TQMarket m) { return m == mkFtr || m == mkOpt || m == mkFtr2 || m == mkFFtr; }

} // namespace

// ---- TLadderStyle -------------------------------------------------------------

void TLadderStyle::Load()
{
    TdlgQuickTradeSettings* s = dlgQuickTradeSettings();
    // Without the settings dialog the style keeps the values it has.
    if (!s) return;
    for (int id = 1; id < 34; ++id) {
        // Keys run from "01" to "33", and the number is also the index by which the colour
        // functions pick their item.
        const QString key = QStringLiteral("%1").arg(id, 2, 10, QLatin1Char('0'));
        Back[id] = s->GetQTColor(key, QStringLiteral("B"));
        Font[id] = s->GetQTColor(key, QStringLiteral("F"));
    }
    TickSharesDisp = s->TickSharesDisp();
    DerPos = s->DerPos();
    HighLow = s->HighLow();
    EnLPClr = s->GetEnLPClr();
    Better = s->Better();
    ShowCostPriceColor = s->GetShowCostPriceColor();
    COLP_Sal_Color = s->COLP_Sal_Color();
    QTQtyAlign = s->QTQtyAlign();
    EnCF = s->GetEnCF();
    EnNoFrame = s->GetEnNoFrame();
    DrawSalpriceLine = s->GetDrawSalpriceLine();
    EnBtnImg = s->GetEnBtnImg();
    EnCallPrice = s->GetEnCallPrice();
    SumPos = s->SumPos();
    // At least 1, so that rows take up height when GetVisibleRows measures how many fit.
    RowHeight = std::max(1, s->DialogInt(QStringLiteral("RowHeight")));
}

// ---- TQuickTradeCore ----------------------------------------------------------

TQuickTradeCore::TQuickTradeCore(TOdrMkt market, QObject* parent)
    : QObject(parent),
      gridX_(kLadderCols, 4, this),
      SG01_(kSG01Cols, 2, this),
      Hooks_(&NoHooks())
{
    // The grid starts with four rows, the ones that exist besides the rungs: header, limit-up,
    // upper subtotal and footer.
    for (int c = 0; c < kLadderCols; ++c) gridX_.SetCellEx(c, kHeaderRow, QString::fromUtf8(kHeaders[c]));
    for (int c = 0; c < kSG01Cols; ++c) SG01_.SetCellEx(c, 0, QString::fromUtf8(kSG01Headers[c]));
    // Never reused in a run: a new window must not take over a closed one's touches.
    static int32_t lastHandle = 0;
    FHandle_ = ++lastHandle;
    const QUuid guid = QUuid::createUuid();
    // The id heads this window's log lines; the handle number replaces it if no id could be made.
    FGUID_ = guid.isNull() ? QString::number(FHandle_) : guid.toString(QUuid::WithBraces).toUpper();
    QTLog(QStringLiteral("QT Create Start"));
    // Loaded before the captions below, since EnBtnImg decides the form of the centring caption.
    Style_.Load();
    FQTOdrMkt = market;
    texts_.ProductCaption = DispStr(kNoProduct);
    texts_.plClientCaption = Style_.EnBtnImg ? QStringLiteral("√") : DispStr(QStringLiteral("√ 置中"));
    QTLog(QStringLiteral("QT Create End"));
}

TQuickTradeCore::~TQuickTradeCore()
{
    // The dialog lists cores by pointer and plb04Click calls through that list, so a core must
    // leave it before it is gone. The dialog itself may already be missing.
    if (dlgSelFtrOpt()) dlgSelFtrOpt()->RemoveQuickTradeForm(this);
}

// These accessors view the same FQuote or FAccObj as a certain kind and give null when it is
// another kind or unset. The rest of the core branches on them instead of keeping a separate type
// field.
TStk* TQuickTradeCore::Stk() const { return dynamic_cast<TStk*>(FQuote); }
TFtrOpt* TQuickTradeCore::FtrOpt() const { return dynamic_cast<TFtrOpt*>(FQuote); }
TFtr* TQuickTradeCore::Ftr() const { return dynamic_cast<TFtr*>(FQuote); }
TOpt* TQuickTradeCore::Opt() const { return dynamic_cast<TOpt*>(FQuote); }
TExFtr* TQuickTradeCore::ExFtr() const { return dynamic_cast<TExFtr*>(FQuote); }
TAcc* TQuickTradeCore::Acc() const { return dynamic_cast<TAcc*>(FAccObj); }
TXAcc* TQuickTradeCore::XAcc() const { return dynamic_cast<TXAcc*>(FAccObj); }

// Both setters share WriteQuote, so binding the same product again still lays the whole ladder out
// anew.
void TQuickTradeCore::WriteStk(TStk* aStk) { WriteQuote(aStk); }
void TQuickTradeCore::WriteFtrOpt(TFtrOpt* aFtrOpt) { WriteQuote(aFtrOpt); }

void TQuickTradeCore::QTLog(const QString& text) const
{
    // One allocation: the trigger passes log a line per reached spent touch on every quote.
    static const QString noAcc = QStringLiteral("no Acc");
    const QString line = FGUID_ % u';' % (FAccObj ? FAccObj->AccNo : noAcc) % u';' % texts_.ProductCaption % u" > " % text;
    DebugLog(line);
    QelLog(line);
}

// ---- Touch orders ---------------------------------------------------------------

int TQuickTradeCore::CancelTouches(TQuote* aQuote, TBS aBS, bool chkHandle, const QString& tag)
{
    // Touches belong to a product and an account, so without either there is nothing to switch
    // off. With chkHandle the window's handle narrows the choice; otherwise the handle is left
    // out. The result is the number switched off, each one logged with the caller's tag.
    if (!aQuote || !FAccObj) return 0;
    const std::vector<TTouch*> off = TTouchBook(aQuote->TouchList)
                                         .DisableSide(FAccObj, aBS, chkHandle ? std::optional(FHandle_) : std::nullopt);
    for (const TTouch* t : off) QelLog(tag + t->ID);
    return int(off.size());
}

int TQuickTradeCore::CancelAllTouch(TBS aBS, bool chkHandle, TQuote* aQuote)
{
    // A null quote stands for the bound product.
    return CancelTouches(aQuote ? aQuote : FQuote, aBS, chkHandle, QStringLiteral("Cancel:"));
}

int TQuickTradeCore::CancelAllXTouch(TBS aBS, bool chkHandle, TQuote* aQuote)
{
    // The waiting OCO is dropped whatever side or product is asked for, and even if no touch is
    // then switched off.
    WaitingOCO_.Clear();
    return CancelTouches(aQuote ? aQuote : FQuote, aBS, chkHandle, QStringLiteral("XCancel:"));
}

bool TQuickTradeCore::HasOwnTouch(TQuote* aQuote) const
{
    return aQuote && TTouchBook(aQuote->TouchList).AnyArmed(FAccObj, FHandle_);
}

// Goes through the stock cast, so it answers false while a future or option is bound; ChkXTouch is
// the counterpart for those.
bool TQuickTradeCore::ChkSTouch() const { return HasOwnTouch(Stk()); }

bool TQuickTradeCore::ChkXTouch() const { return HasOwnTouch(FtrOpt()); }

int TQuickTradeCore::DisableOwnTouches()
{
    if (!FQuote) return 0;
    // Goes by window handle alone, so unlike CancelTouches it needs no account and covers both
    // sides.
    const int n = TTouchBook(FQuote->TouchList).DisableWindow(FHandle_);
    WaitingOCO_.Clear();
    return n;
}

// ---- Binding ------------------------------------------------------------------

void TQuickTradeCore::ResetRefreshState()
{
    // Row 0 means that no rung is marked. The zero FPreSalPrice_ makes the next refresh take the
    // current price as the previous one, so a change of product does not look like a price move.
    FCurSalPriceRow_ = 0;
    FCurSalPrice_ = Currency();
    FPreSalPrice_ = Currency();
    FOldSRow_ = 0;
}

void TQuickTradeCore::SetQtyDefault()
{
    if (dlgQuickTradeSettings()) texts_.QtyDefault = dlgQuickTradeSettings()->DialogText(QStringLiteral("QtyC"));
}

void TQuickTradeCore::WritePriceCells()
{
    const TZVCurrList& ladder = FQuote->PriceList;
    const int n = ladder.Count();
    TFtrOpt* fo = FtrOpt();
    TExFtr* ex = ExFtr();
    // Domestic futures and options take their decimals from the tick: a step of 0.05 shows a price
    // of 18 as "18.00" on each rung.
    if (fo && !ex) {
        const int d = Decimals(fo->GetPriceStep().toString());
        for (int i = n - 1; i >= 0; --i) gridX_.SetCellEx(lcPrice, RowOfIndex(i), FixedText(ladder.Price(i), d));
        return;
    }
    // Stocks and foreign futures: padded to the most decimals met so far, from the top.
    const bool thirtySeconds = ex && ex->PBase >= 32 && ex->PBase % 32 == 0;
    int most = 0;
    for (int i = n - 1; i >= 0; --i) {
        const Currency price = ladder.Price(i);
        QString text;
        if (ex) {
            text = ex->GetPriceByPtrDef(0, price);
            if (thirtySeconds) {
                if (IsDemo) text += u' ' + QString::number(ex->GetCalcPrice(price), 'g', 12);
                gridX_.SetCellEx(lcPrice, RowOfIndex(i), text);
                continue;
            }
        } else {
            text = ladder.Strings(i);
        }
        // Grows on the way down from the top rung: "100" stays as it is, "99.5" raises the count
        // to 1, and a following "99" is written as "99.0".
        most = std::max(most, Decimals(text));
        gridX_.SetCellEx(lcPrice, RowOfIndex(i), PadDecimals(text, most));
    }
}

void TQuickTradeCore::WriteQuote(TQuote* aQuote)
{
    // Must come before FQuote changes, as the old product is the one whose touches are to go.
    // Binding the same product again leaves them alone.
    if (FQuote && aQuote != FQuote) Hooks_->CancelAllTouch(*this, FQuote);
    FQuote = aQuote;
    texts_.QtyDefault.reset();
    texts_.PriceCleared = false;
    UpdateProductCaption();
    // Empties everything below the limit-up row, since a resize keeps the texts and objects of the
    // rows that remain.
    gridX_.ClearRowsFrom(kSubtotalRow);

    if (aQuote) {
        if (aQuote->Mkt() != FQTOdrMkt) SetQTOdrMkt(aQuote->Mkt());
        texts_.B001Visible = FQTOdrMkt == omFtr;
        aQuote->CheckPriceL();
        // Remembers which build of the ladder is laid out here, so that UpdateW can tell when the
        // rows no longer match.
        if (TExFtr* ex = ExFtr()) FLadderBuild = ex->LadderBuilds();
        // The rungs plus the four fixed rows: 200 prices give 204 rows, with the footer in row
        // 203.
        gridX_.SetRowCount(aQuote->PriceList.Count() + 4);
        // While this is set, RefreshFromQuote records the price as the binding price instead of
        // testing for a move away from it.
        FBinding = true;
        if (TStk* stk = Stk()) {
            Hooks_->StkInfo(*this, stk);
            QTLog(QStringLiteral("frmQuickTrade.SetStk->B"));
            if (Hooks_->QtyText(*this).size() > 2 || (dlgQuickTradeSettings() && dlgQuickTradeSettings()->GetEnZeroQty()))
                SetQtyDefault();
            // Has to run before RefreshLadder, because MarkRow appends the tick volume to the
            // price text and writing the prices afterwards would wipe that mark.
            WritePriceCells();
            texts_.edtStkId = stk->ID();
            QTLog(QStringLiteral("frmQuickTrade.SetStk->") + texts_.ProductCaption);
            // Forgets the old product's marked row first, or MarkRow would treat a row of the new
            // ladder as the old marked one.
            ResetRefreshState();
            FChkPrice_ = true;
            RefreshLadder();
            Hooks_->LoadOwnOrders(*this);
            ScrollInView();
            Hooks_->UpdateButtons(*this);
            texts_.QtyLabel = DispStr(QStringLiteral("張數"));
            texts_.PriceCleared = true;
            if (IQuoteFace* face = Face()) face->AddStk(stk, kStockTag);
            Hooks_->MarkCurrentInQTList(*this);
            Hooks_->AddRecentProduct(*this);
            DrawSLine(false);
            Hooks_->SetErrOdr(*this);
            QelLog(QStringLiteral("frmQuickTrade.SetStk->E"));
        } else if (TFtrOpt* fo = FtrOpt(); fo && IsDerivativeMarket(aQuote->Market())) {
            TFtr* ftr = Ftr();
            TOpt* opt = Opt();
            TExFtr* ex = ExFtr();
            if (ftr || opt) {
                const QString session = ftr ? ftr->DNTradingName() : opt->DNTradingName();
                // The remembered session starts empty and is compared at each futures or options
                // bind, so moving between sessions cancels the X touches. Foreign futures do not
                // take part.
                if (session != FOldDNTrading_) Hooks_->CancelAllXTouch(*this);
                FOldDNTrading_ = session;
            }
            if (ftr)
                QTLog(QStringLiteral("frmQuickTrade.SetFtrOpt.SetFtr A-> ") + ftr->IdYYYYMM + u' '
                      + ftr->DNTradingName());
            if (opt)
                QTLog(QStringLiteral("frmQuickTrade.SetFtrOpt.SetFtr B-> ") + opt->Id10() + u' '
                      + opt->DNTradingName());
            if (ex) QTLog(QStringLiteral("frmQuickTrade.SetFtrOpt.SetFtr C-> ") + ex->Id + u' ' + ex->IdYYYYMM);
            if (dlgQuickTradeSettings() && dlgQuickTradeSettings()->GetEnZeroQty()) SetQtyDefault();
            WritePriceCells();
            ResetRefreshState();
            SFPrice_ = Currency();
            FChkPrice_ = true;
            // The same order as for stocks: prices, reset, refresh, own orders, then scrolling to
            // the current price.
            RefreshLadder();
            Hooks_->LoadOwnOrders(*this);
            ScrollInView();
            IniOpenCode(fo);
            Hooks_->UpdateButtons(*this);
            texts_.QtyLabel = DispStr(QStringLiteral("口數"));
            texts_.PriceCleared = true;
            texts_.edtStkId = ftr ? ftr->StkId() : QString();
            Hooks_->AddRecentProduct(*this);
            Hooks_->UpdateXPL(*this);
            Hooks_->MarkCurrentInQTList(*this);
            DrawSLine(false);
            Hooks_->SetErrOdr(*this);
            IQuoteFace* face = Face();
            if (face) face->AddFtrOpt(fo);
            if (PLAV && !ex && face) {
                // For the spot price the contract's own stock is tried first, then a market search
                // by its stock id. An index future with no stock found subscribes to the index
                // instead and shows the value already known.
                TStk* under = fo->Stk;
                if (!under && !fo->StkId().isEmpty())
                    if (TMarket* market = GlobalMarket()) under = market->FindStk(fo->StkId(), -1);
                if (under) {
                    face->StkRequestQuotation(under);
                } else if (IsIndexFuture()) {
                    face->AddMis(kIndexMis);
                    UpdateW(face->MktInfo());
                }
            }
        }
        FBinding = false;
        // Written again because ClearRowsFrom emptied both sum rows and the footer may have moved.
        gridX_.SetCellEx(lcPrice, kSubtotalRow, kSubtotal);
        gridX_.SetCellEx(lcPrice, FooterRow(), kSubtotal);
        emit Repaint();
    }
    if (!aQuote) {
        // This text is also set when the product is cleared. Futures show the floor price with the
        // tick's decimals; a tick without decimals and other products use the quote's own text.
        texts_.Ll14.clear();
    } else if (Ftr()) {
        const int d = Decimals(FtrOpt()->GetPriceStep().toString());
        texts_.Ll14 = d == 0 ? aQuote->FloorPriceStr() : FixedText(aQuote->FloorPrice(), d);
    } else {
        texts_.Ll14 = aQuote->FloorPriceStr();
    }
    emit Bound();
}

// ---- Quotes -------------------------------------------------------------------

void TQuickTradeCore::UpdateW(TQuote* aQuote)
{
    // Quotes of other products are ignored, so a late update for the previous product cannot touch
    // this ladder.
    if (!aQuote || aQuote != FQuote) return;
    if (TExFtr* ex = ExFtr()) {
        // Another window on the product may have rebuilt it already.
        ex->RebuildLadderAfterFirstTrade();
        if (ex->LadderBuilds() != FLadderBuild) {
            // RelayLadder refreshes by itself, so falling through would do the work twice.
            RelayLadder();
            return;
        }
    }
    RefreshLadder();
}

void TQuickTradeCore::RelayLadder()
{
    // Taken first, so that the next quote does not find the same difference and lay the ladder out
    // again.
    FLadderBuild = ExFtr()->LadderBuilds();
    gridX_.ClearRowsFrom(kSubtotalRow);
    gridX_.SetRowCount(FQuote->PriceList.Count() + 4);
    WritePriceCells();
    // Rows moved; the prices the firing compares stay.
    FCurSalPriceRow_ = 0;
    FOldSRow_ = 0;
    RefreshLadder();
    // Clearing the rows also emptied the order and touch columns, so both are filled again at
    // their new rows.
    Hooks_->LoadOwnOrders(*this);
    Hooks_->ShowOwnTouches(*this);
    ScrollInView();
    gridX_.SetCellEx(lcPrice, kSubtotalRow, kSubtotal);
    gridX_.SetCellEx(lcPrice, FooterRow(), kSubtotal);
    emit Repaint();
}

void TQuickTradeCore::UpdateW(TMktInfo* aMIS)
{
    if (!CallPriceShown()) return;
    // Without an account or a future the label falls back to its plain caption; SFPrice_ is left
    // as it was.
    if (!FAccObj || !Ftr()) {
        texts_.L_StkPrice = DispStr(kSpotPrice);
        return;
    }
    if (!IsIndexFuture() || !aMIS) return;
    // Also read when price cells are coloured, where the rung nearest to it by tick gets its own
    // colours, so a repaint follows.
    SFPrice_ = aMIS->FSalPrice;
    const QString text = DispStr(kSpotPrice + u':' + SFPrice_.toString());
    if (text != texts_.L_StkPrice) texts_.L_StkPrice = text;
    emit Repaint();
}

void TQuickTradeCore::RefreshLadder()
{
    if (!FQuote) return;
    if (logdetail) QTLog(QStringLiteral("B"));
    // Runs first because it settles the current price and the marked row; the depth columns and
    // the derived values follow.
    RefreshFromQuote();
    Update5BestPrices();
    Hooks_->UpdateDer(*this);
    if (logdetail) QTLog(QStringLiteral("E"));
}

void TQuickTradeCore::MarkRow(int w, int V)
{
    if (Style_.TickSharesDisp > 0 && V != 0) {
        // The old row loses its mark unless it keeps it: one write per changed cell.
        if (FCurSalPriceRow_ > 0 && FCurSalPriceRow_ != w)
            gridX_.SetCellEx(lcPrice, FCurSalPriceRow_, Unmarked(gridX_.Cells(lcPrice, FCurSalPriceRow_)));
        FCurSalPriceRow_ = w;
        // Row 0 stands for a price off the ladder: the old mark has been removed and no new one is
        // set.
        if (w <= 0) return;
        // The old mark is cut off first, otherwise marks would pile up as "98.5#3#5". With a tick
        // of 3 and a running total of 40 the cell reads "98.5#3" in mode 1 and "98.5(40)" in the
        // other modes.
        const QString plain = Unmarked(gridX_.Cells(lcPrice, w));
        gridX_.SetCellEx(lcPrice, w,
                        Style_.TickSharesDisp == 1 ? plain + u'#' + QString::number(V)
                                                  : plain + u'(' + TotalTickShares_.toString() + u')');
    } else {
        FCurSalPriceRow_ = w;
    }
}

void TQuickTradeCore::RefreshFromQuote()
{
    TQuote* q = FQuote;
    if (!q) return;
    const Currency trySal = q->TrySalPrice();
    const Currency sal = q->SalPrice();
    // During trial matching the trial price and volume mark the ladder; the side and the running
    // total below still compare the real last price.
    const Currency P = q->isTry ? trySal : sal;
    const int V = q->isTry ? q->TryTickShares() : q->TickShares();

    // "1" means the last price equals the bid, "2" the ask, "0" neither. The ask is tested second
    // and wins if both are equal.
    QString side = QStringLiteral("0");
    if (q->BidPrice() == sal) side = QStringLiteral("1");
    if (q->AskPrice() == sal) side = QStringLiteral("2");

    // The total restarts when the price changes: ticks of 3 and 5 at 98.5 give 8, and a tick of 2
    // at 99 then gives 2. The direction is kept until the next change.
    if (sal != TotalTickShares_Price_) {
        isSalRise_ = sal > TotalTickShares_Price_;
        TotalTickShares_Price_ = sal;
        TotalTickShares_ = Currency();
    }
    // The total volume tells a new trade from a mere quote update, so the same tick is not added
    // twice.
    if (q->TradeShares() != LastTradeShares_) {
        LastTradeShares_ = q->TradeShares();
        TotalTickShares_ += Currency(V);
    }

    if (sal != FCurSalPrice_ || trySal != FCurTrySalPrice_) {
        // A held ladder must not scroll, so just the last-price line moves; otherwise the current
        // top row is reported again, which recentres if centring is on.
        if (FHeld && FCentring) {
            DrawSLine(true);
        } else {
            gridXTopLeftChanged(FTopRow_);
        }
        emit Repaint(true);
        if (IQuoteFace* face = Face())
            face->Log(QStringLiteral("QT Update ") + texts_.ProductCaption + QStringLiteral(" = ") + sal.toString());
    }

    FCurTrySalPrice_ = trySal;
    // The flag set at binding falls with the first price that differs from the one seen while
    // binding.
    if (FBinding) FBindSalPrice = sal;
    else if (FChkPrice_ && sal != FBindSalPrice) FChkPrice_ = false;
    // The reference price stands in until there is a last price, so later comparisons have a value
    // to work with.
    FCurSalPrice_ = sal.isZero() ? q->RefPrice() : sal;
    if (FPreSalPrice_.isZero()) FPreSalPrice_ = FCurSalPrice_;

    SG01_.SetCellEx(0, 1, q->OpenPrice().toString());
    SG01_.SetCellEx(1, 1, q->HighPrice().toString());
    SG01_.SetCellEx(2, 1, q->LowPrice().toString());
    const QString vText = QString::number(V);
    // Compares with the side cell as the previous quote left it, so that cell must be written
    // after this one.
    if (q->TradeShares() > V && (SG01_.Cells(3, 1) != vText || SG01_.Cells(kSG01SideCol, 1) != side))
        SG01_.SetCellEx(3, 1, vText);
    SG01_.SetCellEx(4, 1, QString::number(q->TradeShares()));
    SG01_.SetCellEx(5, 1, q->PriceDiff().toString());
    SG01_.SetCellEx(kSG01SideCol, 1, side);

    // A price off the ladder marks no row: the footer keeps its subtotal.
    const int idx = GetPriceIdx(P);
    if (idx < 0) MarkRow(0, V);
    else if (const int w = RowOfIndex(idx); w != 0) MarkRow(w, V);

    if (!TTouchBook(q->TouchList).Empty() && FAccObj) {
        // With touches and an account the trigger pass runs in place of the line update below.
        Hooks_->TriggerPass(*this);
    } else {
        DrawSLine(true);
    }
    // Moved on after the trigger pass, so during the pass the previous and the current price can
    // still be told apart.
    FPreSalPrice_ = FCurSalPrice_;
}

void TQuickTradeCore::ResetPL()
{
    // Reloads the settings and redraws the mark at once instead of at the next quote. The running
    // total is brought up to date by the same rules as in RefreshFromQuote, so a tick counted here
    // is not counted again there.
    Style_.Load();
    if (!FQuote || Style_.TickSharesDisp == 0) {
        emit Repaint();
        return;
    }
    const Currency sal = FQuote->SalPrice();
    if (sal != TotalTickShares_Price_) {
        isSalRise_ = sal > TotalTickShares_Price_;
        TotalTickShares_Price_ = sal;
        TotalTickShares_ = Currency();
    }
    if (FQuote->TradeShares() != LastTradeShares_) {
        LastTradeShares_ = FQuote->TradeShares();
        TotalTickShares_ += Currency(FQuote->TickShares());
    }
    const int idx = GetPriceIdx(sal);
    MarkRow(idx < 0 ? 0 : RowOfIndex(idx), FQuote->TickShares());
    emit Repaint();
}

void TQuickTradeCore::Update5BestPrices()
{
    TQuote* q = FQuote;
    if (!q) return;
    struct TLevel {
        Currency Price;
        int Qty;
    };
    TLevel bids[5], asks[5];
    TStk* stk = Stk();
    for (int i = 0; i < 5; ++i) {
        bids[i] = {q->GetBidPrices(i), q->GetBidQtys(i)};
        asks[i] = {q->GetAskPrices(i), q->GetAskQtys(i)};
    }
    // Stocks take their quantities from the stock object's own fields; the prices still come from
    // the quote.
    if (stk) {
        bids[0].Qty = stk->BuyShares();
        asks[0].Qty = stk->SellShares();
        for (int i = 1; i < 5; ++i) {
            bids[i].Qty = stk->GetBuyVols(i);
            asks[i].Qty = stk->GetSellVols(i);
        }
    }
    TFtrOpt* fo = stk ? nullptr : FtrOpt();

    // Each side: the text of every row it fills, then one write per row.
    const auto side = [&](const TLevel* levels, int col, Currency derivedPrice, int derivedQty) {
        std::map<int, QString> texts;
        int sum = 0;
        for (int i = 0; i < 5; ++i) {
            // Levels with no quantity or with a price off the ladder are left out of both the
            // column and its sum.
            const int idx = levels[i].Qty > 0 ? GetPriceIdx(levels[i].Price) : -1;
            if (idx < 0) continue;
            texts[RowOfIndex(idx)] = QString::number(levels[i].Qty);
            sum += levels[i].Qty;
        }
        // The derived quantity is added to what the rung already shows and starred: 12 shown and 5
        // derived become "*17". The sum still counts 12, as it covers the five levels alone.
        if (fo && Style_.DerPos == 3 && !derivedPrice.isZero()) {
            const int idx = GetPriceIdx(derivedPrice);
            if (idx >= 0) {
                const int row = RowOfIndex(idx);
                const auto at = texts.find(row);
                const int shown = at == texts.end() ? 0 : at->second.toInt();
                texts[row] = u'*' + QString::number(shown + derivedQty);
            }
        }
        std::set<int> keep;
        for (const auto& [row, text] : texts) {
            gridX_.SetCellEx(col, row, text);
            keep.insert(row);
        }
        // Old rungs are emptied after the new ones are written, and rungs filled both times are
        // skipped, so a quantity that stays put causes no change signal.
        ClearColExcept(col, keep);
        return sum;
    };
    const int bidSum = side(bids, lcBidQty, fo ? fo->VBidPrice() : Currency(), fo ? fo->VBuyShares() : 0);
    const int askSum = side(asks, lcAskQty, fo ? fo->VAskPrice() : Currency(), fo ? fo->VSellShares() : 0);
    // A zero sum is shown as an empty cell in both sum rows.
    const QString bidText = bidSum ? QString::number(bidSum) : QString();
    const QString askText = askSum ? QString::number(askSum) : QString();
    for (int row : {kSubtotalRow, FooterRow()}) {
        gridX_.SetCellEx(lcBidQty, row, bidText);
        gridX_.SetCellEx(lcAskQty, row, askText);
    }
}

// ---- Rows and prices ------------------------------------------------------------

QString TQuickTradeCore::GetRowPrice(int row) const
{
    // Rows that are not rungs give "0", so callers get a number text for a click anywhere. For a
    // rung this undoes the row layout: in 204 rows, row 102 is price index 100.
    if (!FQuote || row < kFirstRungRow || row >= FooterRow()) return QStringLiteral("0");
    return FQuote->PriceList.Strings(gridX_.RowCount() - 2 - row);
}

// Negative when no product is bound or the price is not on the ladder; callers test this before
// turning it into a row.
int TQuickTradeCore::GetPriceIdx(Currency aPrice) const { return FQuote ? FQuote->PriceList.IndexOf(aPrice) : -1; }

QString TQuickTradeCore::GetPriceStr(Currency aPrice, TMktPriceType aType) const
{
    switch (aType) {
    case mtLimit: return aPrice.toString();
    case mtMktPrice: return QStringLiteral("市價");
    case mtScope: return QStringLiteral("一定市價範圍");
    case mtLossLimit: return QStringLiteral("停損限價");
    case mtLossMktPrice: return QStringLiteral("停損市價");
    }
    return QString();
}

// ---- Columns --------------------------------------------------------------------

void TQuickTradeCore::ClearOrderCol(int aCol, bool keep)
{
    // A copy, because SetCellEx removes rows from the set while the loop walks it.
    const std::set<int> rows = gridX_.FilledRows(aCol);
    for (int row : rows) {
        if (row < kFirstRungRow) continue;
        if (!keep) {
            gridX_.SetCellEx(aCol, row, QString());
            continue;
        }
        const QString text = gridX_.Cells(aCol, row);
        const qsizetype open = text.indexOf(u'(');
        const qsizetype close = text.indexOf(u')', open + 1);
        // With keep, just the number in brackets survives: "5(3)" becomes "(3)", while "5" or
        // "5(0)" becomes empty.
        const int n = open >= 0 && close > open ? text.mid(open + 1, close - open - 1).toInt() : 0;
        gridX_.SetCellEx(aCol, row, n == 0 ? QString() : u'(' + QString::number(n) + u')');
    }
}

void TQuickTradeCore::ClearColExcept(int aCol, const std::set<int>& rows)
{
    // The rungs only: the header and the subtotals are written apart.
    const std::set<int>& filled = gridX_.FilledRows(aCol);
    // Collected first and cleared afterwards, as each clearing erases from the set being walked.
    std::vector<int> clear;
    for (auto it = filled.lower_bound(kFirstRungRow); it != filled.end() && *it < FooterRow(); ++it)
        if (!rows.contains(*it)) clear.push_back(*it);
    for (int row : clear) gridX_.SetCellEx(aCol, row, QString());
}

// ---- Centring and the last-price line ---------------------------------------------

int TQuickTradeCore::RowHeight(int row) const
{
    // A height of 0 hides the row while it stays in the grid, so row numbers do not depend on the
    // settings.
    if (row == kCeilRow) return Style_.EnCF || ExFtr() ? 0 : Style_.RowHeight + 2;
    // The sum rows by SumPos: 1 both, 2 the upper one, 3 the footer, 0 neither.
    if (row == kSubtotalRow) return Style_.SumPos == 1 || Style_.SumPos == 2 ? Style_.RowHeight + 2 : 0;
    if (row > kSubtotalRow && row == gridX_.RowCount() - 1)
        return Style_.SumPos == 1 || Style_.SumPos == 3 ? Style_.RowHeight : 0;
    return Style_.RowHeight;
}

int TQuickTradeCore::GetVisibleRows() const
{
    // Fills the grid height from row 0 and counts from the upper subtotal on, then takes off the
    // footer, if shown, and one more row. With height 420, rows of 20, the limit-up row and both
    // sums shown, the first three rows take 64 and 17 more are counted, so 18 becomes 16.
    int taken = 0;
    int count = 0;
    const int rows = gridX_.RowCount();
    for (int r = 0; r < rows && Style_.RowHeight <= FGridHeight - taken; ++r) {
        taken += RowHeight(r);
        if (r >= kSubtotalRow) ++count;
    }
    if (RowHeight(rows - 1) > 0) --count;
    if (count > 0) --count;
    return count;
}

Currency TQuickTradeCore::CentrePrice() const
{
    TQuote* q = FQuote;
    // Last price, then the trial price if nothing has traded, then the reference price. Clamping
    // to the limits that are set keeps the result within the ladder's range. Needs a bound
    // product.
    Currency price = q->SalPrice();
    if (price.isZero() && q->TradeShares() == 0) price = q->TrySalPrice();
    if (price.isZero()) price = q->RefPrice();
    if (!q->CeilPrice().isZero() && price > q->CeilPrice()) price = q->CeilPrice();
    if (!q->FloorPrice().isZero() && price < q->FloorPrice()) price = q->FloorPrice();
    return price;
}

void TQuickTradeCore::ScrollInView()
{
    if (!FQuote) return;
    const int m = GetPriceIdx(CentrePrice());
    const int fit = GetVisibleRows();
    const int h = fit / 2;
    if (m >= 0 && h != 0) {
        const int rows = gridX_.RowCount();
        // Puts the price about mid-window: with 204 rows, index 100 and 16 fitting rows, the top
        // is 204 - 100 - 8 - 1 = 95, and the price in row 102 lies 7 below it.
        int top = rows - m - h - 1;
        // Near the lower end the top stops at rows - fit, and near the upper end at the first
        // rung, so no space is wasted beyond the ladder.
        if (rows - fit < top) top = rows - fit;
        top = std::max(top, kFirstRungRow);
        // Signalling only a real change lets a view report its new top row back without starting
        // an endless loop.
        if (top != FTopRow_) {
            FTopRow_ = top;
            emit TopRowChanged(top);
        }
    }
    GridSelRow_ = FTopRow_;
    DrawSLine(false);
}

void TQuickTradeCore::plb04Click()
{
    // Switched before anything else, because the refresh, the caption and the scrolling below all
    // read it.
    FCentring = !FCentring;
    RefreshLadder();
    emit CentringChanged(FCentring);
    if (Style_.EnBtnImg) texts_.plClientCaption = FCentring ? QStringLiteral("√") : QStringLiteral("ㄨ");
    else texts_.plClientCaption = DispStr(FCentring ? QStringLiteral("√ 置中") : QStringLiteral("ㄨ 置中"));
    gridXTopLeftChanged(FTopRow_);
    DrawSLine(false);
    emit Repaint();
    QTLog(QStringLiteral("plClientClick=") + texts_.plClientCaption);
    if (dlgQuickTradeSettings() && dlgQuickTradeSettings()->GetAllClientSync() && dlgSelFtrOpt()) {
        const QList<TQuickTradeEntry> forms = dlgSelFtrOpt()->QuickTradeForms();
        for (const TQuickTradeEntry& e : forms)
            if (e.Core != this && e.Core->Centring() != FCentring) e.Core->plb04Click();
    }
}

void TQuickTradeCore::HoldLadder(bool hold)
{
    if (FHeld == hold) return;
    FHeld = hold;
    // While held, price moves only shifted the line, so a centring ladder catches up once on
    // release.
    if (!hold && FCentring) ScrollInView();
}

void TQuickTradeCore::gridXTopLeftChanged(int firstVisibleRow)
{
    FTopRow_ = firstVisibleRow;
    // With centring on, a top row scrolled to by hand gives way to the centred one.
    if (FCentring) ScrollInView();
}

void TQuickTradeCore::gridXResize(int firstVisibleRow) { gridXTopLeftChanged(firstVisibleRow); }

void TQuickTradeCore::DrawSLine(bool aOnlyMoved)
{
    TQuote* q = FQuote;
    // Only futures and options have this line; for a stock the call does nothing.
    if (!FtrOpt() || !q) return;
    Currency price = q->TradeShares() == 0 ? q->TrySalPrice() : q->SalPrice();
    if (price.isZero()) price = q->RefPrice();
    const int r = RowOfIndex(GetPriceIdx(price));
    // With aOnlyMoved an unchanged row sends no signal. A reset sets the remembered row to 0, so
    // the next drawing is sent again.
    if (r > 2 && (!aOnlyMoved || r != FOldSRow_) && !Style_.EnNoFrame && Style_.DrawSalpriceLine) {
        FOldSRow_ = r;
        emit SLineChanged(r);
    }
}

// ---- Small helpers --------------------------------------------------------------

void TQuickTradeCore::IniOpenCode(TFtrOpt* aFtrOpt)
{
    texts_.rgOpenCode = {DispStr(QStringLiteral("自動")), DispStr(QStringLiteral("新倉")), DispStr(QStringLiteral("平倉"))};
    // Day trading is offered as a fourth choice for futures but not for options, and the selection
    // goes back to the first entry.
    if (dynamic_cast<TFtr*>(aFtrOpt) || dynamic_cast<TExFtr*>(aFtrOpt)) texts_.rgOpenCode << DispStr(QStringLiteral("當沖"));
    texts_.rgOpenCodeIndex = 0;
}

void TQuickTradeCore::UpdateProductCaption()
{
    QString caption = kNoProduct;
    if (TStk* stk = Stk()) {
        caption = stk->ID() + u' ' + stk->Name();
    } else if (TFtr* ftr = Ftr()) {
        // A spread names both months: "202503" and "202506" add "2503/2506" to the name. A single
        // contract with YYMM "2503" adds just "03".
        if (ftr->isFtr2 && ftr->FtrA && ftr->FtrB)
            caption = ftr->Name() + ftr->FtrA->YYYYMM.mid(2, 4) + u'/' + ftr->FtrB->YYYYMM.mid(2, 4);
        else caption = ftr->Name() + ftr->YYMM.mid(2, 2);
    } else if (TOpt* opt = Opt()) {
        caption = opt->Id + u' ' + opt->YYMM + u'\n' + opt->SPriceStr() + u'-' + opt->CPStr();
    } else if (TExFtr* ex = ExFtr()) {
        caption = QString(ex->Name() + ex->YYMM).remove(u' ');
    }
    if (FQuote && !Stk()) {
        if (FtrOptID_.contains(u'@')) caption = u'@' + caption;
        else if (FtrOptID_.contains(u'&')) caption = QStringLiteral("&&") + caption;
    }
    caption = DispStr(caption);
    // Leaves early when nothing changed, so rebinding the same product adds no log line.
    if (caption == texts_.ProductCaption) return;
    texts_.ProductCaption = caption;
    QTLog(QStringLiteral("frmQuickTrade.SetFtrOpt.SetFtr C->") + caption);
}

bool TQuickTradeCore::IsOwnProduct(const TXOdr* aXOdr) const
{
    return IsWindowProduct(FQuote, aXOdr);
}

bool TQuickTradeCore::HasOpenPosition(const TXAccFtrOpt* p)
{
    if (!p) return false;
    // Open means that earlier and new matches together do not net to zero: 3 bought and 1 sold
    // before, then 2 sold, gives 3 + 0 - 1 = 2 and counts as closed.
    const int oldB = p->OldXMats.BQty(), oldS = p->OldXMats.SQty();
    if (p->XMats.count() == 0) return oldS != oldB;
    return oldB + p->XMats.BQty() - oldS != p->XMats.SQty();
}

TFtr* TQuickTradeCore::FindRelFtr(const QString& aId)
{
    if (!FtrList) return nullptr;
    // By product id: the look-up list names products, not contracts.
    const QString id = aId.trimmed();
    TFtr* ftr = nullptr;
    for (int i = 0; i < FtrList->Count() && !ftr; ++i)
        if (TFtr* f = FtrList->GetFtr(i); f && f->Id.trimmed() == id && !f->StkId().isEmpty()) ftr = f;
    // The third character of NewId must exist and be no digit. The first three characters followed
    // by '&' then form the id to look up, so "ABF03" leads to "ABF&", while "AB103" gives null.
    if (!ftr || ftr->NewId.size() < 3 || ftr->NewId.at(2).isDigit()) return nullptr;
    return FtrList->FindFtrByNewId(ftr->NewId.left(3) + u'&');
}

bool TQuickTradeCore::IsIndexFuture() const
{
    TFtr* ftr = Ftr();
    return ftr && (ftr->Id.contains(QStringLiteral("FITX")) || ftr->Id.contains(QStringLiteral("FIMTX")));
}

// Pads but does not cut: 7 in width 3 with '0' gives "007", and 1234 stays whole.
QString TQuickTradeCore::PadLeftNum(int n, int width, QChar ch) { return QString::number(n).rightJustified(width, ch); }

QString TQuickTradeCore::CeilText() const
{
    if (!FQuote) return QString();
    // Stocks use the quote's own text and domestic futures and options the tick's decimals; other
    // markets get an empty text.
    if (FQTOdrMkt == omStk) return FQuote->CeilPriceStr();
    if (TFtrOpt* fo = FtrOpt(); fo && (FQTOdrMkt == omFtr || FQTOdrMkt == omFtr2)) {
        const int d = Decimals(fo->GetPriceStep().toString());
        return d == 0 ? FQuote->CeilPriceStr() : FixedText(FQuote->CeilPrice(), d);
    }
    return QString();
}

// Null brings back the do-nothing hooks, so Hooks_ can be called without a test. The core does not
// delete the hooks, so they must outlive their use here.
void TQuickTradeCore::SetHooks(IQuickTradeHooks* hooks) { Hooks_ = hooks ? hooks : &NoHooks(); }
