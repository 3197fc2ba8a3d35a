#pragma once
// The window registry (dlgSelFtrOpt): the open quick-trade windows
// (QuickTradeForms) and five-best windows (X5BestForms) in the order they
// were registered. An entry is the window's core, with its widget when it
// has one; the registry owns neither. Made after login and lives to the end.
// Main thread.
#include "common/InstanceSlot.h"
#include <QList>
#include <QObject>

class QWidget;
class IX5BestForm;
class TWenloIni;
class TQuickTradeCore;
class TAccObj;
class TQuote;

struct TQuickTradeEntry {
    TQuickTradeCore* Core = nullptr;
    QWidget* Form = nullptr;
};

struct TX5BestEntry {
    IX5BestForm* Core = nullptr;
    QWidget* Form = nullptr;
};

QEL_INSTANCE_SLOT("quicktrade", TdlgSelFtrOpt, dlgSelFtrOpt)

class TdlgSelFtrOpt : public QObject {
    Q_OBJECT
public:
    // Sets the global.
    explicit TdlgSelFtrOpt(QObject* parent = nullptr);
    ~TdlgSelFtrOpt() override;

    const QList<TQuickTradeEntry>& QuickTradeForms() const { return quickTradeForms_; }
    const QList<TX5BestEntry>& X5BestForms() const { return x5BestForms_; }

    // A window joins at the end; one already registered is not added again.
    void AddQuickTradeForm(TQuickTradeCore* core, QWidget* form = nullptr);
    void RemoveQuickTradeForm(const TQuickTradeCore* core);
    void AddX5BestForm(IX5BestForm* core, QWidget* form = nullptr);
    void RemoveX5BestForm(const IX5BestForm* core);

    // The windows' top display switch, kept in "User/User.ini" [SelFtrOpt].
    int btnTopQTTag = 0;
    TWenloIni* IniUser = nullptr;
    // Reads btnTopQTTag from iniUser (nullptr: 0) and keeps the file for writing it.
    void ReadTopQTTag(TWenloIni* iniUser);
    void WriteTopQTTag(int tag);

    // Stamps the cancel-all time on every window of the account and product;
    // nothing while QTDTime is 0.
    void SetQTAllDelTime(TAccObj* aAcc, TQuote* aProduct);

    // ---- Window sets and the five-best file (DialogSelFtrOptSets.cpp) --------------
    // The program folder the set files live in, with its trailing "/".
    QString ExeDir;
    // Closes every registered window (the last first), then opens the set
    // aIni + ".ini" of the program folder; a missing file opens none.
    void CreateQuickTradeForms(const QString& aIni);
    // Writes the registered windows, in order, as the set aIni + ".ini".
    void SaveQuickTradeForms(const QString& aIni);
    // The five-best windows of "X5Bests.ini", and writing them back.
    void CreateX5BestForms();
    void SaveX5BestForms();

signals:
    // A list gained or lost an entry.
    void FormsChanged();

private:
    QList<TQuickTradeEntry> quickTradeForms_;
    QList<TX5BestEntry> x5BestForms_;

private:
    // Holds dlgSelFtrOpt() while this one lives.
    TRegistration instanceSlot_{TRegistration::TryRegister(dlgSelFtrOptSlot(), this)};
};

// The program's registry; nullptr before login made it.
