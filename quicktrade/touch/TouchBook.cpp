/*
 * Files touches in a product's list and changes their price, key, armed state, quantity, owner and
 * partner. The small writers do the single changes, and the window operations further down walk
 * the list and are built from them. Filing, repricing, rekeying and switching a touch on or off
 * raise one counter shared by all books, which tells a price index that it is out of date;
 * quantity, owner and partner changes do not.
 */
#include "quicktrade/touch/TouchBook.h"

#include <algorithm>
#include "model/market/QuoteDefs.h"
#include "model/trading/TouchDefs.h"
#include "quicktrade/touch/TouchPriceIndex.h"
#include "quicktrade/touch/TouchWaitingLeg.h"

namespace {

// Not atomic, so it depends on the book being used from one thread.
uint64_t changes = 0;

} // namespace

uint64_t TTouchBook::Changes() { return changes; }

bool TTouchBook::OfWindow(const TTouch* t, int32_t handle) { return t && t->handle_ == handle; }

bool TTouchBook::OfAccount(const TTouch* t, const TAccObj* acc) { return t && t->FAccObj == acc; }

bool TTouchBook::Mine(const TTouch* t, const TAccObj* acc, int32_t handle)
{
    return OfWindow(t, handle) && OfAccount(t, acc);
}

bool TTouchBook::Armed(const TTouch* t) { return t && t->enabled_ && t->qty_ > 0; }

const std::vector<qsizetype>& TTouchBook::Reached(TTouchPriceIndex& index, Currency lo, Currency hi) const
{
    return index.Reached(list_, lo, hi);
}

// With "K" and "K_2" taken the answer is "K_3". A key held by self counts as free, so filing a
// touch again under its own key adds no suffix.
QString TTouchBook::FreeKey(const QString& key, const TTouch* self) const
{
    QString free = key;
    for (int n = 2;; ++n) {
        const TTouch* held = list_.findObject(free);
        if (!held || held == self) return free;
        free = key + u'_' + QString::number(n);
    }
}

TTouch* TTouchBook::Add(const QString& key, std::unique_ptr<TTouch> touch)
{
    ++changes;
    // Callers must go on with the pointer returned: when the key was taken, the touch they passed
    // in is gone.
    return list_.object(list_.add(key, std::move(touch)));
}

TTouch* TTouchBook::AddApart(const QString& key, std::unique_ptr<TTouch> touch)
{
    return Add(FreeKey(key, nullptr), std::move(touch));
}

void TTouchBook::Reprice(TTouch* touch, Currency price)
{
    // An unchanged price leaves the counter alone, so indexes stay current.
    if (!touch || touch->DPrice == price) return;
    touch->DPrice = price;
    ++changes;
}

void TTouchBook::Rekey(TTouch* touch, const QString& key)
{
    const qsizetype at = list_.indexOfObject(touch);
    if (at < 0) return;
    list_.setKey(at, FreeKey(key, touch));
    ++changes;
}

void TTouchBook::SetEnabled(TTouch* touch, bool enabled)
{
    if (!touch || touch->enabled_ == enabled) return;
    touch->enabled_ = enabled;
    ++changes;
}

void TTouchBook::AddQty(TTouch* touch, int qty)
{
    // With 5 left and 3 given, an enabled touch goes to 8, while a disabled one forgets its 5 and
    // starts from 3.
    if (touch) touch->qty_ = touch->enabled_ ? touch->qty_ + qty : qty;
}

int TTouchBook::Consume(TTouch* touch, int qty)
{
    if (!touch || qty <= 0 || touch->qty_ <= 0) return 0;
    // Asked for 5 with 3 left, it takes 3. The touch stays enabled at zero, but Armed is then
    // false.
    const int taken = std::min(touch->qty_, qty);
    touch->qty_ -= taken;
    return taken;
}

int TTouchBook::TakeAll(TTouch* touch)
{
    if (!touch) return 0;
    const int had = touch->qty_;
    touch->qty_ = 0;
    return had;
}

void TTouchBook::Pair(TTouch* a, TTouch* b)
{
    if (a) a->partner_ = b;
    if (b) b->partner_ = a;
}

void TTouchBook::TakeOver(TTouch* touch, int32_t handle)
{
    if (touch) touch->handle_ = handle;
}

