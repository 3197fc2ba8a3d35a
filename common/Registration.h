#pragma once
// How one area offers a service to a lower one. The lower area declares a
// TSlot in its *Services.h (common keeps its own in Sinks.h and
// SecretStore.h); the area that offers the service keeps a TRegistration
// for as long as it does, and the slot goes back to what it held when the
// registration ends. Tests register their doubles the same way.
//
// A slot takes one filler: a second TRegistration on a filled slot throws
// std::logic_error, as two areas that both think they serve it are a fault
// of the program, not of its input. TryRegister leaves a filled slot alone
// (code that lets what a test registered first stay); InFrontOf stands in
// front of the filler for a wrapper that passes on to it.
//
// Registration and its end run on the main thread. Reading is one atomic
// load, so workers and hot paths read slots freely.
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <type_traits>

class TRegistration;

class TSlotBase {
public:
    // area and name are string literals ("gateway", "Session").
    TSlotBase(const char* area, const char* name, void* builtIn);
    ~TSlotBase();
    TSlotBase(const TSlotBase&) = delete;
    TSlotBase& operator=(const TSlotBase&) = delete;

    const char* Area() const { return area_; }
    const char* Name() const { return name_; }
    // A registration holds the slot.
    bool Filled() const { return filler_ != 0; }
    // No registration and the built-in value.
    bool Empty() const { return !Filled() && value_.load(std::memory_order_acquire) == builtIn_; }
    // Back to the built-in value. A registration still holding the slot is
    // let go: its end then leaves the slot alone.
    void Reset();

protected:
    void* Raw() const noexcept { return value_.load(std::memory_order_acquire); }
    void* RawBuiltIn() const noexcept { return builtIn_; }

private:
    friend class TRegistration;
    std::atomic<void*> value_;
    void* const builtIn_;
    std::uint64_t filler_ = 0; // the holding registration's id; main thread
    const char* const area_;
    const char* const name_;
};

// One service an area asks of those above it: nullptr (or the built-in
// default) until a registration fills it.
template <class I>
class TSlot : public TSlotBase {
public:
    TSlot(const char* area, const char* name, I* builtIn = nullptr) : TSlotBase(area, name, builtIn) {}
    I* Get() const noexcept { return static_cast<I*>(Raw()); }
    I* BuiltIn() const noexcept { return static_cast<I*>(RawBuiltIn()); }
};

// Fills a slot for its lifetime. Movable, not copyable; an empty one (made
// by default, moved from, or a TryRegister that found the slot filled)
// holds nothing.
class TRegistration {
public:
    TRegistration() = default;
    // Throws std::logic_error when a registration holds the slot already.
    template <class I>
    TRegistration(TSlot<I>& slot, std::type_identity_t<I>* impl) : TRegistration(slot, static_cast<void*>(impl), Refuse)
    {
    }
    // An empty registration when a registration holds the slot already.
    template <class I>
    static TRegistration TryRegister(TSlot<I>& slot, std::type_identity_t<I>* impl)
    {
        return TRegistration(slot, static_cast<void*>(impl), Try);
    }
    // Stands in front of whoever holds the slot (the wrapper keeps its own
    // pointer to that one) and hands the slot back to it at its end, so it
    // must end first.
    template <class I>
    static TRegistration InFrontOf(TSlot<I>& slot, std::type_identity_t<I>* impl)
    {
        return TRegistration(slot, static_cast<void*>(impl), Front);
    }

    TRegistration(TRegistration&& other) noexcept;
    TRegistration& operator=(TRegistration&& other) noexcept;
    TRegistration(const TRegistration&) = delete;
    TRegistration& operator=(const TRegistration&) = delete;
    ~TRegistration() { Reset(); }

    // Ends the registration now: the slot holds what it held before.
    void Reset();
    // Holds a slot.
    bool Active() const { return slot_ != nullptr; }

private:
    enum TMode { Refuse, Try, Front };
    TRegistration(TSlotBase& slot, void* impl, TMode mode);

    TSlotBase* slot_ = nullptr;
    std::uint64_t id_ = 0;
    void* previous_ = nullptr;
    std::uint64_t previousFiller_ = 0;
};

// Every slot made so far of the area ("model", "gateway", "shell",
// "common"; every area for nullptr) is empty, or holds its built-in default.
bool AllSlotsEmpty(const char* area = nullptr);
// "area.Name" of each slot that is not, for the message of a failed check.
QStringList FilledSlots(const char* area = nullptr);
// Resets every slot made so far of the area.
void ResetSlots(const char* area);
