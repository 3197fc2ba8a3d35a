#pragma once
// String-keyed lists of objects with the sorted / duplicates / case rules of
// the system's string lists. Sorted lists search by halving; unsorted ones
// keep insertion order and search from the front (first match wins).
// Two kinds share the rules: KeyedList only points at its objects (books and
// indexes), OwningKeyedList owns them and frees each one when it leaves the
// list or the list goes.
#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstddef>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>
#include "common/Errors.h" // EListDuplicate

enum class Duplicates { Accept, Ignore, Error };

namespace keyedlist_detail {
template <typename T>
T* Raw(T* p)
{
    return p;
}
template <typename T>
T* Raw(const std::unique_ptr<T>& p)
{
    return p.get();
}

// Case-blind order of two keys: ASCII letters folded on the fly, anything
// else through the full case folding.
inline int CompareFolded(const QString& a, const QString& b)
{
    const char16_t* pa = reinterpret_cast<const char16_t*>(a.constData());
    const char16_t* pb = reinterpret_cast<const char16_t*>(b.constData());
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = pa[i], y = pb[i];
        if (x >= 0x80 || y >= 0x80) return QString::compare(a, b, Qt::CaseInsensitive);
        if (x >= 'A' && x <= 'Z') x = char16_t(x + 32);
        if (y >= 'A' && y <= 'Z') y = char16_t(y + 32);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

inline int CompareExact(const QString& a, const QString& b)
{
    const char16_t* pa = reinterpret_cast<const char16_t*>(a.constData());
    const char16_t* pb = reinterpret_cast<const char16_t*>(b.constData());
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i)
        if (pa[i] != pb[i]) return pa[i] < pb[i] ? -1 : 1;
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace keyedlist_detail

// The rules and the look-ups; Slot is T* (points) or std::unique_ptr<T> (owns).
template <typename T, typename Slot>
class BasicKeyedList {
    struct Entry {
        QString key;
        Slot obj;
    };
    using Entries = std::vector<Entry>;

public:
    // What a walk over the list gives: each key with its object.
    struct Item {
        const QString& key;
        T* obj;
    };
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Item;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Item;

        const_iterator() = default;
        explicit const_iterator(typename Entries::const_iterator it) : it_(it) {}
        Item operator*() const { return Item{it_->key, keyedlist_detail::Raw(it_->obj)}; }
        const_iterator& operator++()
        {
            ++it_;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator old = *this;
            ++it_;
            return old;
        }
        bool operator==(const const_iterator& o) const { return it_ == o.it_; }
        bool operator!=(const const_iterator& o) const { return it_ != o.it_; }

    private:
        typename Entries::const_iterator it_;
    };

    BasicKeyedList(const BasicKeyedList&) = delete;
    BasicKeyedList& operator=(const BasicKeyedList&) = delete;

    qsizetype count() const { return qsizetype(items_.size()); }
    bool isEmpty() const { return items_.empty(); }
    bool sorted() const { return sorted_; }
    bool caseSensitive() const { return caseSensitive_; }
    // Changes with every change of the list: a look-up remembered under one
    // value holds while the list still shows it.
    uint64_t version() const { return version_; }

    const QString& key(qsizetype i) const { return items_.at(size_t(i)).key; }
    // nullptr outside the list.
    T* object(qsizetype i) const
    {
        return (i >= 0 && i < count()) ? keyedlist_detail::Raw(items_[size_t(i)].obj) : nullptr;
    }

    int compare(const QString& a, const QString& b) const
    {
        return caseSensitive_ ? keyedlist_detail::CompareExact(a, b) : keyedlist_detail::CompareFolded(a, b);
    }

    // Sorted lists: true when found; index is the match or the insert position.
    // With duplicates, the first of equal keys.
    bool find(const QString& key, qsizetype& index) const
    {
        qsizetype lo = 0, hi = count() - 1;
        bool found = false;
        while (lo <= hi) {
            const qsizetype mid = (lo + hi) / 2;
            const int c = compare(items_[size_t(mid)].key, key);
            if (c < 0) {
                lo = mid + 1;
            } else {
                hi = mid - 1;
                if (c == 0) {
                    found = true;
                    if (dup_ != Duplicates::Accept) lo = mid;
                }
            }
        }
        index = lo;
        return found;
    }

    qsizetype indexOf(const QString& key) const
    {
        if (sorted_) {
            qsizetype i;
            return find(key, i) ? i : -1;
        }
        for (qsizetype i = 0; i < count(); ++i)
            if (compare(items_[size_t(i)].key, key) == 0) return i;
        return -1;
    }

    T* findObject(const QString& key) const { return object(indexOf(key)); }
    qsizetype indexOfObject(const T* obj) const
    {
        for (qsizetype i = 0; i < count(); ++i)
            if (keyedlist_detail::Raw(items_[size_t(i)].obj) == obj) return i;
        return -1;
    }

    void reserve(qsizetype n) { items_.reserve(size_t(n)); }

    const_iterator begin() const { return const_iterator(items_.cbegin()); }
    const_iterator end() const { return const_iterator(items_.cend()); }

    // The entry's key changed in place, whatever the duplicates rule: a
    // sorted list moves the entry to where the new key sorts (before its
    // equals), an unsorted one keeps it where it is.
    void setKey(qsizetype i, const QString& key)
    {
        ++version_;
        Entry e = std::move(items_.at(size_t(i)));
        items_.erase(items_.begin() + i);
        e.key = key;
        qsizetype at = i;
        if (sorted_) find(key, at);
        items_.insert(items_.begin() + at, std::move(e));
    }

protected:
    BasicKeyedList(bool sorted, Duplicates dup, bool caseSensitive)
        : sorted_(sorted),
          dup_(dup),
          caseSensitive_(caseSensitive)
    {
    }
    ~BasicKeyedList() = default;

    // Files obj and returns the index used. A duplicate that is ignored
    // leaves obj where it was and returns the existing index; a refused one
    // throws EListDuplicate (obj again untouched).
    qsizetype addSlot(const QString& key, Slot& obj)
    {
        ++version_;
        if (!sorted_) {
            if (dup_ != Duplicates::Accept) {
                const qsizetype at = indexOf(key);
                if (at >= 0) return rejectDuplicate(at);
            }
            items_.push_back(Entry{key, std::move(obj)});
            return count() - 1;
        }
        qsizetype at;
        // An accepted duplicate goes before its equals, where the search stopped,
        // so the newest of equal keys is the one a look-up finds.
        if (find(key, at) && dup_ != Duplicates::Accept) return rejectDuplicate(at);
        items_.insert(items_.begin() + at, Entry{key, std::move(obj)});
        return at;
    }

    // Only for unsorted lists (a sorted list decides the position itself).
    void insertSlot(qsizetype index, const QString& key, Slot& obj)
    {
        if (sorted_) throw std::logic_error("Operation not allowed on sorted list");
        ++version_;
        items_.insert(items_.begin() + index, Entry{key, std::move(obj)});
    }

    Slot takeSlot(qsizetype i)
    {
        ++version_;
        Slot obj = std::move(items_.at(size_t(i)).obj);
        items_.erase(items_.begin() + i);
        return obj;
    }

    void clearSlots()
    {
        ++version_;
        // Emptied first, so an object going away never sees itself listed.
        Entries gone;
        gone.swap(items_);
    }

    void setSlot(qsizetype i, Slot obj)
    {
        ++version_;
        items_.at(size_t(i)).obj = std::move(obj);
    }

private:
    qsizetype rejectDuplicate(qsizetype existing) const
    {
        if (dup_ == Duplicates::Error) throw EListDuplicate();
        return existing;
    }

    Entries items_;
    uint64_t version_ = 0;
    bool sorted_;
    Duplicates dup_;
    bool caseSensitive_;
};

// A list that points at objects owned elsewhere.
template <typename T>
class KeyedList : public BasicKeyedList<T, T*> {
    using Base = BasicKeyedList<T, T*>;

public:
    explicit KeyedList(bool sorted = false, Duplicates dup = Duplicates::Accept, bool caseSensitive = false)
        : Base(sorted, dup, caseSensitive)
    {
    }