TTouch* TTouchBook::EnterOCOLeg(TWaitingOCOLeg& waiting, TTouch* leg)
{
    TTouch* first = waiting.Leg();
    if (!first) {
        waiting.Set(leg);
        return nullptr;
    }
    Pair(first, leg);
    SetEnabled(first, true);
    SetEnabled(leg, true);
    first->TouchKind = tkCustomOCO;
    if (leg) leg->TouchKind = tkCustomOCO;
    return waiting.Take();
}

bool TWaitingOCOLeg::At(Currency price) const { return leg_ && leg_->DPrice == price; }

// ---- What a window does to its touches --------------------------------------------------------

std::vector<TTouch*> TTouchBook::DisableSide(const TAccObj* acc, TBS side, std::optional<int32_t> handle)
{
    std::vector<TTouch*> off;
    // A null account would otherwise match touches that have no account.
    if (!acc) return off;
    Each([&](TTouch* t, qsizetype) {
        if (!t->enabled_ || !OfAccount(t, acc) || t->BS != side) return;
        if (handle && !OfWindow(t, *handle)) return;
        SetEnabled(t, false);
        off.push_back(t);
    });
    return off;
}

bool TTouchBook::AnyArmed(const TAccObj* acc, int32_t handle) const
{
    if (!acc) return false;
    bool found = false;
    Each([&](const TTouch* t, qsizetype) { found = found || (Armed(t) && Mine(t, acc, handle)); });
    return found;
}

int TTouchBook::DisableWindow(int32_t handle)
{
    int n = 0;
    Each([&](TTouch* t, qsizetype) {
        if (!t->enabled_ || !OfWindow(t, handle)) return;
        SetEnabled(t, false);
        ++n;
    });
    return n;
}

bool TTouchBook::DisableAt(TBS side, Currency price, int32_t handle)
{
    bool changed = false;
    const auto off = [&changed](TTouch* t) {
        if (!t || !t->enabled_) return;
        SetEnabled(t, false);
        changed = true;
    };
    Each([&](TTouch* t, qsizetype) {
        if (t->DPrice != price || t->BS != side || !OfWindow(t, handle)) return;
        off(t);
        // The partner goes off whatever its own side, price or window. If the walk meets it later,
        // off finds it disabled and skips it.
        off(t->OCOTouch());
    });
    return changed;
}

TTouchBook::TDrop TTouchBook::DropAt(TQuote* quote, TAccObj* acc, int32_t handle, TBS side, Currency from,
                                     Currency to, const QString& toText, const QString& openCode)
{
    TDrop drop;
    if (!quote || !acc) return drop;
    // Sources are emptied and disabled before the target is looked up, so a drop back on the same
    // price counts nothing twice. Sources of 3 and 4 give 7; a target armed with 2 ends at 9.
    Each([&](TTouch* t, qsizetype) {
        if (!Mine(t, acc, handle) || !t->enabled_ || t->DPrice != from || t->BS != side) return;
        drop.qty += TakeAll(t);
        SetEnabled(t, false);
    });
    // Enabled touches without quantity end here: they are disabled, but no target is made.
    if (drop.qty <= 0) return drop;
    drop.key = TTouch::KeyOfPriceText(acc->AccNo, side, toText);
    TTouch* t = Find(drop.key);
    if (t) {
        // Must run before SetEnabled below: AddQty checks the enabled state, and arming first
        // would add a disabled target's old quantity.
        AddQty(t, drop.qty);
    } else {
        auto made = std::make_unique<TTouch>(tkNormal, quote, acc, quote->RefPrice(), to, side, drop.qty, olROD,
                                             QStringLiteral("0"), QStringLiteral("0"));
        made->aCaption = quote->FullID();
        t = Add(drop.key, std::move(made));
    }
    TakeOver(t, handle);
    SetEnabled(t, true);
    t->OpenCode = openCode;
    t->OdrLmt = olROD;
    drop.touch = t;
    return drop;
}

bool TTouchBook::MoveOCOLegs(const TAccObj* acc, int32_t handle, TBS side, Currency from, Currency to, TDateTime at)
{
    // Collected first, so no key or price changes while the list is being walked.
    std::vector<TTouch*> moving;
    Each([&](TTouch* t, qsizetype) {
        if (Mine(t, acc, handle) && t->enabled_ && t->DPrice == from) moving.push_back(t);
    });
    bool repriced = false;
    for (TTouch* t : moving) {
        // Legs of the other side at this price keep their price but still get a new key.
        if (t->BS == side) {
            Reprice(t, to);
            repriced = true;
        }
        // Each leg keeps a key of its own, even two legs stamped alike.
        Rekey(t, TTouch::OCOKeyOf(t->key(), at));
    }
    return repriced;
}
