#pragma once
// What the futures and foreign-futures report handlers share inside the
// gateway: the quiet replay, sounds, change events, the hand-on of a new fill
// and the account look-up. Main thread.
#include <QString>

#include "common/DateTime.h"
#include "model/trading/OrderEvents.h"

class TXAcc;
class TXMat;
class TXOdr;

namespace xackmat {

// After the report-loading window and outside a replay: sounds of new
// orders and fills, the quick-trade hand-on.
bool Live();

// Marks the records handled while it lives as replayed.
class TReplayScope {
public:
    explicit TReplayScope(bool replay);

private:
    TOrderReplayScope scope_;
};

// The sound of an event; silent during a replay. A failure is logged with
// failLog (when given) and goes no further.
void Play(const char* code, TDateTime eventTime, const char* failLog);
// Fires the order's change event (Changed) when it has one.
void Raise(TXOdr* odr);
// The order's change events go to the order events from now on.
void HookChange(TXOdr* odr);
// A new fill filed in its order (nullptr: none), as an order event; refresh
// is the main window's fill tag, empty when it is not told.
void HandOn(TXMat* mat, const QString& refresh = QString());
// The real-time positions window rebuilds when it shows the account.
void MarkRTXHolds(const TXAcc* acc);
// A quantity change unless the same pair is recorded.
void AddCancel(TXOdr* odr, TDateTime when, int before, int after);
// The futures account of a report (branch, account number as the record has it).
TXAcc* FindReportAcc(const QString& branch, const QString& accNo);
// The source is this program (AP_ID).
bool IsOwnSource(const QString& source);

} // namespace xackmat
