// TfrmQuickTrade: orders and touches placed from the window: a click on a
// ladder row (with the multi-order spreading), the market and price buttons.
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include "common/Clock.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "model/market/ExFtrDefs.h"
#include "model/market/FtrDefs.h"
#include "model/market/QELDefs.h"
#include "model/market/StkDefs.h"
#include "model/trading/AccDefs.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "quicktrade/orders/QuickTradeVols.h"
#include "quicktrade/window/RadioGroup.h"
#include "quicktrade/touch/TouchRules.h"
#include "shell/mainwindow/DialogErr.h"
#include "shell/mainwindow/Prompts.h"
#include "shell/orders/OdrEntry.h"
#include "shell/settings/DialogConfig.h"

namespace {

Currency PriceOf(const QString& text)
{
    // Text that fails to parse gives a default Currency, the value plb43Click tests for before it
    // goes on.
    Currency c;
    return Currency::tryParse(text.trimmed(), c) ? c : Currency();
}

} // namespace

// ---- Set-up ---------------------------------------------------------------------------------

void TfrmQuickTrade::InitOrderButtons(QBoxLayout* layout)
{
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(1);
    // The quantity shows beside the order buttons until the window's layout
    // brings its quantity bar: a person must be able to type it.
    bar->addWidget(ctl_.pQty());
    bar->addWidget(ctl_.edtQty());
    // Must run before the loop below adds these buttons to the bar and the connects attach to
    // them.
    ctl_.BuildOrderButtons(this);
    for (QWidget* w : std::initializer_list<QWidget*>{ctl_.btnMktBuy(), ctl_.btnMktSell(), ctl_.plb43(), ctl_.plb45(),
                                                      ctl_.btnPriceTouchBuy(), ctl_.btnPriceTouchSell(),
                                                      ctl_.cbxMulOrds(), ctl_.sedtMulPriceLevels(), ctl_.sedtMulQty()})
        bar->addWidget(w);
    // The button is handed on because the handler reads its text for the log and its tag for the
    // kind of order.
    connect(ctl_.btnMktBuy(), &QPushButton::clicked, this, [this] { btnMktPriceBuyClick(ctl_.btnMktBuy()); });
    connect(ctl_.btnMktSell(), &QPushButton::clicked, this, [this] { btnMktPriceSellClick(ctl_.btnMktSell()); });
    // The four buttons share one handler, which tells them apart by comparing the sender's
    // pointer. A further button added here must also be added to those comparisons, or it would
    // act as a plain limit sell.
    for (QPushButton* b : {ctl_.plb43(), ctl_.plb45(), ctl_.btnPriceTouchBuy(), ctl_.btnPriceTouchSell()})
        connect(b, &QPushButton::clicked, this, [this, b] { plb43Click(b); });
    layout->addLayout(bar);
}

// ---- Strategy -------------------------------------------------------------------------------


// ---- Helpers ----------------------------------------------------------------------------------

Currency TfrmQuickTrade::RowPriceOf(int row) const { return PriceOf(core_.GetRowPrice(row)); }

// The base request for orders placed from the window. It leaves Limit for the caller to set, and
// presets Source and PriceType, which SendClickOdr and SendMktPriceOdr respectively replace.
TOdrRequest TfrmQuickTrade::WindowOrder(TBS side, int qty, Currency price, const QString& openCode) const
{
    TOdrRequest r;
    r.Quote = core_.Quote();
    r.Acc = core_.AccObj();
    r.OpenCode = openCode;
    r.BS = side;
    r.Qty = qty;
    r.Price = price;
    r.GUID = core_.GUID();
    r.OType = GetOType(r.Quote, side);
    r.Source = TOrdSource::QuickOrder;
    r.PriceType = mtLimit;
    return r;
}

