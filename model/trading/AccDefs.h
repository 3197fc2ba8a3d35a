#pragma once
// Accounts and the lists through which every part finds an account by branch
// and account number; the stock order types.
//
// Accounts are created by the login and account loaders, changed on the main
// thread only, and live until the program state goes (DestroyQELObj frees
// the accounts filed in AccList() and XAccList()). Lists never own accounts;
// an account owns its books, holdings and positions.
#include <QHash>
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include "common/Currency.h"
#include "common/KeyedList.h"
#include "model/market/StkDefs.h" // TMarkDayTrade, shared with the stocks

class TOdrsDisp;
class TAccOkOdrs;
class TAccStks;
class TWenloXml;
class TXAccOkOdrs;
class TXAccFtrOpts;
class TXAccDoubles;

enum TAccType : uint8_t { acAcc, acXAcc };

class TAccObj {
public:
    virtual ~TAccObj() = default;

    const QString& Name() const { return FName; }
    // Also keeps the phonetic key, so pickers can search by phonetic letters.
    void SetName(const QString& name);
    // AccNo + "-" + Name, as displayed.
    QString AccNoName() const;

    bool isVip = false;
    QString epwd;
    bool logined = false;
    bool ekeyed = false;
    QString CertID;
    QString CertDate;
    QString SerialNo;
    QString CompanyID;
    QString BranchID;
    QString AccNo;
    QString AccNo6;
    QString ID;
    QString BPM;
    TAccType AccType = acAcc;

protected:
    explicit TAccObj(TAccType type) : AccType(type) {}

private:
    QString FName;
};

class TAcc : public TAccObj {
public:
    TAcc();
    ~TAcc() override;
    TAcc(const TAcc&) = delete;
    TAcc& operator=(const TAcc&) = delete;

    // -1 stands for a figure not known yet.
    void ResetOdrAmtLefts();
    bool ChkOdrAmtLeftsComplete() const { return OdrAmtLeftC != -1 && OdrAmtLeftBC != -1 && OdrAmtLeftBS != -1; }
    TMarkDayTrade MarkDayTrade() const { return FMarkDayTrade; }
    void SetMarkDayTrade(TMarkDayTrade value) { FMarkDayTrade = value; }

    std::unique_ptr<TOdrsDisp> AccOdrsDisp;
    bool NeedReloadHold = false;
    bool HoldQueried = false;
    std::unique_ptr<TAccOkOdrs> OkOdrs;
    std::unique_ptr<TAccOkOdrs> QTOkOdrs;
    std::unique_ptr<TAccStks> AccStks; // the holdings
    QString CrDbNo;
    int64_t OdrAmtLeftC = -1;
    int64_t OdrAmtLeftBC = -1;
    int64_t OdrAmtLeftBS = -1;
    int64_t AmtLeftForCurOdr = 0;
    QString fbhno;
    QString fcseq;
    std::unique_ptr<TWenloXml> xml601;
    bool IsAllAcc = false;
    TAcc* AllAcc = nullptr;

private:
    TMarkDayTrade FMarkDayTrade = mdN;
};

class TXAcc : public TAccObj {
public:
    TXAcc();
    ~TXAcc() override;
    TXAcc(const TXAcc&) = delete;
    TXAcc& operator=(const TXAcc&) = delete;

    // The parent account of a sub-account: AccNo without the sub-account suffix.
    QString GetSuperAcc() const;

    // Books and position lists of the derivative side; created with the
    // account. The position lists own the positions and spread positions.
    std::unique_ptr<TXAccOkOdrs> OkXOdrs;
    std::unique_ptr<TXAccOkOdrs> QTOkXOdrs;
    std::unique_ptr<TXAccFtrOpts> XAccFtrOpts;
    std::unique_ptr<TXAccDoubles> XAccDoubles;
    QString fcm_no;
    Currency LastPL;
    QString trader;
    QString subacct;
    QString groups;
    Currency XPLF, XPL1, XPL2, XPLku, XPLce, ExXPL_balnord, ExXPL_baln, ExXPL_mrnet;
    // Realised profit and loss, fee and tax of the margin reply.
    Currency XPLClosePL, XPLFee, XPLTax;
};

// Securities accounts keyed by BranchID + AccNo (case-sensitive), with a side
// list by AccNo6. Duplicates are ignored: the first account under a key stays.
class TAccList : public KeyedList<TAcc> {
public:
    explicit TAccList(bool sorted);

