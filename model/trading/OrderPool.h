#pragma once
// Blocks of orders, never handed back: a day's orders stay until the
// program ends, and a replay's dropped ones are made again. Each thread
// keeps its own free list; the blocks stay reachable from here. Off under
// the address sanitizer, which must see every order as a block of its own.
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace orderpool {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kPooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kPooled = false;
#else
inline constexpr bool kPooled = true;
#endif
#else
inline constexpr bool kPooled = true;
#endif

// Kept apart from the template: one list of blocks for every order size.
void KeepBlock(std::unique_ptr<char[]> block);

template <typename T>
class TPool {
public:
    static constexpr std::size_t kSize = sizeof(T); // a multiple of its alignment
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

    // For T's operator new and delete: a derived type's size goes to the heap.
    static void* New(std::size_t size)
    {
        if (!kPooled || size != kSize) return ::operator new(size);
        return Take();
    }
    static void Delete(void* p, std::size_t size) noexcept
    {
        if (!p) return;
        if (!kPooled || size != kSize) ::operator delete(p);
        else Give(p);
    }

private:
    struct Free {
        Free* Next;
    };
    static constexpr std::size_t kPerBlock = 256;

    static void* Take()
    {
        Free*& head = Head();
        if (!head) Grow(head);
        Free* f = head;
        head = f->Next;
        // The next block was freed long ago: fetched, every line of it, while
        // this order is built.
        if (head)
            for (std::size_t at = 0; at < kSize; at += 64) __builtin_prefetch(reinterpret_cast<char*>(head) + at, 1);
        return f;
    }
    static void Give(void* p) noexcept
    {
        Free*& head = Head();
        head = new (p) Free{head};
    }
    static Free*& Head()
    {
        thread_local Free* head = nullptr;
        return head;
    }
    static void Grow(Free*& head)
    {
        std::unique_ptr<char[]> block(new char[kSize * kPerBlock]);
        for (std::size_t i = kPerBlock; i-- > 0;) head = new (block.get() + i * kSize) Free{head};
        KeepBlock(std::move(block));
    }
};

} // namespace orderpool
