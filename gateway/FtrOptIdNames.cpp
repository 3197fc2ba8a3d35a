/*
 * Builds the product choosers' texts from the loaded product lists. LoadFtrOptIdNames takes
 * futures and options through one template, which fills each list's own text indexes and the
 * shared id list, then adds the foreign futures' texts. The chooser side copies the options' index
 * and reorders the copy, so the index itself keeps its sorting.
 */
#include "FtrOptIdNames.h"

#include "ExFtrDefs.h"
#include "FtrDefs.h"
#include "StkDefs.h"

KeyedList<QString> FtrOptIdList{true, Duplicates::Ignore};

namespace {

void AddOnce(KeyedList<QString>& list, const QString& text)
{
    if (list.indexOf(text) < 0) list.add(text, nullptr);
}

// Stock futures and options: the stock's six-character id, else the
// product record's stock id padded to six.
QString StkText(const TFtrOpt& q)
{
    // The id 2330 gets two blanks behind it; an id longer than six is not cut.
    return q.Stk ? q.Stk->Id6 : q.StkId().leftJustified(6, u' ');
}

template <typename List, typename Item>
void AddIdNames(List& list, Item* (List::*get)(int) const, KeyedList<QString>* ids)
{
    // The two parts are guarded apart: a failure ends only its own part.
    try {
        for (int i = 0; i < list.Count(); ++i) {
            const Item* q = (list.*get)(i);
            if (!q) continue;
            const QString idName = q->Id + u' ' + q->Name();
            AddOnce(list.StkIdNames, StkText(*q) + u' ' + idName);
            AddOnce(list.IdNames, idName);
        }
    } catch (const std::exception&) {
    }
    if (!ids) return;
    try {
        for (int i = 0; i < list.Count(); ++i)
            if (const Item* q = (list.*get)(i)) AddOnce(*ids, q->Id);
    } catch (const std::exception&) {
    }
}

} // namespace

TFtrOptIdLists GlobalFtrOptIdLists() { return {FtrList, OptList, ExFtrList, &FtrOptIdList}; }

void LoadFtrOptIdNames(const TFtrOptIdLists& lists)
{
    if (lists.ftrs) AddIdNames(*lists.ftrs, &TFtrList::GetFtr, lists.ids);
    if (lists.opts) AddIdNames(*lists.opts, &TOptList::GetOpt, lists.ids);
    // Foreign ids stay out of lists.ids, and an exception raised here reaches the caller.
    if (TExFtrList* ex = lists.exFtrs)
        for (int i = 0; i < ex->Count(); ++i)
            if (const TExFtr* f = ex->Item(i)) AddOnce(ex->IdNames, f->Id + u' ' + f->Name());
}

QStringList TxLastOrder(QStringList texts)
{
    // A, TXO, Z becomes A, Z, TXO: the last entry takes the freed place.
    for (qsizetype i = 0; i < texts.size(); ++i)
        if (texts[i].startsWith(QStringLiteral("TX"))) texts.swapItemsAt(i, texts.size() - 1);
    return texts;
}

QStringList OptIdNamesInChooserOrder(const TOptList& opts)
{
    QStringList out;
    for (qsizetype i = 0; i < opts.IdNames.count(); ++i) out.append(opts.IdNames.key(i));
    return TxLastOrder(out);
}
