#pragma once
// The instruments waiting in the dispatch queue: a flat open-addressing set
// of pointers (linear probing, deletion by shifting back), so the producer's
// "waits already?" and the step's removal cost a few probes of one array,
// however many instruments wait. Main thread.
#include <cstddef>
#include <cstdint>
#include <vector>

class TWaitingSet {
public:
    // False when p is there already.
    bool Insert(const void* p)
    {
        if ((count_ + 1) * 2 > slots_.size()) Grow();
        size_t i = Home(p);
        while (slots_[i]) {
            if (slots_[i] == p) return false;
            i = (i + 1) & mask_;
        }
        slots_[i] = p;
        ++count_;
        return true;
    }
    bool Contains(const void* p) const
    {
        if (slots_.empty()) return false;
        for (size_t i = Home(p); slots_[i]; i = (i + 1) & mask_)
            if (slots_[i] == p) return true;
        return false;
    }
    void Remove(const void* p)
    {
        if (slots_.empty()) return;
        size_t i = Home(p);
        while (slots_[i] != p) {
            if (!slots_[i]) return;
            i = (i + 1) & mask_;
        }
        // Shift back the entries of the run behind the hole whose home lies
        // at or before it, so every entry stays reachable from its home.
        for (size_t j = (i + 1) & mask_; slots_[j]; j = (j + 1) & mask_) {
            const size_t home = Home(slots_[j]);
            if (((j - home) & mask_) >= ((j - i) & mask_)) {
                slots_[i] = slots_[j];
                i = j;
            }
        }
        slots_[i] = nullptr;
        --count_;
    }
    void Clear()
    {
        slots_.assign(slots_.size(), nullptr);
        count_ = 0;
    }
    size_t Count() const { return count_; }

private:
    size_t Home(const void* p) const
    {
        // Fibonacci hashing of the address without its alignment bits.
        return size_t((uint64_t(reinterpret_cast<uintptr_t>(p)) >> 4) * 0x9E3779B97F4A7C15ull >> shift_) & mask_;
    }
    void Grow()
    {
        std::vector<const void*> old;
        old.swap(slots_);
        const size_t size = old.empty() ? 64 : old.size() * 2;
        slots_.assign(size, nullptr);
        mask_ = size - 1;
        shift_ = 64;
        for (size_t s = size; s > 1; s >>= 1) --shift_;
        count_ = 0;
        for (const void* p : old)
            if (p) Insert(p);
    }

    std::vector<const void*> slots_;
    size_t mask_ = 0;
    unsigned shift_ = 64;
    size_t count_ = 0;
};