TOdrObj* TfrmQuickTrade::SendClickOdr(TBS aBS, int qty, Currency price, const QString& aOpenCode, TOdrLimit aOdrLmt,
                                      TOrdSource source)
{
    // A null result tells QTClick that no order was made, so it shows no quantity and marks
    // nothing.
    TOdrEntry* e = OdrEntry();
    if (!e) return nullptr;
    // The OCO distances go out only when the OCO law is selected and its box is ticked; otherwise
    // both are sent as 0.
    const bool oco = GetTouchIndex() == kOCOLaw && ctl_.cbOCO()->isChecked();
    TOdrRequest r = WindowOrder(aBS, qty, price, aOpenCode);
    // One flag serves both protections: either the stop loss or the take profit being on sets it.
    r.StopLossGuid = ctl_.GetStopLoss() || ctl_.GetTakeProfit();
    r.Source = source;
    r.Limit = aOdrLmt;
    r.OCOStopLossTicks = oco ? ctl_.GetStopLossTick() : 0;
    r.OCOTakeProfitTicks = oco ? ctl_.GetTakeProfitTick() : 0;
    return e->GoSendOdr(r);
}

void TfrmQuickTrade::ShowSentQty(int row, TBS aBS, int qty)
{
    // The sent quantity is shown at once if the QTUpdate setting asks for it or QHappy() holds;
    // otherwise the cell is left as it is.
    const bool immediate = dlgQuickTradeSettings() && dlgQuickTradeSettings()->QTUpdate();
    if (!immediate && !vols_->QHappy()) return;
    const int col = aBS == bsBuy ? lcBuyOdr : lcSellOdr;
    // The cell's present text is passed in, so a second order on the same row builds on what is
    // already shown.
    core_.gridX().SetCellEx(col, row, TQuickTradeVols::AddCellVol(core_.gridX().Cells(col, row), qty, true));
}

// Builds account, product, side, quantity, price and open code joined by dashes, with B or S for
// the side. The quantity comes as text so that the log shows what was typed.
QString TfrmQuickTrade::ClickLogText(TBS aBS, const QString& qtyText, int row, const QString& aOpenCode) const
{
    TQuote* q = core_.Quote();
    const QChar side = aBS == bsBuy ? u'B' : u'S';
    return GetAccNoText() + u'-' + (q ? q->FullID() : QString()) + u'-' + side + u'-' + qtyText + u'-'
           + core_.gridX().Cells(lcPrice, row) + u'-' + aOpenCode;
}

// ---- Ladder click -------------------------------------------------------------------------------

