#pragma once
// A string-keyed list of objects with the sorted / duplicates / case rules of
// the system's string lists. Sorted lists search by halving; unsorted ones
// keep insertion order and search from the front (first match wins).
// Ownership is per list: books that share orders do not own them.
#include <QList>
#include <QString>
#include <algorithm>
#include <stdexcept>
#include "Errors.h"   // EListDuplicate

enum class Duplicates { Accept, Ignore, Error };

template <typename T>
class KeyedList {
public:
    struct Item { QString key; T* obj = nullptr; };

    explicit KeyedList(bool sorted = false, Duplicates dup = Duplicates::Accept,
                       bool caseSensitive = false, bool ownsObjects = false)
        : sorted_(sorted), dup_(dup), caseSensitive_(caseSensitive), owns_(ownsObjects) {}
    ~KeyedList() { clear(); }
    KeyedList(const KeyedList&) = delete;
    KeyedList& operator=(const KeyedList&) = delete;

    qsizetype count() const { return items_.size(); }
    bool isEmpty() const { return items_.isEmpty(); }
    bool sorted() const { return sorted_; }
    bool caseSensitive() const { return caseSensitive_; }
    bool ownsObjects() const { return owns_; }
    void setOwnsObjects(bool owns) { owns_ = owns; }

    const QString& key(qsizetype i) const { return items_.at(i).key; }
    // nullptr outside the list.
    T* object(qsizetype i) const { return (i >= 0 && i < items_.size()) ? items_.at(i).obj : nullptr; }
    void setObject(qsizetype i, T* obj) { items_[i].obj = obj; }

    int compare(const QString& a, const QString& b) const
    {
        return QString::compare(a, b, caseSensitive_ ? Qt::CaseSensitive : Qt::CaseInsensitive);
    }

    // Sorted lists: true when found; index is the match or the insert position.
    // With duplicates, the first of equal keys.
    bool find(const QString& key, qsizetype& index) const
    {
        qsizetype lo = 0, hi = items_.size() - 1;
        bool found = false;
        while (lo <= hi) {
            const qsizetype mid = (lo + hi) / 2;
            const int c = compare(items_.at(mid).key, key);
            if (c < 0) {
                lo = mid + 1;
            } else {
                hi = mid - 1;
                if (c == 0) { found = true; if (dup_ != Duplicates::Accept) lo = mid; }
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
        for (qsizetype i = 0; i < items_.size(); ++i)
            if (compare(items_.at(i).key, key) == 0) return i;
        return -1;
    }

    T* findObject(const QString& key) const { return object(indexOf(key)); }
    qsizetype indexOfObject(const T* obj) const
    {
        for (qsizetype i = 0; i < items_.size(); ++i)
            if (items_.at(i).obj == obj) return i;
        return -1;
    }

    // Returns the index used; for an ignored duplicate the existing index
    // (the new object is not kept and stays the caller's).
    qsizetype add(const QString& key, T* obj)
    {
        if (!sorted_) {
            if (dup_ != Duplicates::Accept) {
                const qsizetype at = indexOf(key);
                if (at >= 0) return rejectDuplicate(at, obj);
            }
            items_.append(Item{key, obj});
            return items_.size() - 1;
        }
        qsizetype at;
        // An accepted duplicate goes before its equals, where the search stopped,
        // so the newest of equal keys is the one a look-up finds.
        if (find(key, at) && dup_ != Duplicates::Accept) return rejectDuplicate(at, obj);
        items_.insert(at, Item{key, obj});
        return at;
    }

    // Only for unsorted lists (a sorted list decides the position itself).
    void insert(qsizetype index, const QString& key, T* obj)
    {
        if (sorted_) throw std::logic_error("Operation not allowed on sorted list");
        items_.insert(index, Item{key, obj});
    }

    void removeAt(qsizetype i)
    {
        T* obj = items_.at(i).obj;
        items_.removeAt(i);
        if (owns_) delete obj;
    }
    // Removes without deleting, whatever the ownership.
    T* takeAt(qsizetype i)
    {
        T* obj = items_.at(i).obj;
        items_.removeAt(i);
        return obj;
    }
    void clear()
    {
        if (owns_) for (auto& it : items_) delete it.obj;
        items_.clear();
    }
    void reserve(qsizetype n) { items_.reserve(n); }

    auto begin() const { return items_.cbegin(); }
    auto end() const { return items_.cend(); }

private:
    qsizetype rejectDuplicate(qsizetype existing, T* obj)
    {
        if (dup_ == Duplicates::Error) throw EListDuplicate();
        return existing;
    }

    QList<Item> items_;
    bool sorted_;
    Duplicates dup_;
    bool caseSensitive_;
    bool owns_;
};
