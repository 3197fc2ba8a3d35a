#pragma once
// The order list's index from order to storage position: a flat
// open-addressing table (linear probing, deletion by shifting back), so a
// push finds its row with a probe or two of one array, however long the
// list. Main thread.
#include <cstddef>
#include <cstdint>
#include <vector>

class TXOdrsPlaces {
public:
    // -1 when p has no place.
    int64_t Find(const void* p) const
    {
        if (slots_.empty()) return -1;
        for (size_t i = Home(p); slots_[i].Key; i = (i + 1) & mask_)
            if (slots_[i].Key == p) return slots_[i].Place;
        return -1;
    }
    // Asks the memory for the line where p's search starts.
    void Prefetch(const void* p) const
    {
        if (!slots_.empty()) __builtin_prefetch(&slots_[Home(p)]);
    }
    // Sets p's place, adding p when it has none.
    void Set(const void* p, int64_t place)
    {
        if ((count_ + 1) * 2 > slots_.size()) Grow(slots_.empty() ? 64 : slots_.size() * 2);
        size_t i = Home(p);
        while (slots_[i].Key) {
            if (slots_[i].Key == p) {
                slots_[i].Place = place;
                return;
            }
            i = (i + 1) & mask_;
        }
        slots_[i] = {p, place};
        ++count_;
    }
    void Remove(const void* p)
    {
        if (slots_.empty()) return;
        size_t i = Home(p);
        while (slots_[i].Key != p) {
            if (!slots_[i].Key) return;
            i = (i + 1) & mask_;
        }
        // Shift back the entries of the run behind the hole whose home lies
        // at or before it, so every entry stays reachable from its home.
        for (size_t j = (i + 1) & mask_; slots_[j].Key; j = (j + 1) & mask_) {
            const size_t home = Home(slots_[j].Key);
            if (((j - home) & mask_) >= ((j - i) & mask_)) {
                slots_[i] = slots_[j];
                i = j;
            }
        }
        slots_[i] = {};
        --count_;
    }
    // Empty, with room for n entries without growing.
    void Clear(size_t n = 0)
    {
        size_t size = 64;
        while (size < n * 2) size *= 2;
        if (size == slots_.size()) {
            if (count_) slots_.assign(size, {});
        } else {
            Grow(size, false);
        }
        count_ = 0;
    }

private:
    struct TSlot {
        const void* Key = nullptr;
        int64_t Place = 0;
    };
    size_t Home(const void* p) const
    {
        // Fibonacci hashing of the address without its alignment bits.
        return size_t((uint64_t(reinterpret_cast<uintptr_t>(p)) >> 4) * 0x9E3779B97F4A7C15ull >> shift_) & mask_;
    }
    void Grow(size_t size, bool keep = true)
    {
        std::vector<TSlot> old;
        old.swap(slots_);
        slots_.assign(size, {});
        mask_ = size - 1;
        shift_ = 64;
        for (size_t s = size; s > 1; s >>= 1) --shift_;
        count_ = 0;
        if (keep)
            for (const TSlot& s : old)
                if (s.Key) Set(s.Key, s.Place);
    }

    std::vector<TSlot> slots_;
    size_t mask_ = 0;
    unsigned shift_ = 64;
    size_t count_ = 0;
};
