/*
 * Sets up the program state that one fuzz input runs in and checks the order books afterwards.
 * Records and ApplySettings turn raw bytes into records and settings; a world's Begin then makes
 * fresh books and accounts, and its End walks the books, stops on a broken rule and frees them.
 * The worlds live as long as the process and share global slots and sinks, so Begin claims its
 * slots again for each input. Orders point to accounts, so both worlds free the orders first.
 * Values read on the way go through Touch, so that the reads really happen.
 */
#include "tests/fuzz/FuzzWorld.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include "common/AnsiCodec.h"
#include "model/market/Contracts.h"
#include "common/Clock.h"
#include "model/market/ExFtrDefs.h"
#include "model/market/FtrDefs.h"
#include "model/market/FtrIds.h"
#include "model/trading/HoldDefs.h"
#include "model/market/QELDefs.h"
#include "model/market/RefFileLists.h"
#include "model/core/QELGlobals.h"
#include "common/Sinks.h"
#include "common/WenloXml.h"
#include "model/trading/XMatDefs.h"
#include "model/trading/XOdrBooks.h"
#include "model/wire/XOdrReq.h"
#include "model/trading/XPosDefs.h"
#include "model/core/Services.h"
#include "model/core/ProgramState.h"

namespace fuzz {

namespace {

// Volatile, so the compiler must keep the stores and with them the reads that feed them.
volatile uint64_t g_sink = 0;

// 2026-01-05 09:30 in UTC+8: the order times and sessions of every run agree.
const TDateTime kNow = EncodeDate(2026, 1, 5) + EncodeTime(9, 30, 0, 0);

void FixClock()
{
    static const bool fixed = [] {
        // Turns days into milliseconds, rounds to the nearest one because a TDateTime fraction is
        // inexact, and takes off eight hours to get UTC. 20458 days and 09:30 make 1767605400000,
        // less 28800000 gives 1767576600000, which is 01:30 UTC.
        const int64_t ms = int64_t((kNow - EncodeDate(1970, 1, 1)) * 86400000.0 + 0.5) - 8 * 3600 * 1000;
        SetClockSource([ms] { return ms; });
        return true;
    }();
    (void)fixed;
}

// Sets the globals that ApplySettings can change as well as the fixed ones, so a setting from one
// input does not leak into the next.
void DefaultSettings()
{
    AP_ID = QStringLiteral("QK");
    EXT_AP_ID = QStringLiteral("ZW");
    DMA_AP_ID = QStringLiteral("I");
    External = true;
    QTDTime = 0;
    Product_NO = 0;
    lates_Enabled = false;
    IsDemo = false;
    FtrBranchId = QStringLiteral("098");
    fcm_no = QStringLiteral("F000001");
    net_seqno.clear();
    Newapcode = false;
    EnFtrSubacc = false;
}

} // namespace

// Splits at '\n', takes one '\r' off each end and drops empty records: "!8N\r\n\nabc" gives "!8N"
// and "abc".
QList<QByteArray> Records(const uint8_t* data, size_t size)
{
    QList<QByteArray> out;
    const QByteArray all = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    qsizetype start = 0;
    // The case start == size is let in on purpose: it yields one empty record, which is dropped,
    // and then start moves past the end. Empty input and a trailing newline both end this way.
    while (start <= all.size()) {
        qsizetype end = all.indexOf('\n', start);
        if (end < 0) end = all.size();
        QByteArray r = all.mid(start, end - start); // a deep copy: the input is only lent
        if (r.endsWith('\r')) r.chop(1);
        if (!r.isEmpty()) out.append(r);
        start = end + 1;
    }
    return out;
}

// The defaults are set even when there is no setting record. Only a first record that starts with
// '!' is read, and it is removed so the handlers never get it; a later '!' record stays as data.
void ApplySettings(QList<QByteArray>& records)
{
    DefaultSettings();
    if (records.isEmpty() || !records.first().startsWith('!')) return;
    // Letters apply from left to right, so the last one wins: "!81N" ends with Product_NO 1 and
    // lates_Enabled true. The '!' itself and unknown letters do nothing.
    for (char c : records.takeFirst()) {
        switch (c) {
        case '8': Product_NO = 98; break;
        case '0': Product_NO = 0; break;
        case '1': Product_NO = 1; break;
        case 'N': lates_Enabled = true; break;
        case 'D': IsDemo = true; break;
        default: break;
        }
    }
}

// Prints before aborting, because the abort ends the process and the text is then the only sign of
// which rule broke.
void Check(bool ok, const char* what)
{
    if (ok) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

void EnsureApp(const char* name)
{
    if (QCoreApplication::instance()) return;
    // QCoreApplication keeps references to argc and argv, so these have to live as long as the
    // application object, which is never deleted. The name of the first call is the one that
    // stays.
    static int argc = 1;
    static QByteArray argv0(name);
    static char* argv[] = {argv0.data(), nullptr};
    new QCoreApplication(argc, argv);
}

QString MemoryTempDir(const char* name)
{
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    // Prefers the memory file system, which spares the disk when many inputs write files, and
    // falls back to the usual temporary folder when it is missing or not writable.
    const QString base = shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
    // One folder serves the whole process: the first call's name decides it, and later calls get
    // the same path. QTemporaryDir removes the folder at normal exit, not after an abort.
    static QTemporaryDir dir(base + u'/' + QString::fromLatin1(name) + QStringLiteral("-XXXXXX"));
    Check(dir.isValid(), "a temporary folder");
    return dir.path() + u'/';
}

void DropSinks()
{
    class NullSinks : public ILogSink, public IErrorSink {
    public:
        void log(const QString&) override {}
        void addErr(const QString&) override {}
    };
    // Declared before the two registrations, so it is destroyed after them and neither slot is
    // left pointing at a dead sink.
    static NullSinks sinks;
    static TRegistration log(LogSinkSlot(), &sinks);
    static TRegistration err(ErrorSinkSlot(), &sinks);
}

// Holds the slot for the process; again after DestroyQELObj let it go.
template <class I>
void Hold(TSlot<I>& slot, I* impl, TRegistration& held)
{
    // Makes repeated calls cheap: the registration is renewed only when the slot no longer holds
    // this object.
    if (slot.Get() == impl) return;
    // Releases the old registration first. The right-hand side of the next line is built before
    // the assignment, so without this the new registration would be made while the old one still
    // stood.
    held.Reset();
    held = TRegistration(slot, impl);
}

TRegistration& StkGatewayReg()
{
    // Called before held is built, so any static that Services() sets up on first use is destroyed
    // after held, whose own cleanup may still need the slot.
    Services();
    static TRegistration held;
    return held;
}

TRegistration& XGatewayReg()
{
    Services();
    static TRegistration held;
    return held;
}

// Reads the length and both end characters, so a string whose memory is gone is noticed under a
// sanitizer. The front and back of an empty string must not be read.
void Touch(const QString& s)
{
    g_sink = g_sink + uint64_t(s.size());
    if (!s.isEmpty()) g_sink = g_sink + s.front().unicode() + s.back().unicode();
}

void Touch(std::initializer_list<int64_t> values)
{
    for (int64_t v : values) g_sink = g_sink + uint64_t(v);
}

QString FromWire(const QByteArray& bytes) { return FromAnsi(bytes); }

TDateTime FuzzGateway::TradingDate() const { return EncodeDate(2026, 1, 5); }
// Matches the fixed clock, so the gateway's time and the program's time can't drift apart between
// runs.
TDateTime FuzzGateway::GatewayClock() const { return kNow; }

// An empty result from loadfromstring counts as success. The return name is set first, so it is in
// place while the record is parsed.
bool LoadReport(TWenloXml& xml, const QByteArray& record)
{
    xml.setRetname(QStringLiteral("ack"));
    return xml.loadfromstring(record).isEmpty();
}

// ---- Stocks ---------------------------------------------------------------------

namespace {

// The id comes padded with spaces to six characters, as in "2330  "; Id keeps the padding and only
// the name drops it.
std::unique_ptr<TStk> NewStk(const char* id6, const char* industry, int ref, int ceil, int floor)
{
    TStkMasterRec rec;
    rec.Id = QString::fromLatin1(id6);
    rec.Name = QStringLiteral("測試") + rec.Id.trimmed();
    rec.RefPrice = Currency(ref);
    rec.CeilPrice = Currency(ceil);
    rec.FloorPrice = Currency(floor);
    rec.IndustryId = QString::fromLatin1(industry);
    rec.StkType = QStringLiteral("1");
    rec.MarkDayTrade = mdY;
    return std::make_unique<TStk>(rec);
}

// Reads every part of an order that a screen or lookup could use. The account, stock and order
// types may be null and are tested; the fill and change lists may not.
void ReadOdr(const TOdr* o)
{
    Touch(o->KeyOK());
    Touch(o->KeyFail());
    Touch(o->StkId());
    Touch(o->StkId6Name());
    Touch(o->TimeKey());
    Touch(o->ErrMsg);
    Touch(o->ErrCode());
    Touch(o->Source());
    Touch(o->OdrSeqNo());
    Touch({o->Qty(), o->QtyLeft(), o->Price().raw()});
    if (o->OType()) Touch(o->OType()->Id());
    if (o->OType9()) Touch(o->OType9()->Id());
    if (o->Acc()) Touch(o->Acc()->BranchID);
    if (o->Stk()) Touch(o->Stk()->Id);
    Check(o->Mats && o->Chgs, "a filed stock order has its fill and change lists");
    Touch({o->Mats->count(), o->Chgs->count()});
}

// Returns a set, so an order entered twice in a book appears once. Comparisons of these sets
// therefore show which orders a book holds, not how often.
std::set<TOdr*> Entries(const TOdrList& book)
{
    std::set<TOdr*> out;
    for (qsizetype i = 0; i < book.Count(); ++i) {
        TOdr* o = book.GetOdr(i);
        Check(o, "a book entry holds an order");
        Touch(book.Key(i));
        ReadOdr(o);
        out.insert(o);
    }
    return out;
}

template <typename T>
bool Includes(const std::set<T*>& all, const std::set<T*>& subset)
{
    for (T* o : subset)
        if (!all.count(o)) return false;
    return true;
}

} // namespace

StkWorld& StkWorld::Get()
{
    static StkWorld* world = new StkWorld(); // kept for the process
    return *world;
}

StkWorld::StkWorld() : market_(std::make_unique<TMarket>())
{
    FixClock();
    SetGlobalMarket(market_.get());
    Hold<IGatewayServices>(Services().Gateway, &gateway_, StkGatewayReg());
    gateway_.errTexts.insert(QStringLiteral("00123"), QStringLiteral("餘額不足"));
    gateway_.errTexts.insert(QStringLiteral("00502"), QStringLiteral("X"));
    // The list is global and may already have entries, so it is emptied before the types are
    // added.
    OTypes().clear();
    for (const char* id : {"0", "1", "2", "3", "4", "5", "6", "9", "A"})
        OTypes().AddOType(
            std::make_unique<TOType>(QString::fromLatin1(id), true, QStringLiteral("類") + QString::fromLatin1(id)));
    struct Row {
        const char* id;
        const char* industry;
        int ref, ceil, floor;
    } rows[] = {
        {"2330  ", "24", 500, 550, 450},                                                                // stock
        {"2317  ", "31", 100, 110, 90},  {"1101  ", "01", 40, 44, 36}, {"0050  ", "00", 150, 165, 135}, // ETF
        {"030012", "00", 2, 3, 1},                                                                      // warrant
        {"B12345", "00", 100, 101, 99},                                                                 // bond
        {"00679B", "00", 30, 33, 27},
    };
    for (const Row& r : rows) market_->AddStk(NewStk(r.id, r.industry, r.ref, r.ceil, r.floor));
}

void StkWorld::Begin()
{
    // The market and gateway are global and may have been replaced since the last input, so both
    // are claimed again before anything uses them.
    SetGlobalMarket(market_.get());
    Hold<IGatewayServices>(Services().Gateway, &gateway_, StkGatewayReg());
    DefaultSink().clear();
    // Comes before the accounts are cleared, since orders still in the old books point to them.
    CreateStkBooks();
    accs_.clear();
    list_ = std::make_unique<TAccList>(true);
    // Two branches share account number 0012345 and one branch has two accounts, so a lookup that
    // ignores either half of the key finds the wrong one.
    struct Row {
        const char* branch;
        const char* accNo;
    } rows[] = {
        {"9A9", "0012345"},
        {"9A9", "0054321"},
        {"9A8", "0012345"},
    };
    for (const Row& r : rows) {
        auto acc = std::make_unique<TAcc>();
        acc->CompanyID = QStringLiteral("9A00");
        acc->BranchID = QString::fromLatin1(r.branch);
        acc->AccNo = QString::fromLatin1(r.accNo);
        acc->AccNo6 = acc->AccNo.left(6);
        acc->SetName(QStringLiteral("王小明"));
        // The list gets a bare pointer and accs_ keeps the ownership, so the account must stay in
        // accs_ for as long as the list is used.
        list_->AddAcc(acc.get());
        accs_.push_back(std::move(acc));
    }
}

TAcc* StkWorld::FindAcc(const QString& branch, const QString& accNo) const { return list_->FindAcc(branch, accNo); }

// Adds every order it meets to the caller's set and stops the process at the first broken rule.
// Nothing is changed in the books, so it can run between two records as well as at the end.
void StkWorld::Walk(std::set<TOdr*>& all)
{
    TStkBooks& b = StkBooks();
    const std::set<TOdr*> ok = Entries(b.OdrsOK);
    const std::set<TOdr*> fail = Entries(b.OdrsFail);
    const std::set<TOdr*> disp = Entries(b.OdrsDisp);
    // Orders still waiting or sent have no final status, so they are only read and collected, not
    // tested against a status.
    for (const TOdrList* other :
         {static_cast<const TOdrList*>(&b.OdrsNew), static_cast<const TOdrList*>(&b.OdrsSent),
          static_cast<const TOdrList*>(&b.OdrsChg), static_cast<const TOdrList*>(&b.OdrsChgSent)}) {
        const std::set<TOdr*> e = Entries(*other);
        all.insert(e.begin(), e.end());
    }
    for (TOdr* o : ok) {
        Check(o->Status() == osOK, "accepted orders are OK");
        Check(b.OdrsOK.FindOdr(o->KeyOK()) != nullptr, "an accepted order is found by its key");
        if (o->Acc()) Check(o->Acc()->OkOdrs->Contains(o), "an accepted order is in its account's book");
    }
    for (TOdr* o : fail) {
        Check(o->Status() == osErr, "rejected orders are in error");
        Check(o->QtyLeft() == 0, "rejected orders have nothing left");
        Check(b.OdrsFail.FindOdr(o->KeyFail()) != nullptr, "a rejected order is found by its key");
    }
    std::set<TOdr*> filed = ok;
    filed.insert(fail.begin(), fail.end());
    // A shared order would shrink the union: three accepted and two rejected with one in common
    // make 4, not 5.
    Check(filed.size() == ok.size() + fail.size(), "no order is both accepted and rejected");
    Check(filed == disp, "the display book shows every filed order and no other");
    for (const auto& acc : accs_) {
        const std::set<TOdr*> accDisp = Entries(*acc->AccOdrsDisp);
        const std::set<TOdr*> accOk = Entries(*acc->OkOdrs);
        // Both account books of accepted orders must be subsets of the global one; neither has to
        // be complete here, as the loop over ok above tests the other direction for OkOdrs.
        const std::set<TOdr*> accQt = Entries(*acc->QTOkOdrs);
        Check(Includes(disp, accDisp), "an account shows only filed orders");
        Check(Includes(ok, accOk) && Includes(ok, accQt), "an account's accepted orders are accepted");
        for (TOdr* o : accOk) Check(o->Acc() == acc.get(), "an account's book holds its own orders");
        for (const auto& item : *acc->AccStks) {
            Check(item.obj != nullptr, "a holding entry holds a holding");
            Touch(item.key);
        }
        all.insert(accDisp.begin(), accDisp.end());
    }
    all.insert(filed.begin(), filed.end());
}

void StkWorld::End()
{
    // Starts from the orders the input made itself, so Walk adds to those and not to an empty set.
    std::set<TOdr*> all = made_;
    Walk(all);
    // The store frees the input's orders with the books.
    CreateStkBooks();
    // Follows the new books, because the old orders had to go while their accounts still existed.
    // made_ holds only pointers to those freed orders and is emptied for the same reason.
    accs_.clear();
    list_.reset();
    made_.clear();
    DefaultSink().clear();
}

// ---- Derivatives ----------------------------------------------------------------

namespace {

// For "TXF", "202601" and "A6" the NewId becomes TXFA6. The constructor gets the id without outer
// spaces, while IdYYYYMM uses it as NewId3ToId returns it. FtrList takes the ownership, and the
// returned pointer is only lent.
TFtr* AddFuture(const char* code, const char* yyyymm, const char* my)
{
    auto f = std::make_unique<TFtr>(NewId3ToId(QString::fromLatin1(code)).trimmed(), QString::fromLatin1(yyyymm));
    f->NewId3 = QString::fromLatin1(code);
    f->NewId = f->NewId3 + QString::fromLatin1(my);
    f->IdYYYYMM = NewId3ToId(f->NewId3) + f->YYYYMM;
    f->SetCeilPrice(Currency(18000));
    f->SetFloorPrice(Currency(15000));
    return FtrList->AddFtr(std::move(f));
}

void AddOption(int strike, TCP cp)
{
    OptList->AddOpt(std::make_unique<TOpt>(QStringLiteral("TXO"), Currency(strike), cp, QStringLiteral("202601")));
}

void AddExFuture(const char* id, const char* yyyymm, int pbase)
{
    auto f = std::make_unique<TExFtr>(QString::fromLatin1(id), QString::fromLatin1(yyyymm));
    f->PBase = pbase;
    ExFtrList->AddExFtr(std::move(f));
}

// Builds the fixed-width line that TExOpt parses: the '2', nine characters of id, six of month,
// six of strike, four zeros, then the call or put letter at offset 26. Strike 16500 is written
// 016500. leftJustified pads but does not cut, so an id over nine characters would shift every
// later column.
void AddExOption(const char* id, const char* yyyymm, int strike, char cp)
{
    QByteArray line = "2" + QByteArray(id).leftJustified(9, ' ') + QByteArray(yyyymm)
                      + QByteArray::number(strike).rightJustified(6, '0') + "0000" + QByteArray(1, cp);
    // Pads to column 58 before the next fields are added, which take 8, 12 and 3 characters and
    // end at 81; the line is then filled to 97.
    line = line.leftJustified(58, ' ') + "00000100" + "000010000000" + "000";
    line = line.leftJustified(97, ' ');
    ExOptList->AddExOpt(std::make_unique<TExOpt>(line));
}

class FuzzLogin : public ILoginIdentity {
public:
    QString LoginID() const override { return QStringLiteral("A123456789"); }
    QString AgentID() const override { return QStringLiteral("S01"); }
    QString BranchID() const override { return QString(); }
};

// The counterpart of ReadOdr for derivatives. The second leg, the account and both position links
// may be null, so each is tested before use.
void ReadXOdr(const TXOdr* o)
{
    Touch(o->KeyOK());
    Touch(o->KeyFail());
    Touch(o->Id());
    Touch(o->ErrMsg);
    Touch(o->ErrCode());
    Touch(o->AckNo());
    Touch(o->OdrSeqNo());
    Touch(o->SettleDate());
    Touch(o->DNTrading());
    Touch(o->OdrLimit_Str());
    Touch(o->YYYYMM());
    Touch(o->CP_Str());
    Touch({o->Qty(), o->QtyXLeft(), o->SQty(), o->Price().raw(), o->Price2().raw()});
    if (o->Quote()) Touch(o->Quote()->FullID());
    if (o->Opt2()) Touch(o->Opt2()->FullID());
    if (o->XAcc()) Touch(o->XAcc()->BranchID);
    if (o->XAccFtrOpt) Touch(o->XAccFtrOpt->Id());
    if (o->XAccDouble) Touch(o->XAccDouble->Id());
    Check(o->XMats && o->XChgs, "a filed order has its fill and change lists");
    Touch({o->XMats->count(), o->XChgs->count()});
}

std::set<TXOdr*> Entries(const TXOdrList& book)
{
    std::set<TXOdr*> out;
    for (qsizetype i = 0; i < book.Count(); ++i) {
        TXOdr* o = book.GetXOdr(i);
        Check(o, "a book entry holds an order");
        Touch(book.Key(i));
        ReadXOdr(o);
        out.insert(o);
    }
    return out;
}

} // namespace

XWorld& XWorld::Get()
{
    static XWorld* world = new XWorld(); // kept for the process
    return *world;
}

XWorld::XWorld()
{
    FixClock();
    // Static, and declared before its registration, so the object is still there when the
    // registration is destroyed at exit.
    static FuzzLogin login;
    static TRegistration loginReg;
    Hold<ILoginIdentity>(Services().LoginIdentity, &login, loginReg);
    Hold<IGatewayServices>(Services().Gateway, &gateway_, XGatewayReg());
    gateway_.errTexts.insert(QStringLiteral("00512"), QStringLiteral("價格超出漲跌幅"));
}

void XWorld::Begin()
{
    Hold<IGatewayServices>(Services().Gateway, &gateway_, XGatewayReg());
    DefaultSink().clear();
    // Frees the old orders before the instrument lists below, since orders point to the
    // instruments in those lists.
    CreateXOdrBooks();
    // Foreign lists go before domestic ones, and they are built again in the opposite order.
    FreeExFtrOptLists();
    FreeFtrOptLists();
    CreateFtrOptLists();
    CreateExFtrOptLists();
    AddFuture("TXF", "202601", "A6");
    AddFuture("TXF", "202602", "B6");
    AddFuture("MXF", "202601", "A6");
    AddOption(16500, cpCall);
    AddOption(16600, cpCall);
    AddOption(16500, cpPut);
    // The two foreign futures differ in PBase, 0 and 32, so prices with and without a base both
    // get exercised.
    AddExFuture("CMENQ", "202603", 0);
    AddExFuture("CBTZN", "202603", 32);
    AddExOption("CMENQ", "202603", 16500, 'C');
    accs_.clear();
    struct Row {
        const char* branch;
        const char* accNo;
    } rows[] = {
        {"F01", "0012345"},
        {"098", "0012345"},
        {"F01", "0054321"},
    };
    for (const Row& r : rows) {
        auto a = std::make_unique<TXAcc>();
        a->BranchID = QString::fromLatin1(r.branch);
        a->AccNo = QString::fromLatin1(r.accNo);
        a->AccNo6 = a->AccNo.left(6);
        a->CompanyID = QStringLiteral("6460");
        a->fcm_no = QStringLiteral("F002000");
        a->SetName(QStringLiteral("Test"));
        accs_.push_back(std::move(a));
    }
}

// Falls back to the first account when nothing matches, so an unknown account in the input still
// leads to a usable one. It needs a Begin before it: front() on an empty vector is undefined.
TXAcc* XWorld::AccFor(const QString& branch, const QString& accNo) const
{
    for (const auto& a : accs_)
        if (a->BranchID == branch.trimmed() && a->AccNo == accNo.trimmed()) return a.get();
    return accs_.front().get();
}

void XWorld::Walk(std::set<TXOdr*>& all)
{
    TXOdrBooks& b = XOdrBooks();
    const std::set<TXOdr*> ok = Entries(b.XOdrsOK);
    const std::set<TXOdr*> fail = Entries(b.XOdrsFail);
    const std::set<TXOdr*> disp = Entries(b.XOdrsDisp);
    for (TXOdr* o : ok) {
        Check(o->Status() == osOK, "accepted orders are OK");
        Check(b.XOdrsOK.FindXOdr(o->KeyOK()) != nullptr, "an accepted order is found by its key");
    }
    for (TXOdr* o : fail) {
        Check(o->Status() == osErr, "rejected orders are in error");
        Check(o->QtyXLeft() == 0, "rejected orders have nothing left");
        Check(b.XOdrsFail.FindXOdr(o->KeyFail()) != nullptr, "a rejected order is found by its key");
    }
    std::set<TXOdr*> filed = ok;
    filed.insert(fail.begin(), fail.end());
    Check(filed.size() == ok.size() + fail.size(), "no order is both accepted and rejected");
    // Weaker than the stock rule: the display book may leave out a filed order, but must not show
    // one that isn't filed.
    Check(Includes(filed, disp), "the display book shows only filed orders");
    for (const auto& a : accs_) {
        const std::set<TXOdr*> accOk = Entries(*a->OkXOdrs);
        const std::set<TXOdr*> accQt = Entries(*a->QTOkXOdrs);
        Check(Includes(ok, accOk) && Includes(ok, accQt), "an account's accepted orders are accepted");
        // Each position is checked against its owner and the global accepted book, so a position
        // can't keep an order that was rejected or belongs to no book.
        for (const auto& item : *a->XAccFtrOpts) {
            Check(item.obj != nullptr, "a position entry holds a position");
            TXAccFtrOpt* p = item.obj;
            Touch(p->Id());
            Check(p->XAcc() == a.get(), "a position belongs to its account");
            Check(Includes(ok, Entries(p->OkXOdrs)), "a position's orders are accepted");
            Touch({p->Buying, p->Selling, p->BDeal, p->SDeal});
        }
        for (const auto& item : *a->XAccDoubles) {
            Check(item.obj != nullptr, "a spread position entry holds a position");
            TXAccDouble* d = item.obj;
            Touch(d->Id());
            Check(Includes(ok, Entries(d->OkXOdrs)), "a spread position's orders are accepted");
            if (d->XAccFtrOpt1()) Touch(d->XAccFtrOpt1()->Id());
            if (d->XAccFtrOpt2()) Touch(d->XAccFtrOpt2()->Id());
        }
    }
    all.insert(filed.begin(), filed.end());
}

void XWorld::End()
{
    std::set<TXOdr*> all = made_;
    // Runs while the books and instruments still exist. The check on foreign futures follows it
    // because it reads the same orders, which are gone once the books are made anew.
    Walk(all);
    // Every instrument an order names is in a list, a foreign month a
    // report brought included.
    for (TXOdr* o : all)
        if (auto* f = dynamic_cast<TExFtr*>(o->Quote()))
            Check(ExFtrList->IndexOfItem(f) >= 0, "a foreign future is listed");
    // The store frees the input's orders with the books; the lists go at the
    // next input.
    CreateXOdrBooks();
    accs_.clear();
    made_.clear();
    DefaultSink().clear();
}

// ---- Base files -----------------------------------------------------------------

DomesticLists::DomesticLists()
{
    FixClock();
    DefaultSink().clear();
    // A plain global pointer: the destructor deletes it, so only one of these objects may exist at
    // a time.
    FlowGroups = new TFlowGroups();
    FlowGroups->SetSorted(false);
    FlowGroups->AddFlowGroup(
        std::make_unique<TFlowGroup>(QStringLiteral("01"), QStringLiteral("R;0845;1345;20260115")));
    FlowGroups->AddFlowGroup(
        std::make_unique<TFlowGroup>(QStringLiteral("02"), QStringLiteral("P;1500;0500;20260116")));
    Contracts = new TContracts();
    CreateFtrOptLists();
}

DomesticLists::~DomesticLists()
{
    // Undoes the constructor in reverse: the instrument lists, then the contracts, then the flow
    // groups.
    FreeFtrOptLists();
    delete Contracts;
    // Set to null so that code testing the pointer, as RefFileState's destructor does, sees that
    // there are no contracts.
    Contracts = nullptr;
    delete FlowGroups;
    FlowGroups = nullptr;
    DefaultSink().clear();
}

ForeignLists::ForeignLists()
{
    DefaultSink().clear();
    CreateExFtrOptLists();
    ExFtrMapping->R62VYN.AddMapping("CME", "ES", "", "ES", "1", "1");
    ExFtrMapping->R62Pats.AddMapping("CME", "ES", "CME", "S&P500", "1", "1");
}

ForeignLists::~ForeignLists()
{
    // The mappings added in the constructor are not removed singly; the next object starts by
    // making the lists again.
    FreeExFtrOptLists();
    DefaultSink().clear();
}

// ---- The program state's books -----------------------------------------------------

void CheckProgramBooks()
{
    // Works on the program's own books, not a world's, and is stricter on keys: the lookup must
    // return this very order, where Walk accepts any order found.
    TStkBooks& b = StkBooks();
    for (qsizetype i = 0; i < b.OdrsOK.Count(); ++i) {
        TOdr* o = b.OdrsOK.GetOdr(i);
        Check(o != nullptr, "an accepted entry holds an order");
        ReadOdr(o);
        Check(!b.OdrsFail.Contains(o), "no stock order is both accepted and failed");
        Check(b.OdrsOK.FindOdr(o->KeyOK()) == o, "an accepted stock order is found by its key");
        if (o->Acc()) Check(o->Acc()->OkOdrs->Contains(o), "an accepted stock order is in its account's book");
    }
    for (qsizetype i = 0; i < b.OdrsFail.Count(); ++i)
        Check(b.OdrsFail.GetOdr(i) != nullptr, "a failed entry holds an order");
    TXOdrBooks& x = XOdrBooks();
    for (qsizetype i = 0; i < x.XOdrsOK.Count(); ++i) {
        TXOdr* o = x.XOdrsOK.GetXOdr(i);
        Check(o != nullptr, "an accepted entry holds an order");
        ReadXOdr(o);
        Check(!x.XOdrsFail.Contains(o), "no derivative order is both accepted and failed");
        Check(x.XOdrsOK.FindXOdr(o->KeyOK()) == o, "an accepted derivative order is found by its key");
        // A foreign order is filed in its account's book by its number alone,
        // so one of a number the account already holds (from another trading
        // date) is logged there as a duplicate and left out.
        if (TXAcc* acc = o->XAcc())
            Check(acc->OkXOdrs->Contains(o) || (o->isEx && acc->OkXOdrs->FindXOdr(o->AckNo())),
                  "an accepted derivative order is in its account's book");
    }
    for (qsizetype i = 0; i < x.XOdrsFail.Count(); ++i)
        Check(x.XOdrsFail.GetXOdr(i) != nullptr, "a failed entry holds an order");
}

ScopedState::ScopedState()
{
    // Creates the state only when there is none. The destructor resets it and doesn't destroy it,
    // so later inputs reuse the same objects.
    if (!QELObjCreated()) CreateQELObj();
}

ScopedState::~ScopedState() { ResetQELObj(); }

RefFileState::RefFileState()
{
    if (!QELObjCreated()) CreateQELObj();
}

RefFileState::~RefFileState()
{
    // What points into a list goes before it: the reference-file lists, the
    // foreign families and instruments, the domestic ones, then the stocks.
    FreeRefFileLists();
    // The contracts are emptied and not deleted, so the pointers stay valid for the next input.
    if (ExContracts) ExContracts->Clear();
    FreeExFtrOptLists();
    if (Contracts) Contracts->Clear();
    FreeFtrOptLists();
    if (TMarket* market = GlobalMarket()) market->Clear();
    // Puts empty lists back, so code that runs after this object finds lists and not null
    // pointers.
    CreateFtrOptLists();
    CreateExFtrOptLists();
    CreateRefFileLists();
}

// Needs the program state to exist already, as it adds to the global market, account lists and
// instrument lists. When made is given it receives every new account, so the caller can reach them
// later; null is allowed.
void FillReportState(std::vector<TAccObj*>* made)
{
    for (const char* id : {"2330  ", "2317  ", "1101  ", "0050  "})
        GlobalMarket()->AddStk(NewStk(id, "24", 100, 110, 90));
    struct Row {
        const char* branch;
        const char* accNo;
    } rows[] = {{"9A9", "0012345"}, {"9A9", "0054321"}};
    for (const Row& r : rows) {
        auto* acc = new TAcc;
        if (made) made->push_back(acc);
        acc->CompanyID = QStringLiteral("9A00");
        acc->BranchID = QString::fromLatin1(r.branch);
        acc->AccNo = QString::fromLatin1(r.accNo);
        acc->AccNo6 = acc->AccNo.left(6);
        AccList()->AddAcc(acc);
    }
    // Both accounts have the number 0012345 and differ in branch alone, so a report is matched
    // correctly only if its branch is read.
    for (const char* branch : {"098", "F01"}) {
        auto* xacc = new TXAcc;
        if (made) made->push_back(xacc);
        xacc->BranchID = QString::fromLatin1(branch);
        xacc->AccNo = QStringLiteral("0012345");
        xacc->AccNo6 = QStringLiteral("001234");
        xacc->CompanyID = QStringLiteral("6460");
        xacc->fcm_no = QStringLiteral("F002000");
        XAccList()->AddXAcc(xacc);
    }
    // One instrument of each kind: a domestic future, a call option and a foreign future.
    AddFuture("TXF", "202601", "A6");
    AddOption(16500, cpCall);
    AddExFuture("CMENQ", "202603", 0);
}

} // namespace fuzz
