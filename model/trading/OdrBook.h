#pragma once
// The storage every order book shares: key texts with the order each names,
// in arrival order or sorted by key. Sorted books keep their entries in short
// sorted runs: a key past the last one is appended without a search, a key
// that follows the last of its stream goes after it without a search, any
// other goes into its run after one search, and keys that come falling go
// into a run kept backwards, so each is added at its end; reading by
// position walks the runs. Books that refuse or ignore equal keys find a key through one hash,
// or, for the many small books of accounts and positions, by search.
// Keys are compared code unit by code unit; a case-blind book folds ASCII
// letters as it compares and hands only keys with other characters to the
// full case folding. Which books hold an order is marked on the order itself
// (TBookMarks), so asking a book for an order needs no map of its own.
// Books only point at their orders. Main thread only.
#include <QHash>
#include <QList>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>
#include "common/KeyedList.h" // Duplicates

// The books that hold an order, by book number; room for a few, and the books
// count whatever does not fit themselves.
struct TBookMarks {
    uint32_t Books[4] = {};
};

namespace odrbook_detail {

using keyedlist_detail::CompareExact;
using keyedlist_detail::CompareFolded;

// The text a case-blind key is hashed by; shares the key when nothing folds.
inline QString FoldedKey(const QString& key)
{
    const QChar* p = key.constData();
    const qsizetype n = key.size();
    qsizetype i = 0;
    for (; i < n; ++i) {
        const char16_t c = p[i].unicode();
        if (c >= 0x80) return key.toCaseFolded();
        if (c >= 'A' && c <= 'Z') break;
    }
    if (i == n) return key;
    QString out = key;
    QChar* q = out.data();
    for (; i < n; ++i) {
        const char16_t c = q[i].unicode();
        if (c >= 0x80) return key.toCaseFolded();
        if (c >= 'A' && c <= 'Z') q[i] = QChar(char16_t(c + 32));
    }
    return out;
}

// The top bit of a key's hash marks a case-blind book's key.
constexpr size_t kFoldedBit = size_t(1) << (sizeof(size_t) * 8 - 1);

// One step of HashUnits: w's letters folded when asked, then mixed into h.
[[gnu::always_inline]] inline uint64_t HashStep(uint64_t h, uint64_t w, bool fold)
{
    if (fold) {
        const uint64_t fromA = w + 0x003f003f003f003fULL;     // lane bit 7 set from 'A' on
        const uint64_t pastZ = w + 0x0025002500250025ULL;     // ... and from '[' on
        w += ((fromA & ~pastZ) & 0x0080008000800080ULL) >> 2; // + 0x20 to each upper-case letter
    }
    h = (h ^ w) * 0x9e3779b97f4a7c15ULL;
    return h ^ (h >> 32);
}

// Four code units a step. A folding hash is only kept for ASCII (below
// 0x80), so each 16-bit lane's letter test cannot carry into the next lane:
// high collects the units' bits for the caller to check.
inline size_t HashUnits(const char16_t* p, qsizetype n, bool fold, uint64_t& high)
{
    uint64_t h = 0xcbf29ce484222325ULL ^ uint64_t(n);
    uint64_t bits = 0;
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        uint64_t w;
        std::memcpy(&w, p + i, sizeof w);
        bits |= w;
        h = HashStep(h, w, fold);
    }
    if (i < n) {
        // The last four units, some of them hashed already, when there are
        // four: one read, no copy of a length known only here.
        uint64_t w = 0;
        if (n >= 4) std::memcpy(&w, p + n - 4, sizeof w);
        else
            for (qsizetype k = 0; k < n; ++k) w |= uint64_t(p[k]) << (16 * k);
        bits |= w;
        h = HashStep(h, w, fold);
    }
    high = bits;
    h *= 0x9e3779b97f4a7c15ULL;
    return size_t(h ^ (h >> 29));
}

// Hash of a key under a book's case rule. A case-blind key folds its ASCII
// letters as it goes; only a key with other characters is folded in full
// (the same folding the compare uses) and hashed again.
inline size_t HashKey(const QString& key, bool caseSensitive)
{
    const char16_t* p = reinterpret_cast<const char16_t*>(key.constData());
    const qsizetype n = key.size();
    uint64_t high = 0;
    if (caseSensitive) return HashUnits(p, n, false, high) & ~kFoldedBit;
    const size_t h = HashUnits(p, n, true, high);
    if ((high & 0xff80ff80ff80ff80ULL) == 0) return h | kFoldedBit;
    const QString folded = key.toCaseFolded();
    return HashUnits(reinterpret_cast<const char16_t*>(folded.constData()), folded.size(), false, high) | kFoldedBit;
}

