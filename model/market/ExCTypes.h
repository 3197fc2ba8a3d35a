#pragma once
// The foreign-futures commodity types and exchanges: two small reference
// lists of an id with a caption, filled from the site settings.
#include <QString>
#include <memory>
#include "common/KeyedList.h"

class TExCTYPE {
public:
    TExCTYPE(const QString& aId, const QString& aCaption) : FId(aId), FCaption(aCaption) {}
    const QString& Id() const { return FId; }
    const QString& Caption() const { return FCaption; }

private:
    QString FId;
    QString FCaption;
};

class TExchange {
public:
    TExchange(const QString& aId, const QString& aCaption) : FId(aId), FCaption(aCaption) {}
    const QString& Id() const { return FId; }
    const QString& Caption() const { return FCaption; }

private:
    QString FId;
    QString FCaption;
};

// Sorted by id (letter case ignored); a second record with an id already
// present is not added. The list owns its records.
template <typename T>
class TIdCaptionList {
public:
    TIdCaptionList() = default;
    TIdCaptionList(const TIdCaptionList&) = delete;
    TIdCaptionList& operator=(const TIdCaptionList&) = delete;

    int Count() const { return int(items_.count()); }
    // False, and the record freed, when its id is already there.
    bool Add(std::unique_ptr<T> record)
    {
        if (!record || items_.indexOf(record->Id()) >= 0) return false;
        const QString id = record->Id();
        items_.add(id, std::move(record));
        return true;
    }
    T* FindById(const QString& aId) const { return items_.findObject(aId.trimmed()); }
    // Exact caption, first in id order.
    T* FindByCaption(const QString& aCaption) const
    {
        for (const auto& it : items_)
            if (it.obj->Caption() == aCaption) return it.obj;
        return nullptr;
    }
    // nullptr outside the list.
    T* Get(int aIndex) const { return items_.object(aIndex); }

private:
    OwningKeyedList<T> items_{true, Duplicates::Ignore, false};
};

class TExCTYPEs : public TIdCaptionList<TExCTYPE> {
public:
    bool AddExCTYPE(std::unique_ptr<TExCTYPE> record) { return Add(std::move(record)); }
    TExCTYPE* FindExCTYPEById(const QString& aId) const { return FindById(aId); }
    TExCTYPE* FindExCTYPEByCaption(const QString& aCaption) const { return FindByCaption(aCaption); }
    TExCTYPE* GetExCTYPE(int aIndex) const { return Get(aIndex); }
};

class TExchanges : public TIdCaptionList<TExchange> {
public:
    bool AddExchange(std::unique_ptr<TExchange> record) { return Add(std::move(record)); }
    TExchange* FindExchangeById(const QString& aId) const { return FindById(aId); }
    TExchange* FindExchangeByCaption(const QString& aCaption) const { return FindByCaption(aCaption); }
    TExchange* GetExchange(int aIndex) const { return Get(aIndex); }
};

class TWenloIni;
class TExFtrList;

// Settings sections of "QELGlobals.ini" the lists come from.
inline constexpr const char* ExCTYPESection = "ExCTYPE";
inline constexpr const char* ExchangeSection = "Exchange";

// One commodity type per key of [ExCTYPE] (id = key, caption = value).
// Returns the number of keys read; 0 means the section has none.
int FillExCTYPEs(TExCTYPEs& list, const TWenloIni& ini);
// One exchange per key of [Exchange] for which some foreign future of
// exFtrs belongs to that exchange. Returns the number of keys read (whether
// or not they became records); 0 means the section has none.
int FillExchanges(TExchanges& list, const TWenloIni& ini, const TExFtrList& exFtrs);
