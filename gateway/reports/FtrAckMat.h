#pragma once
// The futures (9900 acknowledgement, 9901 fill) and foreign-futures (9000
// acknowledgement, 9001 fill) report records as the order worker and the
// journal replay hand them over: own orders accepted or failed, orders placed
// elsewhere created, price changes, reductions and cancels applied, fills
// added; each change published in OrderEvents(). Fills that arrive before
// their order wait in a pending list until the order is accepted.
// Main thread only: the books, the pending lists and the windows are touched
// nowhere else.
#include <QByteArray>
#include <QList>
#include <QString>
#include <set>

#include "common/DateTime.h"
#include "gateway/GatewayServices.h"
#include "model/core/Services.h"

class TXAccFtrOpt;
class TXMat;
class TXOdr;

// What the report handlers ask of the windows around them besides the order
// events (those go to OrderEvents()). Registered by the shell while it
// exists; without one nothing sounds.
class IXReportShell {
public:
    virtual ~IXReportShell() = default;
    // The sound of an event; the player itself keeps quiet for events far
    // from the program clock.
    virtual void PlayWave(const QString& code, TDateTime eventTime) = 0;
    // The positions window rebuilds at its next tick.
    virtual void XHoldsSetNeedUpdate() = 0;
    // The order list, when open and showing foreign orders, takes the order
    // as its top row; false when it does not.
    virtual bool XOdrsInsertTop(TXOdr* odr) = 0;
};

// GatewayServices().XReportShell.
inline IXReportShell* XReportShell() { return GatewayServices().XReportShell.Get(); }

// ---- Pending lists -------------------------------------------------------------
// Fill frames (STX ... ETX, code page) whose order was not found yet.
QList<QByteArray>& NoXOdrXMats();   // 9901
QList<QByteArray>& NoExXOdrXMats(); // 9001
// Acknowledgement numbers of new orders of accounts this login does not hold.
std::set<QString>& NotMyXOdrs();
// Empties the three (a new login, tests).
void ClearXReportLists();

// Each held fill once more, newest first, as a retry (never parked again);
// the ones applied leave the list. Called whenever an order is accepted:
// here and by the order-reply handlers.
void RetryNoXOdrXMats();
void RetryNoExXOdrXMats();

// The order-constructor side of RetryNoExXOdrXMats, registered in Services()
// so the model's 9000 constructor can ask for it.
class TXReportTransport : public ITransportServices {
public:
    void RetryHeldBackFills() override { RetryNoExXOdrXMats(); }
};

// ---- Trading-date filter -----------------------------------------------------------
// What the filter compares; every text as the records and settings give it.
struct TTradingDateCheck {
    QString nowHHNN;     // "hhnn" of the program clock
    QString resetHHNN;   // [Params] ResetTime
    QString tradingDate; // "yyyymmdd" of the program clock less the reset time
    QString last1;       // the previous trading date of the trading-day reply
    QString settle;      // the record's settlement date
    QString code;        // the record's session code ("P" after hours)
    // "yyyymmdd" of the record's own time less the reset time; empty when
    // the record carries no date (foreign records).
    QString recordTradingDate;
};
// The first rule that drops the record (1-6), 0 when it passes. Texts are
// compared as texts; at exactly the reset minute only the record-date rule
// applies.
int TradingDateRule(const TTradingDateCheck& c);
// The same fed from the program clock, ResetTime and Last1.
TTradingDateCheck TradingDateCheckNow(const QString& settle, const QString& code);
// "yyyymmdd" of a time less the reset time of day.
QString TradingDateOf(TDateTime t);

// ---- Handlers ------------------------------------------------------------------------
// Each gets the frame STX + record + ETX in the code page; the caller has
// taken it off its queue.
void ProcOdr9900(const QByteArray& aMsg);
// True when the fill belongs to a known accepted order (applied now or
// already there). Retry: taken from the pending list, so a fill whose order
// is still missing is not parked again.
bool ProcOdr9901(const QByteArray& aMsg, bool Retry);
void ProcOdr9000(const QByteArray& aMsg);
bool ProcOdr9001(const QByteArray& aMsg, bool Retry);

// The category entry points of the report stream and the journal replay:
// frame as the handlers above take it, isMatch for a fill ("M" on its
// queue). A replayed record is applied the same way but quietly: no sounds
// and no quick-trade hand-on, as while the report-loading window is up.
void ProcFtrAckMat(const QByteArray& frame, bool isMatch, bool replay);
void ProcExFtrAckMat(const QByteArray& frame, bool isMatch, bool replay);
