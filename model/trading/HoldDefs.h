#pragma once
// Per-account accepted stock orders, holdings per stock with their
// background recomputation, and the multi-account order groups.
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include "model/trading/AccDefs.h"
#include "common/Currency.h"
#include "common/KeyedList.h"
#include "model/trading/OdrDefs.h"

class TStk;

enum THoldType : uint8_t { htC, htBC, htBS };

struct THoldRec {
    int QryQty = 0;
    int CurQty = 0;
    int BuyLeftQty = 0;
    int SellLeftQty = 0;
    int BuyLotQty = 0;
    int SellLotQty = 0;
    int BuyQty = 0;
    Currency BuyAmt;
    int SellQty = 0;
    Currency SellAmt;
    int TypeDealQty = 0;
    int TypeOpenQty = 0;
    int Reserved[6] = {};
};
using THoldRecs = std::array<THoldRec, 3>;

// The holding of one account in one stock.
class TAccStk {
public:
    // Throws EConvertError "Invalid StkId passed to TOdr constructor"
    // for an id over 6 characters.
    TAccStk(TAcc* acc, const QString& comp, const QString& stkId);
    // A holding freed while queued is dropped by the worker.
    ~TAccStk();
    TAccStk(const TAccStk&) = delete;
    TAccStk& operator=(const TAccStk&) = delete;

    TAcc* Acc() const { return FAcc; }
    TStk* Stk() const { return FStk; }
    const QString& Comp() const { return FComp; }
    QString StkId() const;
    QString StkId6() const;
    QString StkName() const;
    QString StkId6Name() const;

    // Queues the recomputation when the holding has an account, a known
    // stock and is Dirty. Main thread.
    void Update();

    // The holding filed in its account's holdings keeps the orders' part of
    // its figures as the orders change, once it has counted them (at its
    // first Update): an order accepted later is counted in (CountIn), and
    // each status write swaps the order's old part for its new one
    // (Recount). Other holdings recount every order on each Update.
    void CountIn(TOdr* odr);
    void Recount(TOdr* odr);
    // The figures from the parts kept, and recomputed over every order of
    // the stock; main thread, nothing is written (the checks compare them).
    THoldRecs KeptHolds();
    THoldRecs RecountedHolds() const;
    // The orders' part as kept (counted first when needed).
    const THoldRecs& KeptSums();

    bool Dirty = true;
    THoldRecs Holds;

private:
    friend class TAccStkThread;
    friend class TAccStks;
    struct TParams {
        int ExUnit = 1000;
        bool CashBuyDealtCounts = false; // edition 98, or day trading allowed
        bool operator==(const TParams&) const = default;
    };
    TParams Params() const;
    // Counts every order again when the parameters changed or nothing is counted yet.
    void EnsureSums();

    bool FOwn = false; // filed in its account's holdings
    bool FSummed = false;
    TParams FSumParams;
    THoldRecs FSums{}; // the orders' part; QryQty stays 0
    TAcc* FAcc;
    TStk* FStk = nullptr;
    QString FStkId6;
    QString FComp;
    int pending_ = 0; // queued recomputations not yet applied
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The holdings of one account (or group), by StkId; the list owns them.
class TAccStks : public OwningKeyedList<TAccStk> {
public:
    TAccStks() : OwningKeyedList<TAccStk>(true, Duplicates::Error) {}
    // Takes the holding; a StkId already present throws EListDuplicate (the
    // holding freed). Returns the holding filed.
    TAccStk* AddAccStk(std::unique_ptr<TAccStk> accStk, bool reload);
    TAccStk* FindStk(const QString& stkId) const { return findObject(stkId); }
    TAccStk* GetAccStk(qsizetype i) const { return object(i); }
    void ClearAndFree() { clear(); }
};

// The accepted stock orders of one account: session ordinal + AckNo.
class TAccOkOdrs : public TOdrList {
public:
    // One per account: found by search, no hash.
    TAccOkOdrs() : TOdrList(Order::Sorted, Duplicates::Error, false, false) {}
    void AddOdr(TOdr* odr);
    // The same with the order's key made already (KeyOf).
    void AddOdr(TOdr* odr, const QString& key);
    static QString KeyOf(const TOdr* odr);
    // KeyOf as the end of the order's whole accepted key (branch first),
    // sharing its text; KeyOf's own text when that key ends otherwise.
    static QString KeyWithin(const TOdr* odr, const QString& keyOK);
    TOdr* FindOdr(TRound round, QStringView ackNo) const;
    // The same with the key made already (KeyOf).
    TOdr* FindOdr(const QString& key) const { return FindKey(key); }
    // The orders of one stock (by StkId6). Made on the first ask from the
    // orders filed by then, in key order, and kept up to date after: a book
    // nobody asks (the quick-trade one, any during a replay) keeps none.
    const QList<TOdr*>& OdrsOfStk(const QString& stkId6) const;
    // Takes a finished order out (the quick-trade book's clean-up); false when not held.
    bool DelOdr(TOdr* odr);

