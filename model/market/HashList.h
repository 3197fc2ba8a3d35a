#pragma once
// A keyed list with a hash side index. With AutoHash off, IndexOf is the
// list's own search (halving when sorted); with AutoHash on it goes through
// the hash, rebuilt on the next look-up after any change of keys. It only
// points at its objects.
#include "common/KeyedList.h"
#include <QHash>
#include <QString>

template <typename T>
class THashStringList : protected KeyedList<T> {
    using Base = KeyedList<T>;

public:
    using typename Base::Item;
    explicit THashStringList(bool sorted = false, Duplicates dup = Duplicates::Accept, bool caseSensitive = false)
        : Base(sorted, dup, caseSensitive)
    {
    }

    using Base::begin;
    using Base::caseSensitive;
    using Base::count;
    using Base::end;
    using Base::indexOfObject;
    using Base::isEmpty;
    using Base::key;
    using Base::object;
    using Base::reserve;
    using Base::setObject;
    using Base::sorted;
    int Count() const { return int(Base::count()); }

    bool KeyChanged() const { return FKeyChanged; }
    bool AutoHash() const { return FAutoHash; }
    void SetAutoHash(bool on) { FAutoHash = on; }

    qsizetype add(const QString& k, T* obj)
    {
        const qsizetype before = Base::count();
        const qsizetype at = Base::add(k, obj);
        if (Base::count() != before) FKeyChanged = true;
        return at;
    }
    void insert(qsizetype index, const QString& k, T* obj)
    {
        Base::insert(index, k, obj);
        FKeyChanged = true;
    }
    void removeAt(qsizetype i)
    {
        Base::removeAt(i);
        FKeyChanged = true;
    }
    T* takeAt(qsizetype i)
    {
        FKeyChanged = true;
        return Base::takeAt(i);
    }
    void clear()
    {
        Base::clear();
        FKeyChanged = true;
    }

    qsizetype indexOf(const QString& s)
    {
        if (!FAutoHash) return Base::indexOf(s);
        if (FKeyChanged) UpdateHash();
        return FHash.value(hashKey(s), -1);
    }
    qsizetype IndexOf(const QString& s) { return indexOf(s); }
    T* findObject(const QString& s) { return Base::object(indexOf(s)); }

    void UpdateHash()
    {
        if (!FKeyChanged) return;
        FHash.clear();
        FHash.reserve(Base::count());
        for (qsizetype i = Base::count() - 1; i >= 0; --i) // first of equal keys wins
            FHash.insert(hashKey(Base::key(i)), i);
        FKeyChanged = false;
    }

private:
    QString hashKey(const QString& s) const { return Base::caseSensitive() ? s : s.toUpper(); }

    QHash<QString, qsizetype> FHash;
    bool FKeyChanged = false;
    bool FAutoHash = false;
};
