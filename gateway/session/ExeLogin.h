#pragma once
// The post-login step machine: a fixed list of steps, each with up to four
// sub-steps run in order. The machine never waits by itself: its callers
// (the login dialog's idle work and TfrmComu's one-second timer) call Run,
// and each handler moves it on with NextState once its work or its reply is
// done. Main thread.
#include <QByteArray>
#include <functional>
#include <memory>
#include <vector>

// A sub-step's result and the machine's state.
enum TSubRet {
    srMNext, // go on with the next step
    srSNext, // go on with the next sub-step of this step
    srEnd,   // every step is done
    srWait,  // a request is out: Run does nothing
    srErr,   // the run failed: Run does nothing
};

// A sub-step. The machine calls it with an empty text; a reply handler that
// also serves as a sub-step gets the reply when the dispatcher calls it.
using TExeEvent = std::function<TSubRet(const QByteArray& aAns)>;

// One step: four sub-step slots, any of them may be empty.
struct TExeLogin {
    TExeEvent f1, f2, f3, f4;
};

class TExeLoginList {
public:
    static constexpr int kSlots = 4;

    // Steps run in the order they are added; ids are not checked. A step
    // without an object is passed over.
    void AddExeLogin(const QByteArray& aInx, std::unique_ptr<TExeLogin> aExeLogin);
    int Count() const { return int(steps_.size()); }
    QByteArray Id(int i) const;

    // Runs at most one sub-step and returns the state it leaves.
    TSubRet Run();
    // srMNext: next step; srSNext: next sub-step; the others set that
    // state. srEnd and srErr are final: nothing moves the list out of them,
    // so a reply that comes late cannot start a finished run again.
    void NextState(TSubRet aSubRet);

    TSubRet MState = srMNext;
    int MRunInx = 0; // the current step
    int SRunInx = 1; // the current sub-step, 1 to 4

private:
    struct TStep {
        QByteArray id;
        std::unique_ptr<TExeLogin> obj;
    };
    // nullptr outside the list.
    TExeLogin* GetExeLogin(int aIndex) const;
    static const TExeEvent& Slot(const TExeLogin& step, int n);

    std::vector<TStep> steps_;
};