    Currency TotOdrQty; // in trading units
    Currency TotMatCnt() const;
    Currency TotMatQty() const;
    Currency TotMatPrice() const;
    Currency TotMatPriceB() const;
    Currency TotMatPriceS() const;
    Currency TotOdrPrice() const;

private:
    Currency MatPrice(int side) const; // -1 both sides
    mutable bool byStkMade_ = false;
    mutable QHash<QString, QList<TOdr*>> byStk_;
};

// One recomputation: the holding's inputs as they were when it was queued:
// every order of the stock, or the orders' part the holding keeps (Summed).
struct TAccStkJob {
    TAccStk* Target = nullptr; // identity only; the worker never reads it
    std::weak_ptr<int> Alive;  // expires when the holding is freed
    THoldRecs Holds;           // QryQty of each type
    int ExUnit = 1000;
    bool DayTradeAllowed = false; // stock and account both mdY or mdX
    bool Edition98 = false;
    std::vector<TAccStkOdrSnap> Odrs;
    bool Summed = false;
    THoldRecs Sums{};
};

// Recomputes one holding from its inputs (what the worker runs).
THoldRecs RecomputeHolds(const TAccStkJob& job);

// The holdings worker: one pass every 100 ms over its queue. The main thread
// hands it snapshots; results come back to the main thread, which applies
// them (ApplyResults, run through the main thread's event loop).
class TAccStkThread : public QObject {
    Q_OBJECT
public:
    TAccStkThread();
    ~TAccStkThread() override;

    // Main thread: queues the holding, or refreshes the inputs of a queued one.
    void AddAccStk(TAccStk* accStk);
    // Main thread: a queue entry that is not a holding; it ends the pass
    // it is met in (later entries wait for the next pass).
    void AddOther();
    // Main thread: a holding being freed leaves the queue.
    void Forget(TAccStk* accStk);
    // Main thread: applies finished recomputations; returns how many.
    int ApplyResults();
    // Recomputations run so far.
    int Recomputed() const { return recomputed_.load(); }
    // True when nothing is queued or being recomputed (results may still
    // wait for ApplyResults).
    bool Idle() const;

private:
    struct Item {
        std::shared_ptr<TAccStkJob> job;
    }; // null job: not a holding
    struct Result {
        TAccStk* target;
        std::weak_ptr<int> alive;
        THoldRecs holds;
        bool ok;
    };

    void Execute();
    void Pass();

    mutable std::mutex FLock;
    std::condition_variable wake_;
    std::deque<Item> AccStkList;
    std::vector<Result> results_;
    QHash<TAccStk*, std::shared_ptr<TAccStkJob>> queued_; // main thread only
    std::atomic<int> recomputed_{0};
    std::atomic<int> busy_{0};
    bool terminated_ = false;
    std::thread thread_;
};

// The global worker, created at start; nullptr before.
TAccStkThread* AccStkThread();
void SetAccStkThread(TAccStkThread* thread);

// ---- order groups -----------------------------------------------------------

class TGroupAcc {
public:
    explicit TGroupAcc(TAcc* acc) : FAcc(acc) {}
    TAcc* Acc() const { return FAcc; }
    int Weight() const { return FWeight; }
    void SetWeight(int w) { FWeight = w; }
    int Ratio() const { return FRatio; }
    void SetRatio(int r) { FRatio = r; }

private:
    TAcc* FAcc;
    int FWeight = 1;
    int FRatio = 100;
};

// The members of an account group; the list owns them.
class TGroupAccList : public OwningKeyedList<TGroupAcc> {
public:
    TGroupAccList() : OwningKeyedList<TGroupAcc>(false, Duplicates::Accept, false) {}
    TGroupAcc* AddGroupAcc(std::unique_ptr<TGroupAcc> member);
    TGroupAcc* FindGroupAcc(const QString& branch, const QString& accNo) const;
    TGroupAcc* GetGroupAcc(qsizetype i) const { return object(i); }
    int MaxWeight() const;
};

class TAccGroup {
public:
    TAccGroup() = default;
    ~TAccGroup();
    TAccGroup(const TAccGroup&) = delete;
    TAccGroup& operator=(const TAccGroup&) = delete;

