#pragma once
// What the derivative orders and positions need of the account views, the
// main window and the gateway session. Each registers itself while it
// exists; without one nothing is marked or queued and the report replay
// counts as finished.
class TXAcc;

// The real-time domestic positions window.
class IRTXHoldsView {
public:
    virtual ~IRTXHoldsView() = default;
    // The account of the selected account-list entry; nullptr when none.
    virtual TXAcc* XAcc() const = 0;
    // Makes the window's timer rebuild its positions grid.
    virtual void SetDirty(bool dirty) = 0;
};

// The main window's report-replay state.
class IReplayState {
public:
    virtual ~IReplayState() = default;
    // True once the journal replay after login has finished.
    virtual bool LoadAckMatOK() const = 0;
};

// The gateway session's foreign-futures position queries.
class IExFtrHoldQuery {
public:
    virtual ~IExFtrHoldQuery() = default;
    // Queues a query for the account; isRightNow false renews the stamp of
    // an account already queued.
    virtual void GetExFtrHold(TXAcc* aXAcc, bool isRightNow) = 0;
};

namespace view_services_detail {
inline IRTXHoldsView*& RTXHolds() { static IRTXHoldsView* v = nullptr; return v; }
inline IReplayState*& Replay() { static IReplayState* r = nullptr; return r; }
inline IExFtrHoldQuery*& ExFtrHold() { static IExFtrHoldQuery* q = nullptr; return q; }
}

// nullptr while the window does not exist.
inline void SetRTXHoldsView(IRTXHoldsView* view) { view_services_detail::RTXHolds() = view; }
inline IRTXHoldsView* RTXHoldsView() { return view_services_detail::RTXHolds(); }

inline void SetReplayState(IReplayState* state) { view_services_detail::Replay() = state; }
inline bool LoadAckMatOK()
{
    IReplayState* r = view_services_detail::Replay();
    return r ? r->LoadAckMatOK() : true;
}

inline void SetExFtrHoldQuery(IExFtrHoldQuery* query) { view_services_detail::ExFtrHold() = query; }
inline void GetExFtrHold(TXAcc* aXAcc, bool isRightNow)
{
    if (IExFtrHoldQuery* q = view_services_detail::ExFtrHold()) q->GetExFtrHold(aXAcc, isRightNow);
}
