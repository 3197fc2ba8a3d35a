#pragma once
// What the futures and foreign-futures report handlers share inside the
// gateway: the quiet replay, sounds, change events, the hand-on of a new fill
// and the account look-up. Main thread.
#include <QString>

#include "common/DateTime.h"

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
    ~TReplayScope();
    TReplayScope(const TReplayScope&) = delete;
    TReplayScope& operator=(const TReplayScope&) = delete;

private:
    bool replay_;
};

// The sound of an event; silent during a replay. A failure is logged with
// failLog (when given) and goes no further.
void Play(const char* code, TDateTime eventTime, const char* failLog);
// Fires the order's change event when it has one.
void Raise(TXOdr* odr);
// The order's change event becomes the main window's handler.
void HookChange(TXOdr* odr);
// A new fill to the quick-trade windows and their stop-loss and take-profit
// orders, when Live.
void HandOn(TXMat* mat);
// The real-time positions window rebuilds when it shows the account.
void MarkRTXHolds(const TXAcc* acc);
// A quantity change unless the same pair is recorded.
void AddCancel(TXOdr* odr, TDateTime when, int before, int after);
// The futures account of a report (branch, account number as the record has it).
TXAcc* FindReportAcc(const QString& branch, const QString& accNo);
// The source is this program (AP_ID).
bool IsOwnSource(const QString& source);

} // namespace xackmat