    bool ChkOdrAmtLeftsComplete() const;

    QString GroupId;
    QString GroupName;
    TGroupAccList Members;
    TAccStks AccStks;
    bool QtyAsTotal = false;
};

// The orders sent for an account group at once; points at them.
class TOdrsGroup : public KeyedList<TOdr> {
public:
    // Not filed anywhere yet: CreateOdrsGroup files a new group in the
    // program's group list.
    TOdrsGroup(TAccGroup* accGroup, bool forChgPrice, Currency price, TBS bs, TRound round, TOType* oType,
               const QString& stkId, const QString& odrsGroupNo, TDateTime odrTime);

    void AddOdr(TOdr* odr);
    TOdr* GetOdr(qsizetype i) const { return object(i); }
    void Update();

    TAccGroup* AccGroup() const { return FAccGroup; }
    const QString& OdrsGroupNo() const { return FOdrsGroupNo; }
    TDateTime OdrTime() const { return FOdrTime; }
    TStk* Stk() const { return FStk; }
    TOType* OType() const { return FOType; }
    TRound Round() const { return FRound; }
    TBS BS() const { return FBS; }
    const QString& BS_Str() const { return FBSStr; }
    int Qty() const { return FQty; }
    int QtyCanceled() const { return FQtyCanceled; }
    int QtyDealed() const { return FQtyDealed; }
    int QtyLeft() const { return FQtyLeft; }
    Currency Price() const { return FPrice; }
    TOdrStatus Status() const { return FStatus; }
    bool CanCancel() const { return FCanCancel; }
    QString StkId() const;
    QString StkId6() const;
    QString StkName() const;
    QString StkId6Name() const;

    bool Expanded = true;
    bool ForChgPrice = false;
    bool LocalForce = false;
    QString LocalForcePW;

private:
    TAccGroup* FAccGroup;
    QString FOdrsGroupNo;
    TDateTime FOdrTime;
    TStk* FStk = nullptr;
    QString FStkId6;
    TOType* FOType;
    TRound FRound;
    TBS FBS;
    QString FBSStr;
    int FQty = 0, FQtyCanceled = 0, FQtyDealed = 0, FQtyLeft = 0;
    Currency FPrice;
    TOdrStatus FStatus = osNew;
    bool FCanCancel = false;
};

// All groups of the day by order time "hhmmss"; the newest first within a
// second. The list owns the groups.
class TOdrsGroups : public OwningKeyedList<TOdrsGroup> {
public:
    TOdrsGroups() : OwningKeyedList<TOdrsGroup>(true, Duplicates::Accept, false) {}
    TOdrsGroup* AddOdrsGroup(std::unique_ptr<TOdrsGroup> group);
    TOdrsGroup* GetOdrsGroup(qsizetype i) const { return object(i); }
    QStringList OrdSeqNoList;
};

// The global group list, created at start; nullptr before.
TOdrsGroups* OdrsGroups();
void SetOdrsGroups(TOdrsGroups* groups);

// A new group, filed in the global group list, which owns it; nullptr when
// there is no group list.
TOdrsGroup* CreateOdrsGroup(TAccGroup* accGroup, bool forChgPrice, Currency price, TBS bs, TRound round, TOType* oType,
                            const QString& stkId, const QString& odrsGroupNo, TDateTime odrTime);
