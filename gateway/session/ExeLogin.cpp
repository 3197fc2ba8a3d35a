/*
 * Walks a list of login steps one sub-step per call, so a caller's timer drives it and nothing
 * blocks. Run calls the handler at MRunInx and SRunInx but does not move past it; the handler, or
 * a later reply, does that through NextState. Both share MState, and srWait holds Run back until
 * NextState replaces it.
 */
#include "gateway/session/ExeLogin.h"

void TExeLoginList::AddExeLogin(const QByteArray& aInx, std::unique_ptr<TExeLogin> aExeLogin)
{
    steps_.push_back(TStep{aInx, std::move(aExeLogin)});
}

QByteArray TExeLoginList::Id(int i) const { return i >= 0 && i < Count() ? steps_[size_t(i)].id : QByteArray(); }

TExeLogin* TExeLoginList::GetExeLogin(int aIndex) const
{
    if (aIndex < 0 || aIndex >= Count()) return nullptr;
    return steps_[size_t(aIndex)].obj.get();
}

const TExeEvent& TExeLoginList::Slot(const TExeLogin& step, int n)
{
    switch (n) {
    case 1: return step.f1;
    case 2: return step.f2;
    case 3: return step.f3;
    default: return step.f4;
    }
}

TSubRet TExeLoginList::Run()
{
    if (MState == srErr || MState == srWait) return MState;
    if (MRunInx >= Count()) {
        MState = srEnd;
        return MState;
    }
    TExeLogin* step = GetExeLogin(MRunInx);
    if (!step) {
        ++MRunInx;
        MState = srMNext;
        return MState;
    }
    for (; SRunInx <= kSlots; ++SRunInx) {
        // A copy: the handler may replace what this list holds.
        const TExeEvent handler = Slot(*step, SRunInx);
        if (!handler) continue;
        // A handler that returns srSNext without calling NextState is called again by the next
        // Run, because SRunInx has not changed.
        const TSubRet result = handler(QByteArray());
        // A handler that ended the run through NextState keeps it ended.
        if (MState != srEnd && MState != srErr) MState = result;
        return MState;
    }
    SRunInx = 1;
    ++MRunInx;
    if (MRunInx >= Count()) MState = srEnd;
    return MState;
}

void TExeLoginList::NextState(TSubRet aSubRet)
{
    if (MState == srEnd || MState == srErr) return;
    switch (aSubRet) {
    case srMNext:
        ++MRunInx;
        SRunInx = 1;
        // Also replaces srWait, so the next Run starts the new step.
        MState = srSNext;
        break;
    case srSNext:
        ++SRunInx;
        MState = srSNext;
        break;
    default: MState = aSubRet; break;
    }
}
