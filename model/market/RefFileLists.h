#pragma once
// Lists the day's reference files fill beside the instrument lists: the
// emerging stocks and their market makers, the gateway's error texts, the
// product records of the futures and options base files and the ids of
// every domestic future and option. Created with the program state and kept
// for the run; main thread.
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "model/market/Contracts.h"
#include "model/market/ExFtrDefs.h"
#include "model/market/FtrDefs.h"
#include "model/market/StkDefs.h"

class TRefFileLists {
public:
    TRefFileLists();
    TRefFileLists(const TRefFileLists&) = delete;
    TRefFileLists& operator=(const TRefFileLists&) = delete;

    // ---- Emerging stocks -------------------------------------------------------
    // Not in the market: the list owns them. Clearing the list keeps the
    // stocks themselves, since orders and windows may still point at them.
    TStk* AddEStk(std::unique_ptr<TStk> stk);
    TStk* FindEStk(const QString& id);
    TStkList EStkList{true};

    // Market makers as "code:name", in the order first seen.
    QStringList EStkComps;
    bool HasEStkComp(const QString& code) const;

    // ---- Error texts: "code:text" ------------------------------------------------
    QStringList ErrCodeList;
    // The text after the first ":" of the first line named code; empty when none.
    QString ErrText(const QString& code) const;

    // ---- Product records by product code (trimmed Id3) ----------------------------
    // False (the record dropped) when the code is there already.
    bool AddP09(const QString& id3, std::unique_ptr<TFtrOptP09> rec);
    TFtrOptP09* FindP09(const QString& id3) const { return P09ById.value(id3.trimmed(), nullptr); }
    int P09Count() const { return int(P09Owned.size()); }

    // ---- Ids of every domestic future and option: sorted, distinct ----------------
    void AddFtrOptId(const QString& id);
    QStringList FtrOptIdList;

private:
    std::vector<std::unique_ptr<TStk>> EStkOwned;
    std::vector<std::unique_ptr<TFtrOptP09>> P09Owned;
    QHash<QString, TFtrOptP09*> P09ById;
};

// nullptr before the program state exists.
TRefFileLists* RefFileLists();
void CreateRefFileLists();
void FreeRefFileLists();

// The id and name lists of the product choosers, from the futures, options
// and foreign futures as they are now; entries already there stay.
void LoadFtrOptIdNames();
// Every entry that begins with "TX", in order, goes to the end of the list
// (each swapped with the last entry).
void MoveTXToEnd(QStringList& names);