    // Returns the index used; for an ignored duplicate the existing index.
    qsizetype add(const QString& key, T* obj) { return this->addSlot(key, obj); }
    void insert(qsizetype index, const QString& key, T* obj) { this->insertSlot(index, key, obj); }
    void setObject(qsizetype i, T* obj) { this->setSlot(i, obj); }
    void removeAt(qsizetype i) { this->takeSlot(i); }
    T* takeAt(qsizetype i) { return this->takeSlot(i); }
    void clear() { this->clearSlots(); }
};

// A list that owns its objects.
template <typename T>
class OwningKeyedList : public BasicKeyedList<T, std::unique_ptr<T>> {
    using Base = BasicKeyedList<T, std::unique_ptr<T>>;

public:
    explicit OwningKeyedList(bool sorted = false, Duplicates dup = Duplicates::Accept, bool caseSensitive = false)
        : Base(sorted, dup, caseSensitive)
    {
    }

    // Takes the object and returns the index used. An ignored duplicate is
    // freed (the index is the existing one's); a refused one is freed and
    // EListDuplicate thrown. Copy a key held by obj before the call: the
    // argument may be moved from first.
    qsizetype add(const QString& key, std::unique_ptr<T> obj) { return this->addSlot(key, obj); }
    void insert(qsizetype index, const QString& key, std::unique_ptr<T> obj) { this->insertSlot(index, key, obj); }
    // Frees the object.
    void removeAt(qsizetype i) { this->takeSlot(i); }
    // Hands the object over.
    std::unique_ptr<T> takeAt(qsizetype i) { return this->takeSlot(i); }
    // Frees every object.
    void clear() { this->clearSlots(); }
};
