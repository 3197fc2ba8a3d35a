/*
 * Keeps two lists of open windows, keyed by the core pointer, and emits FormsChanged when an entry
 * really comes or goes. It also holds the top display switch, whose ini file ReadTopQTTag
 * remembers for WriteTopQTTag, and stamps the cancel-all time on the matching quick-trade windows.
 */
#include "quicktrade/registry/DialogSelFtrOpt.h"

#include <algorithm>
#include "common/Clock.h"
#include "common/WenloIni.h"
#include "model/core/QELGlobals.h"
#include "quicktrade/ladder/QuickTradeCore.h"

TdlgSelFtrOpt::TdlgSelFtrOpt(QObject* parent) : QObject(parent) {}

TdlgSelFtrOpt::~TdlgSelFtrOpt() { instanceSlot_.Reset(); }

void TdlgSelFtrOpt::AddQuickTradeForm(TQuickTradeCore* core, QWidget* form)
{
    if (!core) return;
    if (std::any_of(quickTradeForms_.begin(), quickTradeForms_.end(),
                    [core](const TQuickTradeEntry& e) { return e.Core == core; }))
        return;
    quickTradeForms_.append(TQuickTradeEntry{core, form});
    emit FormsChanged();
}

void TdlgSelFtrOpt::RemoveQuickTradeForm(const TQuickTradeCore* core)
{
    // A core that is not in the list changes nothing and emits nothing, so a second removal is
    // silent.
    if (quickTradeForms_.removeIf([core](const TQuickTradeEntry& e) { return e.Core == core; }) > 0)
        emit FormsChanged();
}

void TdlgSelFtrOpt::AddX5BestForm(IX5BestForm* core, QWidget* form)
{
    if (!core) return;
    if (std::any_of(x5BestForms_.begin(), x5BestForms_.end(), [core](const TX5BestEntry& e) { return e.Core == core; }))
        return;
    x5BestForms_.append(TX5BestEntry{core, form});
    emit FormsChanged();
}

void TdlgSelFtrOpt::RemoveX5BestForm(const IX5BestForm* core)
{
    if (x5BestForms_.removeIf([core](const TX5BestEntry& e) { return e.Core == core; }) > 0) emit FormsChanged();
}

void TdlgSelFtrOpt::ReadTopQTTag(TWenloIni* iniUser)
{
    IniUser = iniUser;
    btnTopQTTag = iniUser ? iniUser->ReadInteger(QStringLiteral("SelFtrOpt"), QStringLiteral("btnTopQTTag"), 0) : 0;
}

void TdlgSelFtrOpt::WriteTopQTTag(int tag)
{
    // The value changes in memory even without a file; with one it is also saved at once.
    btnTopQTTag = tag;
    if (!IniUser) return;
    IniUser->WriteInteger(QStringLiteral("SelFtrOpt"), QStringLiteral("btnTopQTTag"), tag);
    IniUser->SaveToFile();
}

void TdlgSelFtrOpt::SetQTAllDelTime(TAccObj* aAcc, TQuote* aProduct)
{
    if (QTDTime == 0 || !aAcc || !aProduct) return;
    // Account and product are matched by pointer: the window must hold the same objects, as ids
    // are not compared.
    for (const TQuickTradeEntry& e : quickTradeForms_)
        if (e.Core && e.Core->AccObj() == aAcc && e.Core->Quote() == aProduct) e.Core->SetQTAllDelTime(NowUtc8());
}
