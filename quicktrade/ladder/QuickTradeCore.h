#pragma once
// The price-ladder window (TfrmQuickTrade) without its widgets: the bound
// product, the ladder grid gridX (13 columns: buy side 0-5, price 6, sell
// side 7-12; header row 0, limit-up row 1, subtotal row 2, one row per rung,
// footer) and the summary grid SG01, binding a product, the quote refresh,
// the five best volumes, centring and the last-price line. The widget draws
// what this holds. Steps that later parts of the window own (touch orders,
// own orders, panels, product list) are hooks. Main thread.
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include "common/Currency.h"
#include "model/market/QuoteDefs.h"
#include "model/trading/OdrDefs.h"
#include "quicktrade/ladder/CellGrid.h"
#include "quicktrade/touch/TouchWaitingLeg.h"

class TAccObj;
class TAcc;
class TXAcc;
class TXOdr;
class TXAccFtrOpt;
class TStk;
class TFtrOpt;
class TFtr;
class TOpt;
class TExFtr;
class TMktInfo;
class TTouch;
class TQuickTradeCore;

// Ladder columns.
enum TLadderCol {
    lcBuyDelAll,
    lcBuyTouch,
    lcBuyDel,
    lcBuyOdr,
    lcBidQty,
    lcBuy,
    lcPrice,
    lcSell,
    lcAskQty,
    lcSellOdr,
    lcSellDel,
    lcSellTouch,
    lcSellDelAll,
    kLadderCols
};
// Fixed rows above the rungs; the footer is the last row.
constexpr int kHeaderRow = 0;
constexpr int kCeilRow = 1;
constexpr int kSubtotalRow = 2;
constexpr int kFirstRungRow = 3;
// SG01: open, high, low, tick volume, total volume, change, and the hidden side code.
constexpr int kSG01Cols = 7;
constexpr int kSG01SideCol = 6;

// What the parts of the window built elsewhere do at the steps of binding
// and refresh. The window answers every one: none has a default, so a step
// the window leaves out does not build. A core without a window does
// nothing at these steps.
class IQuickTradeHooks {
public:
    virtual ~IQuickTradeHooks() = default;
    // This window's touch orders of the old product, both sides.
    virtual void CancelAllTouch(TQuickTradeCore&, TQuote* aOld) = 0;
    // All of this window's derivatives touch orders, both sides.
    virtual void CancelAllXTouch(TQuickTradeCore&) = 0;
    // Own working orders ("init") and touch quantities of the account.
    virtual void LoadOwnOrders(TQuickTradeCore&) = 0;
    // The ladder's rows were laid out again: the touch columns are drawn afresh.
    virtual void ShowOwnTouches(TQuickTradeCore&) = 0;
    virtual void UpdateButtons(TQuickTradeCore&) = 0;
    virtual void UpdateXPL(TQuickTradeCore&) = 0;
    virtual void MarkCurrentInQTList(TQuickTradeCore&) = 0;
    virtual void AddRecentProduct(TQuickTradeCore&) = 0;
    virtual void SetErrOdr(TQuickTradeCore&) = 0;
    // The product message of a stock: long form (caption) and short (hint).
    virtual void StkInfo(TQuickTradeCore&, TStk*) = 0;
    // What the quantity box holds.
    virtual QString QtyText(const TQuickTradeCore&) const = 0;
    // The trigger pass of the local touch orders; it leaves FPreSalPrice at FCurSalPrice.
    virtual void TriggerPass(TQuickTradeCore&) = 0;
    virtual void UpdateDer(TQuickTradeCore&) = 0;
    // The average cost of the position panel and whether the panel shows a
    // positive position; false when the panel shows none.
    virtual bool CostPrice(const TQuickTradeCore&, Currency& cost, bool& positive) const = 0;
    // Refreshes the position panel after an order of the product changed;
    // the unrealised profit and loss text it shows.
    virtual QString UpdateXCanUse(TQuickTradeCore&) = 0;
};

