/*
 * Holds one process-wide TRefFileLists and answers look-ups by code over its "code:text" lines,
 * emerging stocks and product records. Stocks and records handed in are owned by vectors of
 * unique_ptr, while the list and the hash beside them carry plain pointers for look-up, so a
 * pointer lasts until the holder is replaced or freed. LoadFtrOptIdNames walks the global futures,
 * options and foreign futures to build the chooser texts and passes domestic ids on to the holder,
 * so CreateRefFileLists has to run before it for FtrOptIdList to fill.
 */
#include "model/market/RefFileLists.h"

#include <algorithm>

#include "common/Sinks.h"
#include "common/TextUtil.h"

namespace {
// The holder is a function static that stays empty until CreateRefFileLists fills it, so
// RefFileLists returns nullptr before that and again after FreeRefFileLists.
std::unique_ptr<TRefFileLists>& Held()
{
    static std::unique_ptr<TRefFileLists> lists;
    return lists;
}

// A view: every emerging-stock line looks through the whole list.
QStringView NameOf(const QString& line)
{
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    return colon < 0 ? QStringView(line) : QStringView(line).left(colon);
}
} // namespace

TRefFileLists::TRefFileLists() : EStkComps{QStringLiteral("空白:全市場")} {}

TStk* TRefFileLists::AddEStk(std::unique_ptr<TStk> stk)
{
    if (!stk) return nullptr;
    TStk* raw = stk.get();
    // The vector takes ownership; raw was read before this move because stk is null afterwards.
    EStkOwned.push_back(std::move(stk));
    EStkList.AddStk(raw->Id, raw);
    return raw;
}

TStk* TRefFileLists::FindEStk(const QString& id)
{
    const qsizetype at = EStkList.IndexOf(id);
    return at < 0 ? nullptr : EStkList.GetStk(int(at));
}

bool TRefFileLists::HasEStkComp(const QString& code) const
{
    return std::any_of(EStkComps.begin(), EStkComps.end(),
                       [&](const QString& e) { return NameOf(e).compare(code, Qt::CaseInsensitive) == 0; });
}

QString TRefFileLists::ErrText(const QString& code) const
{
    for (const QString& line : ErrCodeList) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        // Only the first colon splits, so "12:a:b" gives "a:b" for code "12". A line without a
        // colon is passed over here, whereas HasEStkComp takes such a line whole as its code.
        if (colon >= 0 && line.left(colon).compare(code, Qt::CaseInsensitive) == 0) return line.mid(colon + 1);
    }
    return QString();
}

bool TRefFileLists::AddP09(const QString& id3, std::unique_ptr<TFtrOptP09> rec)
{
    // Trimmed just as FindP09 trims its argument, so both sides use the same key.
    const QString key = id3.trimmed();
    if (!rec || P09ById.contains(key)) return false;
    // The hash gets its pointer before the move below empties rec.
    P09ById.insert(key, rec.get());
    P09Owned.push_back(std::move(rec));
    return true;
}

void TRefFileLists::AddFtrOptId(const QString& id)
{
    // The binary search relies on a sorted list, so ids have to enter through here: with "CDF" and
    // "TXF" held, "EXF" goes in at index 1.
    const auto at = std::lower_bound(FtrOptIdList.begin(), FtrOptIdList.end(), id);
    if (at != FtrOptIdList.end() && *at == id) return;
    FtrOptIdList.insert(at, id);
}

TRefFileLists* RefFileLists() { return Held().get(); }
// A second call frees the earlier holder together with its stocks and records.
void CreateRefFileLists() { Held() = std::make_unique<TRefFileLists>(); }
void FreeRefFileLists() { Held().reset(); }

namespace {
void AddOnce(KeyedList<QString>& list, const QString& text)
{
    if (list.indexOf(text) < 0) list.add(text, nullptr);
}

template <typename Inst>
void AddChooserTexts(Inst* inst, KeyedList<QString>& stkIdNames, KeyedList<QString>& idNames, const QString& id)
{
    const QString name = inst->Name();
    // Each half on its own: one that fails leaves the other.
    try {
        const QString stk = inst->Stk ? inst->Stk->Id6 : inst->StkId().leftJustified(6, QLatin1Char(' '));
        AddOnce(stkIdNames, stk + QLatin1Char(' ') + id + QLatin1Char(' ') + name);
        AddOnce(idNames, id + QLatin1Char(' ') + name);
    } catch (const std::exception& e) {
        QelLog(QStringLiteral("Chooser text ") + EscapeControls(id) + u' '
               + EscapeControls(QString::fromUtf8(e.what())));
    }
    try {
        if (RefFileLists()) RefFileLists()->AddFtrOptId(id);
    } catch (const std::exception& e) {
        QelLog(QStringLiteral("AddFtrOptId ") + EscapeControls(id) + u' '
               + EscapeControls(QString::fromUtf8(e.what())));
    }
}
} // namespace

void MoveTXToEnd(QStringList& names)
{
    for (qsizetype i = 0; i < names.size(); ++i)
        if (names.at(i).startsWith(QStringLiteral("TX"))) names.swapItemsAt(i, names.size() - 1);
}

void LoadFtrOptIdNames()
{
    if (FtrList)
        for (int i = 0; i < FtrList->Count(); ++i)
            if (TFtr* f = FtrList->GetFtr(i)) AddChooserTexts(f, FtrList->StkIdNames, FtrList->IdNames, f->Id);
    if (OptList) {
        for (int i = 0; i < OptList->Count(); ++i)
            if (TOpt* o = OptList->GetOpt(i)) AddChooserTexts(o, OptList->StkIdNames, OptList->IdNames, o->Id);
        // A sorted list keeps its order: the "TX" entries move only in an unsorted one.
        if (!OptList->IdNames.sorted()) {
            QStringList names;
            for (qsizetype i = 0; i < OptList->IdNames.count(); ++i) names.append(OptList->IdNames.key(i));
            MoveTXToEnd(names);
            OptList->IdNames.clear();
            for (const QString& n : names) OptList->IdNames.add(n, nullptr);
        }
    }
    // Foreign futures go into their own name list only, not into FtrOptIdList.
    if (ExFtrList)
        for (int i = 0; i < ExFtrList->Count(); ++i)
            if (TExFtr* f = ExFtrList->GetExFtr(i)) AddOnce(ExFtrList->IdNames, f->Id + QLatin1Char(' ') + f->Name());
}
