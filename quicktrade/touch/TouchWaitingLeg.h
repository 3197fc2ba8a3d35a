#pragma once
// The first leg of an OCO pair a window is entering by hand: filed disarmed,
// it waits here until the second leg pairs both (`TTouchBook::EnterOCOLeg`).
// One a window; a cancel of the window's derivatives touches, or its close,
// forgets it. Main thread.
#include <utility>
#include "common/Currency.h"

class TTouch;

class TWaitingOCOLeg {
public:
    TTouch* Leg() const { return leg_; }
    bool Is(const TTouch* t) const { return t && t == leg_; }
    // A leg waits at the price: a second leg there is refused.
    bool At(Currency price) const;
    void Set(TTouch* leg) { leg_ = leg; }
    TTouch* Take() { return std::exchange(leg_, nullptr); }
    void Clear() { leg_ = nullptr; }

private:
    TTouch* leg_ = nullptr; // not owned: the product's touch list keeps it
};