// The quick-trade settings the ladder reads while it draws and refreshes,
// taken at creation and again whenever the settings are confirmed.
struct TLadderStyle {
    TColor Back[34] = {};
    TColor Font[34] = {};
    int TickSharesDisp = 0;
    int DerPos = 0;
    int HighLow = 0;
    bool EnLPClr = false;
    int Better = 0;
    bool ShowCostPriceColor = false;
    int COLP_Sal_Color = 0;
    int QTQtyAlign = 0;
    bool EnCF = true;
    bool EnNoFrame = false;
    bool DrawSalpriceLine = true;
    bool EnBtnImg = false;
    bool EnCallPrice = false;
    // Which sum rows show: 0 none, 1 both, 2 the upper, 3 the footer.
    int SumPos = 1;
    int RowHeight = 24;
    // From dlgQuickTradeSettings; defaults without it.
    void Load();
};

class TQuickTradeCore : public QObject {
    Q_OBJECT
    friend class TQuickTradeCoreTestPeer;

public:
    // market: the window's market (QTOdrMkt) as it is made.
    explicit TQuickTradeCore(TOdrMkt market = omStk, QObject* parent = nullptr);
    ~TQuickTradeCore() override;

    // ---- Properties -------------------------------------------------------------
    TQuote* Quote() const { return FQuote; }
    void WriteQuote(TQuote* aQuote);
    TStk* Stk() const;
    void WriteStk(TStk* aStk);
    TFtrOpt* FtrOpt() const;
    void WriteFtrOpt(TFtrOpt* aFtrOpt);
    TFtr* Ftr() const;
    TOpt* Opt() const;
    TExFtr* ExFtr() const;
    TAccObj* AccObj() const { return FAccObj; }
    void SetAccObj(TAccObj* acc) { FAccObj = acc; }
    TAcc* Acc() const;
    TXAcc* XAcc() const;
    TOdrMkt QTOdrMkt() const { return FQTOdrMkt; }
    void SetQTOdrMkt(TOdrMkt m) { FQTOdrMkt = m; }

    // ---- Quotes -----------------------------------------------------------------
    // From the quote dispatch: a changed instrument, a market-information snapshot.
    void UpdateW(TQuote* aQuote);
    void UpdateW(TMktInfo* aMIS);
    void RefreshLadder();
    void RefreshFromQuote();
    void Update5BestPrices();
    // Re-applies the last-price mark, and the settings, after the settings changed.
    void ResetPL();

    // ---- Rows and prices ----------------------------------------------------------
    int FooterRow() const { return gridX_.RowCount() - 1; }
    // The row of a price index; the footer for -1.
    int RowOfIndex(int idx) const { return gridX_.RowCount() - 2 - idx; }
    QString GetRowPrice(int row) const;
    int GetPriceIdx(Currency aPrice) const;
    QString GetPriceStr(Currency aPrice, TMktPriceType aType) const;

    // ---- Columns ------------------------------------------------------------------
    void ClearOrderCol(int aCol, bool keep);
    // Empties the column's rungs but those listed.
    void ClearColExcept(int aCol, const std::set<int>& rows);

    // ---- Centring and the last-price line -------------------------------------------
    // The view's height for rungs and the rows' heights; GetVisibleRows counts with them.
    void SetGridHeight(int px) { FGridHeight = px; }
    int RowHeight(int row) const;
    int GetVisibleRows() const;
    void ScrollInView();
    // The centring switch (plClient.Tag), on at creation.
    bool Centring() const { return FCentring; }
    void plb04Click();
    // While the pointer is over the rungs (or a press is not yet released) a
    // new last price does not re-centre: a click must land on the price it
    // was aimed at. Letting go re-centres.
    void HoldLadder(bool hold);
    // The view scrolled or resized: its first visible row.
    void gridXTopLeftChanged(int firstVisibleRow);
    void gridXResize(int firstVisibleRow);
    void DrawSLine(bool aOnlyMoved);
    // The row the last-price line is drawn under; 0 when none.
    int SLineRow() const { return FOldSRow_; }