    void AddAcc(TAcc* acc);
    TAcc* GetAcc(qsizetype i) const { return object(i); }
    // Nil unless the branch has exactly three characters.
    TAcc* FindAcc(const QString& branch, const QString& accNo) const;
    // The last account in list order with both values equal.
    TAcc* FindAcc01(const QString& companyId, const QString& accNo) const;
    // Nil for fewer than seven characters; edition 98 matches the whole
    // number (last in list order), the others go through the first six.
    TAcc* FindAccNo7(const QString& accNo) const;
    TAcc* FindAccNo6(const QString& accNo6) const { return AccNo6s.findObject(accNo6); }

    KeyedList<TAcc> AccNo6s{true, Duplicates::Ignore, true};

private:
    // Side indexes for the finders that scan; each keeps the account that
    // the scan would return (the last one in list order).
    QHash<QString, TAcc*> byCompanyAcc_;
    QHash<QString, TAcc*> byAccNo_;
};

// Futures accounts keyed by BranchID + AccNo (+ sub-account suffix).
class TXAccList : public KeyedList<TXAcc> {
public:
    explicit TXAccList(bool sorted);

    // Takes the account: the program frees the accounts of its lists. As in
    // the stock list the first account under a key stays; a second one is
    // freed at once and false returned.
    bool AddXAcc(TXAcc* acc);
    TXAcc* GetXAcc(qsizetype i) const { return object(i); }
    TXAcc* FindXAcc(const QString& branch, const QString& accNo, const QString& subacct = QString()) const;
    // The last account in list order whose AccNo6 equals.
    TXAcc* FindAccNo6(const QString& accNo6) const;
    TXAcc* FindAccNo7(const QString& accNo) const;

private:
    QHash<QString, TXAcc*> byAccNo6_;
};

// Accounts of both kinds, keys compared without regard to case.
class TAccObjList : public KeyedList<TAccObj> {
public:
    explicit TAccObjList(bool sorted = false);

    // Takes TAcc and TXAcc objects; anything else is ignored.
    void AddAcc(TAccObj* acc);
    TAccObj* GetAcc(qsizetype i) const { return object(i); }
    TAccObj* FindAcc(const QString& branch, const QString& accNo) const;
    TAccObj* FindAccNo6(const QString& accNo6) const { return AccNo6s.findObject(accNo6); }

    KeyedList<TAccObj> AccNo6s{true, Duplicates::Ignore, false};
};

// Per-day sets of the order views.
class TTodayList : public KeyedList<QObject> {
public:
    TTodayList() : KeyedList<QObject>(true, Duplicates::Ignore) {}
};

// One stock order type (credit kind).
class TOType {
public:
    TOType(const QString& id, bool defBool, const QString& caption) : FDefBool(defBool), FId(id), FCaption(caption) {}

    bool DefBool() const { return FDefBool; }
    const QString& QId() const { return FQId; }
    void SetQId(const QString& qid) { FQId = qid; }
    const QString& Id() const { return FId; }
    const QString& Caption() const { return FCaption; }
    // Id as a number, else the code of its first character ("A" is 65).
    int No() const;
    QString IdCaption() const { return FId + FCaption; }
    QString QIdCaption() const { return (FQId.isEmpty() ? FId : FQId) + FCaption; }
    QString Id_Caption() const { return FId + QLatin1Char(' ') + FCaption; }

private:
    bool FDefBool;
    QString FQId;
    QString FId;
    QString FCaption;
};

// The order types by id; the list owns them.
class TOTypes : public OwningKeyedList<TOType> {
public:
    TOTypes() : OwningKeyedList<TOType>(true, Duplicates::Ignore, false) {}

    // Takes the type; an id already present keeps its type (the new one is
    // freed). Returns the type filed under the id.
    TOType* AddOType(std::unique_ptr<TOType> type);
    TOType* FindOTypesById(const QString& id) const { return findObject(id); }
    TOType* FindOTypesByNo(int no) const { return findObject(QString::number(no)); }
    TOType* GetOType(qsizetype i) const { return object(i); }
    // The four built-in types used when the settings name none; logs
    // "OdrTypes Load default".
    void AddDefaults();
};

// The program's order types, filled at start from the settings.
TOTypes& OTypes();
