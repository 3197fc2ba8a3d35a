/*
 * Lets registrations replace a slot's value for a time and keeps a process-wide list of slots. A
 * slot joins the list when built and leaves it when destroyed; a registration saves the slot's
 * value and holder id, writes its own, and puts the saved pair back at its end. The mutex guards
 * the list alone: the value is atomic, and the holder id changes on the main thread.
 */
#include "common/Registration.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/MainThreadCheck.h"

namespace {

// Slots are made on first use, on any thread, and some live in statics
// that end after this list would: it is never freed.
struct TSlotList {
    std::mutex m;
    std::vector<TSlotBase*> all;
};

TSlotList& Slots()
{
    static TSlotList* list = new TSlotList;
    return *list;
}

bool InArea(const TSlotBase* s, const char* area) { return !area || std::strcmp(s->Area(), area) == 0; }

std::uint64_t NextRegistrationId()
{
    // Counting starts at 1, so 0 stays free to mean that no registration holds the slot.
    static std::uint64_t last = 0;
    return ++last;
}

} // namespace

TSlotBase::TSlotBase(const char* area, const char* name, void* builtIn)
    : value_(builtIn),
      builtIn_(builtIn),
      area_(area),
      name_(name)
{
    TSlotList& l = Slots();
    std::lock_guard lock(l.m);
    l.all.push_back(this);
}

TSlotBase::~TSlotBase()
{
    TSlotList& l = Slots();
    std::lock_guard lock(l.m);
    l.all.erase(std::remove(l.all.begin(), l.all.end(), this), l.all.end());
}

void TSlotBase::Reset()
{
    QEL_ASSERT_MAIN_THREAD();
    filler_ = 0;
    value_.store(builtIn_, std::memory_order_release);
}

TRegistration::TRegistration(TSlotBase& slot, void* impl, TMode mode)
{
    QEL_ASSERT_MAIN_THREAD();
    // slot_ stays null, so Active() is false and the end of this object touches no slot.
    if (slot.Filled() && mode == Try) return;
    if (slot.Filled() && mode == Refuse)
        throw std::logic_error(std::string("a registration holds the slot ") + slot.Area() + '.' + slot.Name()
                               + " already");
    slot_ = &slot;
    // The id still identifies the registration after a move, which its address would not.
    id_ = NextRegistrationId();
    previous_ = slot.Raw();
    previousFiller_ = slot.filler_;
    slot.filler_ = id_;
    slot.value_.store(impl, std::memory_order_release);
}

TRegistration::TRegistration(TRegistration&& other) noexcept
    : slot_(other.slot_),
      id_(other.id_),
      previous_(other.previous_),
      previousFiller_(other.previousFiller_)
{
    other.slot_ = nullptr;
}

TRegistration& TRegistration::operator=(TRegistration&& other) noexcept
{
    if (this == &other) return *this;
    Reset();
    slot_ = other.slot_;
    id_ = other.id_;
    previous_ = other.previous_;
    previousFiller_ = other.previousFiller_;
    other.slot_ = nullptr;
    return *this;
}

void TRegistration::Reset()
{
    if (!slot_) return;
    QEL_ASSERT_MAIN_THREAD();
    // A slot reset since (DestroyQELObj) is no longer ours to give back.
    if (slot_->filler_ == id_) {
        // With built-in B, A registers as id 1 and W goes in front as id 2: W's end restores A and
        // 1, A's end restores B and 0.
        slot_->filler_ = previousFiller_;
        slot_->value_.store(previous_, std::memory_order_release);
    }
    slot_ = nullptr;
}

bool AllSlotsEmpty(const char* area) { return FilledSlots(area).isEmpty(); }

QStringList FilledSlots(const char* area)
{
    TSlotList& l = Slots();
    std::lock_guard lock(l.m);
    QStringList out;
    for (const TSlotBase* s : l.all)
        if (InArea(s, area) && !s->Empty())
            out.append(QString::fromLatin1(s->Area()) + QLatin1Char('.') + QString::fromLatin1(s->Name()));
    return out;
}

void ResetSlots(const char* area)
{
    TSlotList& l = Slots();
    std::lock_guard lock(l.m);
    // Reset() does not lock the list, so calling it under this lock cannot deadlock.
    for (TSlotBase* s : l.all)
        if (InArea(s, area)) s->Reset();
}
