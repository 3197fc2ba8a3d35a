#pragma once
// The product choosers' texts after the day's derivative files: per future
// and option "stock id (6) + id + name" and "id + name", the ids of every
// domestic future and option, and "id + name" of the foreign futures.
// Filled once a login's files are in (a reload leaves them); main thread.
#include <QStringList>

#include "FtrDefs.h"
#include "KeyedList.h"

class TExFtrList;

// The ids of every domestic future and option (sorted, each once).
extern KeyedList<QString> FtrOptIdList;

struct TFtrOptIdLists {
    TFtrList* ftrs = nullptr;
    TOptList* opts = nullptr;
    TExFtrList* exFtrs = nullptr;
    KeyedList<QString>* ids = nullptr;
};
// The program's lists.
TFtrOptIdLists GlobalFtrOptIdLists();

// Adds what is missing; a text already there stays once.
void LoadFtrOptIdNames(const TFtrOptIdLists& lists);

// The options' "id + name" texts in the chooser's order: walking from the
// first, an entry beginning with "TX" changes places with the last, so the
// index's own options come after the rest. The index keeps its texts
// sorted for its look-ups; the chooser asks for this order.
QStringList TxLastOrder(QStringList texts);
QStringList OptIdNamesInChooserOrder(const TOptList& opts);