    // ---- Touch orders ---------------------------------------------------------------
    // Disables the account's enabled touches of the side on the product (the
    // bound one when null): bsBuy takes all but sells, bsSell all but buys;
    // with chkHandle only this window's. Stock touches log "Cancel:",
    // derivatives ones "XCancel:" (and forget the waiting OCO leg). How many.
    int CancelAllTouch(TBS aBS, bool chkHandle, TQuote* aQuote = nullptr);
    int CancelAllXTouch(TBS aBS, bool chkHandle, TQuote* aQuote = nullptr);
    // This window has an enabled touch with a quantity for its account on its
    // stock (ChkSTouch) or its future or option (ChkXTouch).
    bool ChkSTouch() const;
    bool ChkXTouch() const;
    // Every enabled touch of this window on its product, whatever the
    // account, disabled: nothing fires them once the window is gone. How many.
    int DisableOwnTouches();
    // Whether the window's resize handlers are attached (off at creation).
    void SetResizeOpen(bool open) { FResizeOpen = open; }
    bool ResizeOpen() const { return FResizeOpen; }

    // ---- Small helpers ------------------------------------------------------------
    void IniOpenCode(TFtrOpt* aFtrOpt);
    void UpdateProductCaption();
    bool IsOwnProduct(const TXOdr* aXOdr) const;
    static bool HasOpenPosition(const TXAccFtrOpt* aXAccFtrOpt);
    static TFtr* FindRelFtr(const QString& aId);
    bool IsIndexFuture() const;
    static QString PadLeftNum(int n, int width, QChar ch);
    // FGUID;account;caption > text, to the developer log and the program log.
    void QTLog(const QString& text) const;
    // The limit-up cell's text; empty without a product.
    QString CeilText() const;
    // The spot-price panel shows (EnCallPrice in a futures window).
    bool CallPriceShown() const { return Style_.EnCallPrice && FQTOdrMkt == omFtr; }

    // ---- The window's data --------------------------------------------------------
    // The ladder (gridX) and the summary grid (SG01): models the views draw
    // and the window's order columns write cells of.
    TCellGrid& gridX() { return gridX_; }
    const TCellGrid& gridX() const { return gridX_; }
    TCellGrid& SG01() { return SG01_; }
    const TCellGrid& SG01() const { return SG01_; }
    const TLadderStyle& Style() const { return Style_; }
    // The settings read again (after they were confirmed).
    void LoadStyle() { Style_.Load(); }
    // The Better rows moved by a hotkey, before the settings are read again.
    void SetBetter(int better) { Style_.Better = better; }
    IQuickTradeHooks* Hooks() const { return Hooks_; }
    void SetHooks(IQuickTradeHooks* hooks);

    // The window's identity: a GUID text, and a number no other window of
    // this run has, stamped on its touches.
    const QString& GUID() const { return FGUID_; }
    int32_t Handle() const { return FHandle_; }
    // The product id a set or a copy names before it is bound.
    const QString& FtrOptID() const { return FtrOptID_; }
    void SetFtrOptID(const QString& id) { FtrOptID_ = id; }
    // The first leg of an OCO pair being entered by hand.
    TWaitingOCOLeg& WaitingOCO() { return WaitingOCO_; }
    const TWaitingOCOLeg& WaitingOCO() const { return WaitingOCO_; }

    // The last price and the refresh's state.
    Currency CurSalPrice() const { return FCurSalPrice_; }
    // The last price the trigger pass saw.
    Currency PreSalPrice() const { return FPreSalPrice_; }
    // The trigger pass ran on the last price.
    void TriggerPassed() { FPreSalPrice_ = FCurSalPrice_; }
    int CurSalPriceRow() const { return FCurSalPriceRow_; }
    bool ChkPrice() const { return FChkPrice_; }
    int TopRow() const { return FTopRow_; }
    // The first visible row, and the grid's selection with it.
    void SetTopRow(int row)
    {
        FTopRow_ = row;
        GridSelRow_ = row;
    }
    bool IsSalRise() const { return isSalRise_; }
    // The spot price of an index future's underlying.
    Currency SFPrice() const { return SFPrice_; }
    // The first visible row the grid's selection moved to.
    int GridSelRow() const { return GridSelRow_; }
    // When a cancel-all of the account and product was last asked (SetQTAllDelTime); 0 none.
    TDateTime QTAllDelTime() const { return QTAllDelTime_; }
    void SetQTAllDelTime(TDateTime at) { QTAllDelTime_ = at; }