// A key as the hash of a book with unique keys holds it: the text, shared
// with the book's entry, and its hash, taken once.
struct THashedKey {
    QString text;
    size_t hash;
};

inline bool operator==(const THashedKey& a, const THashedKey& b)
{
    if (a.hash != b.hash) return false;
    return (a.hash & kFoldedBit) ? CompareFolded(a.text, b.text) == 0 : CompareExact(a.text, b.text) == 0;
}

inline size_t qHash(const THashedKey& k, size_t seed) { return k.hash ^ seed; }

uint32_t NewBookNumber();

} // namespace odrbook_detail

template <typename T>
class TOdrBook {
public:
    enum class Order { Arrival, Sorted, SortedNewFirst };
    struct Entry {
        QString key;
        T* obj;
    };

    // hashKeys: a sorted book without equal keys finds a key through a hash
    // (else by search, and it keeps no hash).
    TOdrBook(Order order, Duplicates dup, bool caseSensitive, bool track, bool hashKeys = true)
        : order_(order),
          dup_(dup),
          cs_(caseSensitive),
          track_(track),
          hashed_(hashKeys && order != Order::Arrival && dup != Duplicates::Accept),
          number_(track ? odrbook_detail::NewBookNumber() : 0)
    {
    }
    TOdrBook(const TOdrBook&) = delete;
    TOdrBook& operator=(const TOdrBook&) = delete;

    bool Sorted() const { return order_ != Order::Arrival; }
    qsizetype Count() const { return Sorted() ? count_ : arrival_.size(); }
    // The runs a sorted book keeps its entries in (its tests and benches
    // check that they stay long).
    size_t RunCount() const { return runs_.size(); }
    const Entry& At(qsizetype i) const
    {
        if (!Sorted()) return arrival_.at(i);
        const auto [c, off] = locate(i);
        return runs_[size_t(c)].at(size_t(off));
    }

    int Compare(const QString& a, const QString& b) const
    {
        return cs_ ? odrbook_detail::CompareExact(a, b) : odrbook_detail::CompareFolded(a, b);
    }

    // Files the entry; false for an equal key the book refuses or ignores
    // (nothing is filed then).
    bool Add(const QString& key, T* obj)
    {
        if (dup_ != Duplicates::Accept) {
            if (hashed_) {
                T*& slot = unique_[hashKey(key)];
                if (slot) return false;
                slot = obj;
            } else if (!Sorted() && FindArrival(key)) {
                return false;
            }
        }
        if (!Sorted()) arrival_.append(Entry{key, obj});
        else if (!insertSorted(key, obj)) return false;
        mark(obj);
        return true;
    }

    // The first entry under the key, nullptr when none.
    T* Find(const QString& key) const
    {
        if (!Sorted()) return FindArrival(key);
        if (hashed_) return unique_.value(lookupKey(key), nullptr);
        if (runs_.empty()) return nullptr;
        const size_t c = runFor(key, false);
        if (c == runs_.size()) return nullptr;
        const Run& run = runs_[c];
        const size_t at = boundIn(run, key, false);
        return at < run.size() && Compare(run.at(at).key, key) == 0 ? run.at(at).obj : nullptr;
    }

    bool Contains(const T* obj) const
    {
        if (!obj) return false;
        if (track_) return marks(obj) > 0;
        for (qsizetype i = 0; i < Count(); ++i)
            if (At(i).obj == obj) return true;
        return false;
    }

    qsizetype IndexOf(const T* obj) const
    {
        if (track_ && marks(obj) == 0) return -1;
        qsizetype i = 0;
        if (!Sorted()) {
            for (const Entry& e : arrival_) {
                if (e.obj == obj) return i;
                ++i;
            }
            return -1;
        }
        for (const Run& run : runs_)
            for (size_t k = 0; k < run.size(); ++k, ++i)
                if (run.at(k).obj == obj) return i;
        return -1;
    }

    // Removes entry i and gives it back.
    Entry TakeAt(qsizetype i)
    {
        Entry e;
        if (!Sorted() && i < arrival_.size() / 2) {
            // Near the front (a sent book's replies come about in order): the
            // entries before it move up one, not the many after it down one.
            e = std::move(arrival_[i]);
            std::move_backward(arrival_.begin(), arrival_.begin() + i, arrival_.begin() + i + 1);
            arrival_.removeFirst();
        } else if (!Sorted()) {
            e = arrival_.takeAt(i);
        } else {
            const auto [c, off] = locate(i);
            Run& run = runs_[size_t(c)];
            const size_t at = run.reversed ? run.size() - 1 - size_t(off) : size_t(off);
            e = std::move(run.e[at]);
            run.e.erase(run.e.begin() + qsizetype(at));
            if (run.e.empty()) runs_.erase(runs_.begin() + c);
            --count_;
            startsDirty_ = true;
            if (hashed_) unique_.remove(lookupKey(e.key));
        }
        unmark(e.obj);
        return e;
    }

