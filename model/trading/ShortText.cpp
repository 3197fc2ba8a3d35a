#include "model/trading/ShortText.h"
#include "model/trading/ShortTextPool.h"
#include <atomic>
#include <cstdint>

namespace {

constexpr size_t kSlots = 2 * TShortText::kMaxShared; // a power of two, never filled past half
constexpr size_t kProbes = 32;

std::atomic<const QString*> g_slots[kSlots];
std::atomic<int> g_shared{0};
// The slots filled, in filling order (each at most once until freed): the
// freeing visits these, not the whole table, as every program state's end does.
static_assert(kSlots <= 65536);
std::atomic<uint16_t> g_filled[kSlots];
std::atomic<int> g_filledCount{0};
// Fields that hold a shared copy: the copies may be freed only at none.
std::atomic<int64_t> g_holders{0};
// Bumped when the copies are freed: a thread's recent texts of an earlier
// generation name freed copies.
std::atomic<uint32_t> g_generation{0};

size_t HashOf(const QString& text)
{
    uint64_t h = 0xcbf29ce484222325ULL;
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    for (qsizetype i = 0; i < text.size(); ++i) h = (h ^ p[i]) * 0x100000001b3ULL;
    return size_t(h ^ (h >> 31));
}

// The shared copy of the text, made when missing; nullptr once the table
// has no room. Slots are only ever filled, never emptied (but all at once by
// ReleaseSharedTexts), so a copy found stays.
const QString* SharedCopy(const QString& text)
{
    const size_t h = HashOf(text);
    for (size_t i = 0; i < kProbes; ++i) {
        const size_t at = (h + i) & (kSlots - 1);
        std::atomic<const QString*>& slot = g_slots[at];
        const QString* p = slot.load(std::memory_order_acquire);
        if (!p) {
            if (g_shared.load(std::memory_order_relaxed) >= TShortText::kMaxShared) return nullptr;
            // A copy of its own, whatever the text's storage (raw data included).
            auto* mine = new QString(text.constData(), text.size());
            if (slot.compare_exchange_strong(p, mine, std::memory_order_acq_rel)) {
                g_filled[size_t(g_filledCount.fetch_add(1, std::memory_order_relaxed))].store(
                    uint16_t(at), std::memory_order_relaxed);
                g_shared.fetch_add(1, std::memory_order_relaxed);
                return mine;
            }
            delete mine; // another thread filled the slot: p is its text
        }
        if (p->size() == text.size() && *p == text) return p;
    }
    return nullptr;
}

// The texts given lately on this thread with their shared copies. A text is
// known again by its storage: the entry holds the text, so that storage
// stays alive and unchanged while the entry does.
struct TRecent {
    QString text;
    const QString* shared = nullptr;
    uint32_t generation = 0;
};

TRecent* RecentTexts()
{
    thread_local TRecent recent[64];
    return recent;
}

const QString* RecentShared(const QString& text)
{
    TRecent* recent = RecentTexts();
    const auto* data = text.constData();
    const size_t at = (reinterpret_cast<uintptr_t>(data) >> 4) & 63;
    TRecent& r = recent[at];
    const uint32_t generation = g_generation.load(std::memory_order_acquire);
    // Only text with storage of its own: raw data may change under its pointer.
    const bool owned = text.data_ptr().isMutable();
    if (owned && r.shared && r.generation == generation && r.text.constData() == data && r.text.size() == text.size())
        return r.shared;
    const QString* shared = SharedCopy(text);
    if (owned && shared) {
        r.text = text;
        r.shared = shared;
        r.generation = generation;
    }
    return shared;
}

} // namespace

void TShortText::Assign(const QString& text)
{
    const uintptr_t old = v_;
    if (text.isNull()) {
        v_ = 0;
    } else if (const QString* shared = RecentShared(text)) {
        v_ = reinterpret_cast<uintptr_t>(shared);
    } else {
        v_ = reinterpret_cast<uintptr_t>(new QString(text)) | 1;
    }
    const bool wasShared = old && !(old & 1);
    const bool isShared = v_ && !(v_ & 1);
    if (wasShared != isShared) g_holders.fetch_add(isShared ? 1 : -1, std::memory_order_relaxed);
    if (old & 1) delete reinterpret_cast<QString*>(old & ~uintptr_t(1));
}

void TShortText::Release()
{
    if (v_ & 1) delete reinterpret_cast<QString*>(v_ & ~uintptr_t(1));
    else if (v_) g_holders.fetch_sub(1, std::memory_order_relaxed);
    v_ = 0;
}

const QString& TShortText::Null()
{
    static const QString null;
    return null;
}

int TShortText::SharedCount() { return g_shared.load(std::memory_order_relaxed); }

bool ReleaseSharedTexts()
{
    if (g_holders.load(std::memory_order_acquire) != 0) return false;
    g_generation.fetch_add(1, std::memory_order_acq_rel);
    TRecent* recent = RecentTexts();
    for (size_t i = 0; i < 64; ++i) recent[i] = TRecent();
    const int filled = g_filledCount.load(std::memory_order_acquire);
    for (int i = 0; i < filled; ++i)
        delete g_slots[g_filled[i].load(std::memory_order_relaxed)].exchange(nullptr, std::memory_order_acq_rel);
    g_filledCount.store(0, std::memory_order_relaxed);
    g_shared.store(0, std::memory_order_relaxed);
    return true;
}
