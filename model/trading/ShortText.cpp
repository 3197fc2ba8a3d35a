#include "model/trading/ShortText.h"
#include "model/trading/ShortTextPool.h"
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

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
// Counted per thread, so a field's assignment takes no locked add; the
// freeing sums the threads' counts (a field may be let go on another
// thread than the one that set it: only the sum means anything).
struct THolderCount {
    std::atomic<int64_t> n{0};
};
std::mutex g_countsMutex;
std::vector<THolderCount*> g_counts;
// Of threads gone, and of fields let go while their thread ends.
std::atomic<int64_t> g_leftHolders{0};

thread_local THolderCount* t_holders = nullptr;
thread_local bool t_ended = false;

struct TThreadHolders {
    THolderCount* count = new THolderCount;
    TThreadHolders()
    {
        std::lock_guard<std::mutex> lock(g_countsMutex);
        g_counts.push_back(count);
    }
    ~TThreadHolders()
    {
        std::lock_guard<std::mutex> lock(g_countsMutex);
        g_leftHolders.fetch_add(count->n.load(std::memory_order_relaxed), std::memory_order_relaxed);
        g_counts.erase(std::find(g_counts.begin(), g_counts.end(), count));
        delete count;
        t_holders = nullptr;
        t_ended = true;
    }
};

[[gnu::noinline]] void CountHoldersSlow(int64_t d)
{
    if (t_ended) {
        g_leftHolders.fetch_add(d, std::memory_order_relaxed);
        return;
    }
    thread_local TThreadHolders mine;
    t_holders = mine.count;
    t_holders->n.store(t_holders->n.load(std::memory_order_relaxed) + d, std::memory_order_relaxed);
}

inline void CountHolders(int64_t d)
{
    if (THolderCount* c = t_holders) c->n.store(c->n.load(std::memory_order_relaxed) + d, std::memory_order_relaxed);
    else CountHoldersSlow(d);
}

int64_t Holders()
{
    std::lock_guard<std::mutex> lock(g_countsMutex);
    int64_t n = g_leftHolders.load(std::memory_order_relaxed);
    for (const THolderCount* c : g_counts) n += c->n.load(std::memory_order_relaxed);
    return n;
}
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
// stays alive and unchanged while the entry does. Two entries a set, so two
// texts given in turn (an order's code and source) never push each other out.
struct TRecent {
    QString text;
    const QString* shared = nullptr;
    uint32_t generation = 0;
};
constexpr size_t kRecentSets = 32;
struct TRecentSet {
    TRecent way[2];
};

TRecentSet* RecentTexts()
{
    thread_local TRecentSet recent[kRecentSets];
    return recent;
}

const QString* RecentShared(const QString& text)
{
    const auto* data = text.constData();
    const uint64_t bits = uint64_t(reinterpret_cast<uintptr_t>(data) >> 4) * 0x9e3779b97f4a7c15ULL;
    TRecentSet& set = RecentTexts()[bits >> 59];
    static_assert(kRecentSets == 32);
    const uint32_t generation = g_generation.load(std::memory_order_acquire);
    // Only text with storage of its own: raw data may change under its pointer.
    const bool owned = text.data_ptr().isMutable();
    if (owned) {
        for (const TRecent& r : set.way)
            if (r.shared && r.generation == generation && r.text.constData() == data && r.text.size() == text.size())
                return r.shared;
    }
    const QString* shared = SharedCopy(text);
    if (owned && shared) {
        // The newer entry first; the older one gives way.
        std::swap(set.way[0], set.way[1]);
        TRecent& r = set.way[0];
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
    if (wasShared != isShared) CountHolders(isShared ? 1 : -1);
    if (old & 1) delete reinterpret_cast<QString*>(old & ~uintptr_t(1));
}

void TShortText::Release()
{
    if (v_ & 1) delete reinterpret_cast<QString*>(v_ & ~uintptr_t(1));
    else if (v_) CountHolders(-1);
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
    if (Holders() != 0) return false;
    g_generation.fetch_add(1, std::memory_order_acq_rel);
    TRecentSet* recent = RecentTexts();
    for (size_t i = 0; i < kRecentSets; ++i) recent[i] = TRecentSet();
    const int filled = g_filledCount.load(std::memory_order_acquire);
    for (int i = 0; i < filled; ++i)
        delete g_slots[g_filled[i].load(std::memory_order_relaxed)].exchange(nullptr, std::memory_order_acq_rel);
    g_filledCount.store(0, std::memory_order_relaxed);
    g_shared.store(0, std::memory_order_relaxed);
    return true;
}