    template <typename Test>
    const Entry* FirstWhere(Test test) const
    {
        if (!Sorted()) {
            for (const Entry& e : arrival_)
                if (test(e)) return &e;
            return nullptr;
        }
        for (const Run& run : runs_)
            for (size_t k = 0; k < run.size(); ++k)
                if (test(run.at(k))) return &run.at(k);
        return nullptr;
    }

private:
    static constexpr size_t kRun = 256;
    // Equals at the end of a run of a newest-first book that are this many
    // become a run of their own, kept newest last.
    static constexpr size_t kBurst = 16;
    static constexpr size_t kHints = 4;

    struct Hint {
        size_t run = size_t(-1);
        size_t pos = 0;
    };

    // Entries in key order. A run of one key in a newest-first book may keep
    // them newest last (reversed): a burst of orders of one second then adds
    // each at the end of its storage instead of before all its equals.
    struct Run {
        std::vector<Entry> e;
        bool reversed = false;
        size_t size() const { return e.size(); }
        const Entry& at(size_t i) const { return reversed ? e[e.size() - 1 - i] : e[i]; }
        const Entry& last() const { return reversed ? e.front() : e.back(); }
    };

    odrbook_detail::THashedKey hashKey(const QString& key) const
    {
        return odrbook_detail::THashedKey{key, odrbook_detail::HashKey(key, cs_)};
    }
    // For a look-up only: the text is viewed, not shared, so no count is
    // taken and dropped on it.
    odrbook_detail::THashedKey lookupKey(const QString& key) const
    {
        return odrbook_detail::THashedKey{QString::fromRawData(key.constData(), key.size()),
                                          odrbook_detail::HashKey(key, cs_)};
    }

    T* FindArrival(const QString& key) const
    {
        for (const Entry& e : arrival_)
            if (Compare(e.key, key) == 0) return e.obj;
        return nullptr;
    }

    // The first run whose last key is not below the key (after: above it).
    size_t runFor(const QString& key, bool after) const
    {
        auto it = std::partition_point(runs_.begin(), runs_.end(), [&](const Run& run) {
            const int c = Compare(run.last().key, key);
            return after ? c <= 0 : c < 0;
        });
        return size_t(it - runs_.begin());
    }