    // Texts of the window's controls that the binding sets.
    struct TTexts {
        QString ProductCaption; // btnFtrOpt
        QString edtStkId;
        // The last binding put the settings' default quantity in the box
        // (none: the box keeps what it holds) and emptied the price box.
        std::optional<QString> QtyDefault;
        bool PriceCleared = false;
        QString QtyLabel; // PQty: "張數" / "口數"
        QString Ll14;       // limit-down price
        QString L_StkPrice; // spot price
        QStringList rgOpenCode;
        int rgOpenCodeIndex = -1;
        bool B001Visible = false;
        QString plClientCaption;
    };
    const TTexts& Texts() const { return texts_; }
    // The spot price's text and figure, as the spot-price panel asked them.
    void SetSpotPrice(const QString& text, Currency price)
    {
        texts_.L_StkPrice = text;
        SFPrice_ = price;
    }
    void SetSpotText(const QString& text) { texts_.L_StkPrice = text; }

signals:
    // The grid needs a repaint; onlyPrices when only the price column's colours changed.
    void Repaint(bool onlyPrices = false);
    // FTopRow changed: the view scrolls to it.
    void TopRowChanged(int row);
    // The last-price line moved.
    void SLineChanged(int row);
    // The centring switch changed: the view sets its scroll bar.
    void CentringChanged(bool on);
    // WriteQuote ended: the window's controls take the texts it set.
    void Bound();

private:
    void WritePriceCells();
    // A foreign future's ladder built again once its first trade came: the
    // rows are laid out afresh and the refresh runs on them.
    void RelayLadder();
    void ResetRefreshState();
    void MarkRow(int w, int V);
    void SetQtyDefault();
    Currency CentrePrice() const;

    int CancelTouches(TQuote* aQuote, TBS aBS, bool chkHandle, const QString& tag);
    bool HasOwnTouch(TQuote* aQuote) const;

    TQuote* FQuote = nullptr;
    TAccObj* FAccObj = nullptr;
    bool FResizeOpen = false;
    TOdrMkt FQTOdrMkt = omStk;
    bool FCentring = true;
    bool FHeld = false;
    int FGridHeight = 0;
    // The last price the binding's own refresh saw: FChkPrice holds until
    // the last price differs from it.
    Currency FBindSalPrice;
    bool FBinding = false;
    // The build of a foreign future's ladder the rows were laid out from.
    int FLadderBuild = 0;

    TCellGrid gridX_;
    TCellGrid SG01_;
    TLadderStyle Style_;
    IQuickTradeHooks* Hooks_ = nullptr;

    // The window's identity: a GUID text, and a number no other window of
    // this run has, stamped on its touches.
    QString FGUID_;
    int32_t FHandle_ = 0;
    QString FtrOptID_;
    // The first leg of an OCO pair being entered by hand.
    TWaitingOCOLeg WaitingOCO_;

    Currency FCurSalPrice_;
    Currency FPreSalPrice_;
    Currency FCurTrySalPrice_;
    int FCurSalPriceRow_ = 0;
    bool FChkPrice_ = false;
    int FTopRow_ = 0;
    int LastTradeShares_ = 0;
    Currency TotalTickShares_;
    Currency TotalTickShares_Price_;
    bool isSalRise_ = false;
    Currency SFPrice_;
    int FOldSRow_ = 0;
    QString FOldDNTrading_;
    // The first visible row the grid's selection moved to.
    int GridSelRow_ = 0;
    // When a cancel-all of the account and product was last asked (SetQTAllDelTime); 0 none.
    TDateTime QTAllDelTime_ = 0;

    TTexts texts_;
};