void TfrmQuickTrade::QTClick(Currency aPrice, bool isTocuh, int aCol, int aRow, TBS aBS, const QString& aOpenCode,
                             TOdrLimit aOdrLmt)
{
    // A touch leaves here, before the column and settings checks; QTClickTouch runs its own
    // checks.
    if (isTocuh) {
        QTClickTouch(aPrice, aRow, aBS, aOpenCode, aOdrLmt);
        return;
    }
    // This setting decides which pair of columns is closed to orders: when on, clicks in the two
    // order columns are ignored; when off, clicks in lcBuy and lcSell are.
    const bool plusLess = dlgQuickTradeSettings() && dlgQuickTradeSettings()->GetEnPlusLess();
    if (plusLess && (aCol == lcBuyOdr || aCol == lcSellOdr)) return;
    if (!plusLess && (aCol == lcBuy || aCol == lcSell)) return;
    if (!ChkCanOrder(aBS, core_.GetRowPrice(aRow), false)) return;
    if (dlgQuickTradeSettings() && !dlgQuickTradeSettings()->CheckNewOdr()) return;
    if (!core_.Quote()) return;
    // ChkCanOrder has already refused a quantity of zero or less, including text that is no
    // number.
    const int qty = ctl_.edtQty()->text().trimmed().toInt();
    // Written before the price warning, so a line in the log does not prove that an order left.
    core_.QTLog(QStringLiteral("QT ") + ClickLogText(aBS, ctl_.edtQty()->text(), aRow, aOpenCode));
    if (!PriceWarningOk(aPrice, aBS)) return;
    const bool spreading = ctl_.cbxMulOrds()->isChecked();
    // With spreading on, the clicked order itself is also marked QuickSpread, like the extra ones
    // that follow it.
    TOdrObj* odr = SendClickOdr(aBS, qty, aPrice, aOpenCode, aOdrLmt, spreading ? TOrdSource::QuickSpread : TOrdSource::QuickOrder);
    // Only an order that was made shows at once: nothing else would ever take it away.
    if (odr) ShowSentQty(aRow, aBS, qty);
    if (!spreading) return;

    // Returns before the ladder loops, so the click sends one order only; if the send failed there
    // is no order to mark.
    if (dlgQuickTradeSettings() && dlgQuickTradeSettings()->GetScopeMulOrds_SP()) {
        // It spreads as it fills.
        if (odr) odr->isMOSP = true;
        return;
    }
    // Extra buys go to higher row numbers and extra sells to lower ones: an offset of 2 from row
    // 20 means row 22 for a buy and row 18 for a sell.
    const int dir = aBS == bsBuy ? 1 : -1;
    // Price rows only: the footer reads "0".
    const auto onLadder = [&](int row) { return row >= kFirstRungRow && row <= core_.gridX().RowCount() - 2; };
    // Returns false only when the price warning is refused, which makes both loops below give up
    // the remaining rows. A send that yields no order still returns true, so the next row is
    // tried. ChkCanOrder is not repeated here: one confirmation covers the click, while the price
    // warning is checked for each row.
    const auto extra = [&](int row, int q, const QString& qtyText, const QString& tag) {
        core_.QTLog(QStringLiteral("QT (") + tag + QStringLiteral(") : ")
                    + ClickLogText(aBS, qtyText, row, aOpenCode));
        const Currency price = RowPriceOf(row);
        if (!PriceWarningOk(price, aBS)) return false;
        if (SendClickOdr(aBS, q, price, aOpenCode, aOdrLmt, TOrdSource::QuickSpread)) ShowSentQty(row, aBS, q);
        return true;
    };
    // Mode 1 takes offset and quantity from the settings rows; any other mode uses even steps with
    // the clicked quantity.
    if (dlgQuickTradeSettings() && dlgQuickTradeSettings()->GetMulOrdsMode() == 1) {
        const auto& rows = dlgQuickTradeSettings()->MulOrdsSPs;
        for (int i = 0; i < int(rows.size()); ++i) {
            const TMulOrdsSPRow& sp = rows[i];
            if (!TdlgQuickTradeSettings::IsMulOrdsSPRowValid(sp)) continue;
            const int row = aRow + sp.TickEdit * dir;
            // Skips instead of stopping, because the offsets need not be in order and a later row
            // may still land on the ladder.
            if (!onLadder(row)) continue;
            const QString tag = QString::number(i) + QStringLiteral("/5");
            if (!extra(row, sp.QtyEdit, QString::number(sp.QtyEdit), tag)) return;
        }
        return;
    }
    const int count = ctl_.sedtMulQty()->currentText().toInt();
    const int step = ctl_.sedtMulPriceLevels()->currentText().toInt();
    // Starts at 1 because the clicked row already has its order. With a count of 3 and a step of
    // 2, a buy at row 10 adds rows 12, 14 and 16, logged as 1/3 to 3/3. Count text that is no
    // number reads as 0 and adds nothing.
    for (int v = 1; v <= count; ++v) {
        const int row = aRow + v * step * dir;
        if (!onLadder(row)) continue;
        const QString tag = QString::number(v) + u'/' + QString::number(count);
        if (!extra(row, qty, ctl_.edtQty()->text(), tag)) return;
    }
}

// ---- Market and price buttons -------------------------------------------------------------------