    // The first place in the run whose key is not below the key (after: above it).
    size_t boundIn(const Run& run, const QString& key, bool after) const
    {
        size_t lo = 0, hi = run.size();
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            const int c = Compare(run.at(mid).key, key);
            if (after ? c <= 0 : c < 0) lo = mid + 1;
            else hi = mid;
        }
        return lo;
    }

    bool filed()
    {
        ++count_;
        startsDirty_ = true;
        return true;
    }

    // False for an equal key in a book without equal keys and without hash
    // (nothing is filed then).
    bool insertSorted(const QString& key, T* obj)
    {
        // An accepted duplicate goes after its equals, or before them in a
        // book that shows the newest first. A book that refuses equal keys
        // looks for its equal where one would be: at the first key not below.
        const bool refuse = dup_ != Duplicates::Accept && !hashed_;
        const bool after = order_ == Order::Sorted && !refuse;
        if (runs_.empty()) {
            runs_.emplace_back();
            runs_.back().e.push_back(Entry{key, obj});
            return filed();
        }
        const int c = Compare(key, runs_.back().last().key);
        if (c == 0 && refuse) return false;
        if (c > 0 || (c == 0 && after)) {
            appendLast(key, obj);
            return filed();
        }
        if (insertByHint(key, obj, after)) return filed();
        size_t r = runFor(key, after);
        if (r == runs_.size()) r = runs_.size() - 1;
        Run& run = runs_[r];
        const size_t pos = boundIn(run, key, after);
        if (refuse && pos < run.size() && Compare(run.at(pos).key, key) == 0) return false;
        if (order_ == Order::Sorted && (pos == 0 || run.reversed)) {
            insertFalling(r, pos, key, obj);
            return filed();
        }
        if (run.reversed) {
            // Only newest-first books have these; the key goes at the run's start.
            if (Compare(key, run.last().key) == 0) {
                if (run.size() < kRun) {
                    run.e.push_back(Entry{key, obj});
                } else {
                    Run fresh;
                    fresh.reversed = true;
                    fresh.e.reserve(kRun);
                    fresh.e.push_back(Entry{key, obj});
                    runs_.insert(runs_.begin() + qsizetype(r), std::move(fresh));
                }
            } else if (r > 0 && !runs_[r - 1].reversed && runs_[r - 1].size() < 2 * kRun) {
                runs_[r - 1].e.push_back(Entry{key, obj}); // the same place: the end of the run before
            } else {
                Run fresh;
                fresh.e.push_back(Entry{key, obj});
                runs_.insert(runs_.begin() + qsizetype(r), std::move(fresh));
            }
            return filed();
        }
        if (order_ == Order::SortedNewFirst && run.size() - pos >= kBurst && Compare(run.last().key, key) == 0) {
            // Its equals fill the rest of the run: they leave it for a run of
            // their own, newest last, and the key joins them at the end.
            Run burst;
            burst.reversed = true;
            burst.e.assign(std::make_move_iterator(run.e.rbegin()),
                           std::make_move_iterator(run.e.rbegin() + qsizetype(run.size() - pos)));
            run.e.erase(run.e.begin() + qsizetype(pos), run.e.end());
            burst.e.push_back(Entry{key, obj});
            if (run.e.empty()) runs_[r] = std::move(burst);
            else runs_.insert(runs_.begin() + qsizetype(r) + 1, std::move(burst));
            return filed();
        }
        insertInRun(r, pos, key, obj);
        return filed();
    }

    // Files the entry at a place of a run in order; notes the place after
    // it as a hint for the next key.
    void insertInRun(size_t r, size_t pos, const QString& key, T* obj)
    {
        Run& run = runs_[r];
        run.e.insert(run.e.begin() + qsizetype(pos), Entry{key, obj});
        ++pos;
        if (run.size() >= 2 * kRun) {
            std::vector<Entry> tail(std::make_move_iterator(run.e.begin() + kRun),
                                    std::make_move_iterator(run.e.end()));
            run.e.erase(run.e.begin() + kRun, run.e.end());
            run.e.shrink_to_fit(); // a split run would keep room it never uses
            Run second;
            second.e = std::move(tail);
            runs_.insert(runs_.begin() + qsizetype(r) + 1, std::move(second));
            if (pos > kRun) {
                ++r;
                pos -= kRun;
            }
        }
        hints_[nextHint_] = Hint{r, pos};
        lastHint_ = nextHint_;
        nextHint_ = (nextHint_ + 1) % kHints;
    }

    // Keys that come falling (a journal applied from its end) each go just
    // before the one filed last: a run kept last key first takes them at the
    // end of its storage instead of moving all its entries each time.
    void insertFalling(size_t r, size_t pos, const QString& key, T* obj)
    {
        Run& run = runs_[r];
        if (!run.reversed && r > 0) {
            // Between two runs: the same place is the end of the run before.
            // A rising stream whose keys go there fills that run (split as
            // any run), not one new run a key. A run kept last key first that
            // a key follows is put back in order first, once.
            Run& before = runs_[r - 1];
            if (before.reversed) {
                std::reverse(before.e.begin(), before.e.end());
                before.reversed = false;
            }
            insertInRun(r - 1, before.size(), key, obj);
            return;
        }
        if (!run.reversed) { // the key goes before the whole book
            Run fresh;
            fresh.reversed = true;
            fresh.e.push_back(Entry{key, obj});
            runs_.insert(runs_.begin() + qsizetype(r), std::move(fresh));
            return;
        }
        run.e.insert(run.e.end() - qsizetype(pos), Entry{key, obj});
        if (run.size() < 2 * kRun) return;
        // Full: back in order, split as any run.
        std::reverse(run.e.begin(), run.e.end());
        run.reversed = false;
        std::vector<Entry> tail(std::make_move_iterator(run.e.begin() + kRun), std::make_move_iterator(run.e.end()));
        run.e.erase(run.e.begin() + kRun, run.e.end());
        run.e.shrink_to_fit();
        Run second;
        second.e = std::move(tail);
        runs_.insert(runs_.begin() + qsizetype(r) + 1, std::move(second));
    }

    // Keys often come in a few interleaved rising streams (the numbers of a
    // few branches or sessions): each goes just after the last key of its
    // stream. A hinted place is taken only when the keys around it show it is
    // the key's place (strictly before the next key, so a burst of equals
    // stays with its own handling); a stale hint just fails the test.
    bool insertByHint(const QString& key, T* obj, bool after)
    {
        for (size_t k = 0; k < kHints; ++k) {
            const size_t i = (lastHint_ + kHints - k) % kHints;
            const Hint h = hints_[i];
            if (h.run >= runs_.size()) continue;
            const Run& run = runs_[h.run];
            if (run.reversed || h.pos > run.size()) continue;
            const Entry* next = h.pos < run.size()         ? &run.e[h.pos]
                                : h.run + 1 < runs_.size() ? &runs_[h.run + 1].at(0)
                                                           : nullptr;
            if (!next || Compare(key, next->key) >= 0) continue;
            const Entry* prev = h.pos > 0 ? &run.e[h.pos - 1] : h.run > 0 ? &runs_[h.run - 1].last() : nullptr;
            if (prev) {
                const int c = Compare(prev->key, key);
                if (c > 0 || (c == 0 && !after)) continue;
            }
            if (h.pos == run.size() && run.size() >= kRun) continue; // a full run: its successor's start
            insertInRun(h.run, h.pos, key, obj);
            return true;
        }
        return false;
    }

    void appendLast(const QString& key, T* obj)
    {
        if (runs_.back().reversed) {
            // A burst that is over goes back in order, into the run before
            // when it has room, so bursts do not leave runs of a few entries.
            Run& burst = runs_.back();
            std::reverse(burst.e.begin(), burst.e.end());
            burst.reversed = false;
            const size_t n = runs_.size();
            if (n >= 2 && !runs_[n - 2].reversed && runs_[n - 2].size() + burst.size() < 2 * kRun) {
                Run& before = runs_[n - 2];
                before.e.insert(before.e.end(), std::make_move_iterator(burst.e.begin()),
                                std::make_move_iterator(burst.e.end()));
                runs_.pop_back();
            }
        }
        if (runs_.back().size() >= kRun) {
            // Filed into past its room (equal keys of a newest-first book):
            // the run it leaves keeps no room it will not use.
            runs_.back().e.shrink_to_fit();
            runs_.emplace_back();
            // A book that has shown its size takes the next run's room at once.
            if (size_t(count_) >= kRun) runs_.back().e.reserve(kRun);
        }
        std::vector<Entry>& e = runs_.back().e;
        // Small books (a position's few orders) grow by half, not double.
        if (e.size() == e.capacity()) e.reserve(std::min(kRun, e.size() + e.size() / 2 + 1));
        e.push_back(Entry{key, obj});
    }

    std::pair<qsizetype, qsizetype> locate(qsizetype i) const
    {
        if (startsDirty_) {
            starts_.resize(runs_.size());
            qsizetype at = 0;
            for (size_t r = 0; r < runs_.size(); ++r) {
                starts_[r] = at;
                at += qsizetype(runs_[r].size());
            }
            startsDirty_ = false;
        }
        auto it = std::upper_bound(starts_.begin(), starts_.end(), i);
        const qsizetype r = qsizetype(it - starts_.begin()) - 1;
        return {r, i - starts_[size_t(r)]};
    }

    int marks(const T* obj) const
    {
        int n = 0;
        for (uint32_t b : obj->BookMarks.Books)
            if (b == number_) ++n;
        if (!overflow_.isEmpty()) n += overflow_.value(obj, 0);
        return n;
    }

    void mark(T* obj)
    {
        if (!track_ || !obj) return;
        for (uint32_t& b : obj->BookMarks.Books)
            if (b == 0) {
                b = number_;
                return;
            }
        ++overflow_[obj];
    }

    void unmark(T* obj)
    {
        if (!track_ || !obj) return;
        auto it = overflow_.find(obj);
        if (it != overflow_.end()) {
            if (--it.value() == 0) overflow_.erase(it);
            return;
        }
        for (uint32_t& b : obj->BookMarks.Books)
            if (b == number_) {
                b = 0;
                return;
            }
    }

    Order order_;
    Duplicates dup_;
    bool cs_;
    bool track_;
    bool hashed_;
    uint32_t number_;
    qsizetype count_ = 0;
    std::vector<Run> runs_;
    QList<Entry> arrival_;
    QHash<odrbook_detail::THashedKey, T*> unique_; // books without equal keys: key -> order
    QHash<const T*, int> overflow_;                // orders whose marks are full
    Hint hints_[kHints];
    size_t nextHint_ = 0;
    size_t lastHint_ = 0;
    mutable std::vector<qsizetype> starts_;
    mutable bool startsDirty_ = false;
};
