#pragma once
// The windows that order events reach and the settings the order entry
// reads from them: the quick-trade windows, the order list, the foreign
// positions, the split-order settings and the account-order editor. Each
// registers itself in OdrViews() while it exists (tests register their own);
// a member left nullptr is a window that does not exist. Main thread.
#include <QList>
#include <QString>
#include <climits>
#include <cstdint>

class TAccObj;
class TMat;
class TOdr;
class QWidget;
class TQuote;
class TXMat;
class TXOdr;
enum TBS : uint8_t;

// One price-ladder window, as the order events and ReloadXOdrs reach it.
class IQuickTradeWindow {
public:
    virtual ~IQuickTradeWindow() = default;
    virtual void OdrChange(TOdr* aOdr) = 0;
    virtual void XOdrChange(TXOdr* aXOdr) = 0;
    virtual void SetResizeOpen(bool open) = 0;
    virtual void UpdateButtons(int n) = 0;
    virtual void AdjStyle() = 0;
    virtual void AdjMulOrds() = 0;
    virtual void AdjFormWidth() = 0;
    virtual void UpdateAccVols(const QString& s1) = 0;
    virtual void UpdateXAccVols(const QString& s1) = 0;
    // A new futures fill: true when the window takes it for its own working
    // orders.
    virtual bool CheckMat(TXMat* aXMat) { return false; }
    // A new stock fill, likewise.
    virtual bool CheckMat(TMat* aMat) { return false; }
    // The window's enabled derivatives touches of the side disabled (only
    // its own with chkHandle); how many.
    virtual int CancelAllXTouch(TBS aBS, bool chkHandle) { return 0; }
};

// The window registry: the open quick-trade windows in list order.
class IQuickTradeRegistry {
public:
    virtual ~IQuickTradeRegistry() = default;
    virtual QList<IQuickTradeWindow*> QuickTradeForms() const = 0;
    // A new futures fill to the windows' local stop-loss and take-profit orders.
    virtual void UpDateStopLoss(TXMat* aXMat) {}
    virtual void UpDateTakeProfit(TXMat* aXMat) {}
};

// The order list.
class IXOdrsView {
public:
    virtual ~IXOdrsView() = default;
    virtual bool FShowing() const = 0;
    virtual void UpdateOdr(TOdr* aOdr) = 0;
    virtual void UpdateXOdr(TXOdr* aXOdr) = 0;
    // A foreign order from a report as the list's top row; false when the
    // list is not open or does not show foreign orders.
    virtual bool InsertTopXOdr(TXOdr* aXOdr) { return false; }
    // The XML reports' move of an order to the top row: RemoveRow takes its
    // row out unless it is the top row (true when one was taken out);
    // InsertTopRow puts it back on top.
    virtual bool RemoveRow(TXOdr* aXOdr) { return false; }
    virtual void InsertTopRow(TXOdr* aXOdr) {}
};

// The futures positions window.
class IXHoldsView {
public:
    virtual ~IXHoldsView() = default;
    // Rebuilds at its next tick.
    virtual void SetNeedUpdate() = 0;
};

// The foreign-futures positions window.
class IXExHoldsView {
public:
    virtual ~IXExHoldsView() = default;
    virtual void UpdateXOdr(TXOdr* aXOdr) = 0;
};

// The split-order settings.
class ICutXOrd {
public:
    virtual ~ICutXOrd() = default;
    // The most lots one order of the product may carry; INT_MAX when its
    // orders are not split.
    virtual int GetQty(TQuote* aQuote) const = 0;
    // The settings panel the quick-trade settings dialog hosts; nullptr
    // while there is none.
    virtual QWidget* SettingsPanel() { return nullptr; }
    // The file into the panel.
    virtual void LoadToIni() {}
    // The panel into the file; false (the reason told) keeps the dialog open.
    virtual bool SaveToIni() { return true; }
};

// The account-order editor: the user's order of all accounts.
class IChgAccList {
public:
    virtual ~IChgAccList() = default;
    virtual QList<TAccObj*> ChgAccList() const = 0;
};

struct TOdrViews {
    IQuickTradeRegistry* QuickTrade = nullptr;
    IXOdrsView* XOdrs = nullptr;
    IXExHoldsView* XExHolds = nullptr;
    ICutXOrd* CutXOrd = nullptr;
    IChgAccList* ChgAcc = nullptr;
    IXHoldsView* XHolds = nullptr;

    bool operator==(const TOdrViews&) const = default;
};

// The registrations: assign a member to register, nullptr to withdraw.
TOdrViews& OdrViews();

// The split size of a product: INT_MAX (no split) when split orders are off
// ([Params] EnCutXOrd), for anything but a domestic future or option, or
// when no positive size is set.
int CutXOrdQty(TQuote* aQuote);
