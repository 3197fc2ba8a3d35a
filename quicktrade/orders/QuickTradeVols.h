#pragma once
// The own-order columns of a price-ladder window: per price, the working
// quantity and "(dealt)" of the account's orders of the bound product in
// columns 3 and 9, the freeze after a cancel-all, the own-order timer and
// the error button. The window owns it and calls it on order events,
// binding and its timers. Main thread.
#include <QObject>
#include <QString>
#include "common/Clock.h"
#include "quicktrade/ladder/QuickTradeCore.h"

class QPushButton;
class QTimer;
class QWidget;
class TOdr;
class TOdrObj;
class TXOdr;

class TQuickTradeVols : public QObject {
public:
    // window: the parent of the error button, shown beside anchor (the
    // centring switch).
    TQuickTradeVols(TQuickTradeCore& core, QWidget* window, QWidget* anchor);
    ~TQuickTradeVols() override;

    // The working part of a cell's text and its dealt part; 0 when unreadable.
    static int GetCellVol(const QString& text);
    static int GetCellDealt(const QString& text);
    // A cell's text with q more working, or (only with enQtyDealed) q more dealt.
    static QString AddCellVol(const QString& text, int q, bool enQtyDealed);
    static QString AddCellDealt(const QString& text, int q, bool enQtyDealed);

    // The columns redrawn from the sent and accepted orders; aident names the caller in the log.
    void UpdateAccVols(const QString& aident);
    void UpdateXAccVols(const QString& aident);
    // The own orders of the bound account and product, at binding.
    void LoadOwnOrders();
    void OdrChange(TOdr* aOdr);
    void XOdrChange(TXOdr* aXOdr);
    // A cancel-all of the side: its working quantities go at once and the
    // columns are frozen for qtdeltime seconds.
    void ClsGridVol(TBS aBS);
    // The one-second check: stamps past their time expire, and once both
    // have, held columns are drawn again.
    void ExpireFreeze();
    // Cancel-all stamps of the buy and sell side (0: none) and whether the
    // columns were held and wait for their redraw.
    TDateTime BHappy() const { return bHappy_; }
    bool QHappy() const { return qHappy_; }

    // The last failed order placed from this window; nullptr clears it.
    void SetErrOdr(TOdrObj* aOdr);
    TOdrObj* ErrOdr() const { return errOdr_; }
    void ShowbtnErr();
    QPushButton* btnErr() const { return btnErr_; }
    // The redraw period of the settings (0: only on order events).
    void SetPeriod(int ms);
    void Stop();
    QTimer* TimerUpdateAccVols() const { return timer_; }
    void TimerUpdateAccVolsTimer();

private:
    // Still frozen after a cancel-all: the stamps expired as their time passed.
    bool OwnColsFrozen();
    void btnErrClick();

    TQuickTradeCore& core_;
    QWidget* anchor_;
    QPushButton* btnErr_;
    QTimer* timer_;
    TOdrObj* errOdr_ = nullptr;
    TDateTime bHappy_ = 0;
    TDateTime sHappy_ = 0;
    bool qHappy_ = false;
};
