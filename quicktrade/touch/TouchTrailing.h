#pragma once
// The trailing stop ("移停"): a stop-loss of the window that stands more than
// the stop-loss ticks behind the last price moves up to that distance, never
// back (a buy stop only down, a sell stop only up); stops meeting on one
// level become one touch. A derivatives window only, outside OCO. The account
// checks run on every refresh while it is on; a refusal reaches the error
// list once while it lasts (every quote would otherwise raise the list and
// take the keyboard), the log each time. Main thread.
#include <QString>

class IAccountChecks;
class ITouchActions;
class TAccObj;
struct TTouchRules;
struct TTouchWindow;

class TTouchTrailing {
public:
    TTouchTrailing(ITouchActions& actions, const IAccountChecks& checks) : actions_(actions), checks_(checks) {}

    // After a refresh's firing passes.
    void Move(const TTouchWindow& window, const TTouchRules& rules);
    // The refusal last listed, empty when none lasts.
    const QString& Refusal() const { return refusal_; }

private:
    void Refused(const TAccObj* acc, const QString& msg, const QString& kind, bool toList);
    void Clear();

    ITouchActions& actions_;
    const IAccountChecks& checks_;
    QString refusal_;
    const TAccObj* refusalAcc_ = nullptr;
};