void TfrmQuickTrade::SendMktPriceOdr(bool aMkt, TBS aBS)
{
    // Logged ahead of every check, so a press that ends in a refusal is on record too.
    core_.QTLog(QStringLiteral("MktPriceOdr ") + (aMkt ? QStringLiteral("MktPrice") : QStringLiteral("Scope")) + u';'
                + (aBS == bsBuy ? QStringLiteral("Buy") : QStringLiteral("Sell")));
    TQuote* q = core_.Quote();
    if (!core_.AccObj() || !q) return;
    if (dlgQuickTradeSettings() && !dlgQuickTradeSettings()->CheckNewOdr()) return;
    const QString openCode = ctl_.GetOpenCode();
    TMktPriceType kind = aMkt ? mtMktPrice : mtScope;
    // A market order carries the bound on its own side, the ceiling for a buy and the floor for a
    // sell; a range order starts with a default price.
    Currency price = aMkt ? (aBS == bsBuy ? q->CeilPrice() : q->FloorPrice()) : Currency();
    // A stock keeps its market or range order: only futures and options are repriced from the last price.
    if (dlgQuickTradeSettings() && dlgQuickTradeSettings()->GetMktOdr() && core_.FtrOpt()) {
        // Both the market and the range button turn into a limit order here. With MktOdrPrice at
        // 5, a buy is priced 5 ticks from CurSalPrice and a sell -5 ticks.
        kind = mtLimit;
        const int ticks = dlgQuickTradeSettings()->MktOdrPrice();
        price = GetPriceByTicks(q, aBS == bsBuy ? ticks : -ticks, core_.CurSalPrice());
    }
    // Asked after the repricing, so the confirmation shows the price and kind that will really be
    // sent.
    if (!ChkCanOrder(aBS, core_.GetPriceStr(price, kind), false)) return;
    TOdrEntry* e = OdrEntry();
    if (!e) return;
    const TOdrLimit limit = dlgQuickTradeSettings() ? dlgQuickTradeSettings()->MktOdrLimit() : olIOC;
    TOdrRequest r = WindowOrder(aBS, ctl_.edtQty()->text().trimmed().toInt(), price, openCode);
    // WindowOrder preset a limit order; without this line a market or range order would go out as
    // a limit order.
    r.PriceType = kind;
    r.Limit = limit;
    e->GoSendOdr(r);
}

void TfrmQuickTrade::btnMktPriceBuyClick(QPushButton* sender)
{
    core_.QTLog(QStringLiteral("btnMktPriceBuyClick=") + sender->text());
    // Tag 0 means a market order and any other value a range order; a button without a tag also
    // reads as 0. The sell handler follows the same rule.
    SendMktPriceOdr(sender->property("tag").toInt() == 0, bsBuy);
}

void TfrmQuickTrade::btnMktPriceSellClick(QPushButton* sender)
{
    core_.QTLog(QStringLiteral("btnMktPriceSellClick=") + sender->text());
    SendMktPriceOdr(sender->property("tag").toInt() == 0, bsSell);
}

void TfrmQuickTrade::plb43Click(QPushButton* sender)
{
    core_.QTLog(QStringLiteral("btnLimPriceClick=") + sender->text());
    const Currency price = PriceOf(ctl_.ePrc()->text());
    if (price == Currency()) {
        AddErrKind(QStringLiteral("E"), QStringLiteral("價格不可為零或空值 ...."));
        return;
    }
    // Side and kind come from which button was pressed, not from its caption, so the texts can
    // change freely.
    const bool touch = sender == ctl_.btnPriceTouchBuy() || sender == ctl_.btnPriceTouchSell();
    const TBS side = sender == ctl_.plb43() || sender == ctl_.btnPriceTouchBuy() ? bsBuy : bsSell;
    TQuote* q = core_.Quote();
    if (!core_.AccObj() || !q) return;
    if (dlgQuickTradeSettings() && !dlgQuickTradeSettings()->CheckNewOdr()) return;
    // The price list is filled on demand: looked up while still empty, it would reject every typed
    // price.
    if (q->PriceList.IsEmpty()) q->CheckPriceL();
    // The typed price must match an entry of the product's list exactly; it is not rounded to the
    // nearest one.
    const int idx = q->PriceList.IndexOf(price);
    if (idx < 0) {
        Prompts().ShowMessage(DispStr(QStringLiteral("輸入價格不符合商品檔次 請檢查價格!")));
        return;
    }
    if (touch) {
        // The box is emptied only if the touch was accepted and cbPrc is not ticked, so a refused
        // price stays there to be corrected.
        if (PriceTouchClick(side, price) && !ctl_.cbPrc()->isChecked()) ctl_.ePrc()->clear();
        return;
    }
    const QString openCode = ctl_.GetOpenCode();
    {
        // A refusal returns before the box is cleared, keeping the typed price.
        if (!ChkCanOrder(side, core_.GetPriceStr(price, mtLimit), false)) return;
        if (TOdrEntry* e = OdrEntry()) {
            TOdrRequest r = WindowOrder(side, ctl_.edtQty()->text().trimmed().toInt(), price, openCode);
            // These buttons always send olROD, whatever limit is chosen in the window.
            r.Limit = olROD;
            e->GoSendOdr(r);
        }
    }
    if (!ctl_.cbPrc()->isChecked()) ctl_.ePrc()->clear();
}
