// The program state: built, filled and destroyed twice in one process, each
// build starting clean; settings read before the build are kept; one state
// at a time.
#include <gtest/gtest.h>
#include <memory>
#include <tuple>
#include <vector>
#include "model/trading/AccDefs.h"
#include "model/market/Contracts.h"
#include "model/market/ExFtrDefs.h"
#include "model/market/FtrDefs.h"
#include "model/market/FtrIds.h"
#include "common/Header.h"
#include "model/trading/HoldDefs.h"
#include "model/trading/OdrDefs.h"
#include "model/trading/OdrStore.h"
#include "model/core/ProgramState.h"
#include "model/core/QELGlobals.h"
#include "model/market/QuoteDefs.h"
#include "model/core/Services.h"
#include "model/market/StkDefs.h"
#include "common/TextUtil.h"
#include "model/trading/TouchDefs.h"
#include "model/trading/XOdrBooks.h"
#include "model/trading/XOdrDefs.h"

namespace {

// Every program-wide setting the state puts back.
auto Settings()
{
    // make_tuple copies the values, so a result taken earlier works as a snapshot that later
    // assignments do not alter. Two snapshots compare with one ==. A setting added to the state
    // belongs both here and in ChangeEverySetting, or its restoring goes untested.
    return std::make_tuple(AP_ID, EXT_AP_ID, External, QTDTime, lates_Enabled, DMA_AP_ID, FtrBranchId, fcm_no,
                           net_seqno, Newapcode, FtrCompanyCode, Product_NO, ResetTime, EnFtrSubacc, IsDemo, IsDemo2,
                           IsDemoServer, PatsReqAccNo, PatsReqPW, GetIsCHT(), TouchSettingsFile(),
                           PriceColors().Up.Fore, PriceColors().Ceil.Back, GlobalMktInfo().Idx);
}

void ChangeEverySetting()
{
    // The literals have to differ from the defaults. The test compares the tuples as a whole, so
    // one literal equal to its default would go unnoticed as long as another setting changed.
    AP_ID = QStringLiteral("ZX");
    EXT_AP_ID = QStringLiteral("ZY");
    // Flags are flipped rather than set, so they change whatever their default is.
    External = !External;
    QTDTime = 7;
    lates_Enabled = !lates_Enabled;
    DMA_AP_ID = QStringLiteral("J");
    FtrBranchId = QStringLiteral("099");
    fcm_no = QStringLiteral("F000009");
    net_seqno = QStringLiteral("ZX1");
    Newapcode = !Newapcode;
    FtrCompanyCode = QStringLiteral("6460");
    Product_NO = 98;
    ResetTime = QStringLiteral("0600");
    EnFtrSubacc = !EnFtrSubacc;
    IsDemo = !IsDemo;
    IsDemo2 = !IsDemo2;
    IsDemoServer = !IsDemoServer;
    PatsReqAccNo = QStringLiteral("pats1");
    PatsReqPW = QStringLiteral("s3cret");
    SetIsCHT(!GetIsCHT());
    SetTouchSettingsFile(QStringLiteral("/tmp/elsewhere.ini"));
    // XOR flips the low 24 bits, so the colour differs from any starting value: 0x000000 becomes
    // 0xFFFFFF and 0xFF0000 becomes 0x00FFFF.
    PriceColors().Up.Fore ^= 0xFFFFFF;
    PriceColors().Ceil.Back ^= 0xFFFFFF;
    GlobalMktInfo().Idx = 12345;
}

// One object standing in for every service.
class AllServices : public IGatewayServices,
                    public IExFtrHoldQuery,
                    public ITransportServices,
                    public ILoginIdentity,
                    public IReplayState,
                    public IRTXHoldsView,
                    public IHoldsView,
                    public IPhonicOverrides {
public:
    // The answers are empty, zero, null or fixed flags, since the tests look only at which slots
    // are filled and by whom. A method added to one of the eight interfaces as pure virtual needs
    // a stub here before the class can be created again.
    QString ErrText(const QString&) const override { return {}; }
    QString ExternalIP() const override { return {}; }
    TDateTime TradingDate() const override { return 0; }
    TDateTime GatewayClock() const override { return 0; }
    TStk* FindEStk(const QString&) const override { return nullptr; }
    void GetExFtrHold(TXAcc*, bool) override {}
    void RetryHeldBackFills() override {}
    QString LoginID() const override { return {}; }
    QString AgentID() const override { return {}; }
    QString BranchID() const override { return QString(); }
    bool LoadAckMatOK() const override { return true; }
    TXAcc* XAcc() const override { return nullptr; }
    void SetDirty(bool) override {}
    bool ShowsAcc(const TAcc*) const override { return false; }
    void SetHoldsDirty() override {}
    QByteArray PhonicOverride(const QByteArray&) const override { return {}; }
};

// What a login, the reference loaders, the order flow and the areas leave
// behind: accounts, instruments, orders in the books, a queued holding, an
// order group, families, flow groups, order types and registrations.
void Fill(TAccGroup& accGroup, AllServices& services, std::vector<TRegistration>& held)
{
    auto* acc = new TAcc();
    acc->BranchID = QStringLiteral("9A9");
    acc->AccNo = QStringLiteral("0012345");
    // The six-digit form is the leading part: "0012345" gives "001234".
    acc->AccNo6 = acc->AccNo.left(6);
    AccList()->AddAcc(acc);
    auto* xacc = new TXAcc();
    xacc->BranchID = QStringLiteral("F01");
    xacc->AccNo = QStringLiteral("0054321");
    xacc->AccNo6 = xacc->AccNo.left(6);
    XAccList()->AddXAcc(xacc);

    TStkMasterRec rec;
    // The id is padded with blanks to six characters, while the lookups in the tests ask for plain
    // "2330".
    rec.Id = QStringLiteral("2330  ");
    rec.Name = QStringLiteral("台積電");
    rec.RefPrice = Currency(100);
    rec.CeilPrice = Currency(110);
    rec.FloorPrice = Currency(90);
    GlobalMarket()->AddStk(std::make_unique<TStk>(rec));

    // The constructor gets the trimmed product id, but IdYYYYMM below is built from the untrimmed
    // one, so the padding stays part of that key. The fields are set before the move, because the
    // unique_ptr is empty afterwards; later steps use the plain pointer that AddFtr returns.
    auto future = std::make_unique<TFtr>(NewId3ToId(QStringLiteral("TXF")).trimmed(), QStringLiteral("202601"));
    future->NewId3 = QStringLiteral("TXF");
    // TXFA6 is the product TXF, A for January and 6 for 2026, matching the month 202601 given
    // above. FindQuote is asked for this symbol before the fill, after it and after the teardown.
    future->NewId = QStringLiteral("TXFA6");
    future->IdYYYYMM = NewId3ToId(future->NewId3) + future->YYYYMM;
    TFtr* txf = FtrList->AddFtr(std::move(future));
    Contracts->AddFtr(txf);
    TOpt* txo = OptList->AddOpt(
        std::make_unique<TOpt>(QStringLiteral("TXO"), Currency(16500), cpCall, QStringLiteral("202601")));
    Contracts->AddOpt(txo);
    TExFtr* nq = ExFtrList->AddExFtr(std::make_unique<TExFtr>(QStringLiteral("CMENQ"), QStringLiteral("202603")));
    ExContracts->AddExFtr(nq, QStringLiteral("1CME   NQ"));
    ExFtrMapping->R62VYN.AddMapping("CME", "NQ", "", "NQ", "1", "1");
    // The build leaves FlowGroups null, as ExpectFresh checks, so the list has to be created
    // before a group can be added. ExpectGone then checks that the teardown sets the pointer back
    // to null.
    FlowGroups = new TFlowGroups();
    FlowGroups->AddFlowGroup(
        std::make_unique<TFlowGroup>(QStringLiteral("01"), QStringLiteral("R;0845;1345;20260115")));

    // A fifth type beside the four that a fresh state holds. ExpectFresh looks for both signs of a
    // leftover: a count other than 4, and a type found under "6".
    OTypes().AddOType(std::make_unique<TOType>(QStringLiteral("6"), true, QStringLiteral("其他")));
    // The store hands back a plain pointer, and the same order then goes into a book. The teardown
    // therefore meets an order reachable from two places, as well as the account and order type it
    // was made with.
    TOdr* o = OdrStore().Add(TOdr::CreateNewOdr(
        QStringLiteral("00000001"), acc, QStringLiteral("2330"), OTypes().FindOTypesById(QStringLiteral("0")), pNormal,
        bsBuy, 1, Currency(100), QString(), 0, olROD, mtLimit, nullptr, QString(), QString()));
    o->SetAckNo(QStringLiteral("A0001"));
    o->SetQtyLeft(1);
    StkBooks().OdrsOK.AddOdr(o);
    TAccStk* holding = acc->AccStks->FindStk(QStringLiteral("2330"));
    // A failed ASSERT leaves only this function, not the test that called it. The caller would go
    // on with a half-filled state, so later failures can stem from this one. The macro also
    // requires that Fill returns void.
    ASSERT_NE(holding, nullptr);
    holding->Update(); // queued with the holdings worker when the state goes
    // The group gets the address of the caller's accGroup, so that object has to outlive the
    // state. Both tests that call Fill declare it before their ScopedProgramState.
    CreateOdrsGroup(&accGroup, false, Currency(100), bsBuy, pNormal, nullptr, QStringLiteral("2330"),
                    QStringLiteral("G1"), 0);

    TXOdr* x = OdrStore().Add(TXOdr::CreateNewFtrOdr(QStringLiteral("1"), QStringLiteral("00000002"), xacc, bsBuy, txf,
                                                     1, Currency(16000), false, mtLimit, olROD));
    x->SetAckNo(QStringLiteral("B0001"));
    x->SetQtyXLeft(1);
    // One futures order goes into two books, so the teardown and the reset have to cope with an
    // order listed twice.
    XOdrBooks().XOdrsOK.AddXOdr(x);
    XOdrBooks().XOdrsNew.AddXOdr(x);

    // Still held when the state goes.
    TServices& s = Services();
    // The registrations go into the caller's vector and so do not end with this function. That
    // lets the caller choose whether they end before the state or after it.
    held.push_back(TRegistration(s.Gateway, &services));
    held.push_back(TRegistration(s.ExFtrHoldQuery, &services));
    held.push_back(TRegistration(s.Transport, &services));
    held.push_back(TRegistration(s.LoginIdentity, &services));
    held.push_back(TRegistration(s.ReplayState, &services));
    held.push_back(TRegistration(s.RTXHoldsView, &services));
    held.push_back(TRegistration(s.HoldsView, &services));
    held.push_back(TRegistration(s.PhonicOverrides, &services));
    // Eight registrations for eight slots: a slot added to the model has to be filled here too if
    // its emptying is to be tested. A slot still filled from an earlier round does not show in
    // this count, which is why ExpectFresh checks for empty slots beforehand.
    EXPECT_TRUE(FilledSlots("model").size() == 8) << FilledSlots("model").join(u' ').toStdString();
    ChangeEverySetting();
}

// Everything a fresh state holds: empty lists and books, the default order
// types, no registrations.
void ExpectFresh()
{
    // ASSERT is used where the next lines go through the pointer, so a missing object ends the
    // check with a failure instead of a crash.
    ASSERT_TRUE(QELObjCreated());
    ASSERT_NE(AccList(), nullptr);
    ASSERT_NE(XAccList(), nullptr);
    EXPECT_EQ(AccList()->count(), 0);
    EXPECT_EQ(XAccList()->count(), 0);
    ASSERT_NE(GlobalMarket(), nullptr);
    EXPECT_EQ(GlobalMarket()->StkList().Count(), 0);
    EXPECT_EQ(GlobalMarket()->FindStk(QStringLiteral("2330")), nullptr);
    for (TFtrList* list : {FtrList, Ftr2List}) {
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->Count(), 0);
    }
    ASSERT_NE(OptList, nullptr);
    EXPECT_EQ(OptList->Count(), 0);
    ASSERT_NE(ExFtrList, nullptr);
    EXPECT_EQ(ExFtrList->Count(), 0);
    ASSERT_NE(ExOptList, nullptr);
    EXPECT_EQ(ExOptList->Count(), 0);
    ASSERT_NE(ExFtrMapping, nullptr);
    EXPECT_EQ(ExFtrMapping->R62VYN.Count(), 0);
    ASSERT_NE(Contracts, nullptr);
    EXPECT_EQ(Contracts->Count(), 0);
    ASSERT_NE(ExContracts, nullptr);
    EXPECT_EQ(ExContracts->Count(), 0);
    // Unlike the other lists, this one is null in a fresh state rather than present and empty.
    EXPECT_EQ(FlowGroups, nullptr);
    EXPECT_EQ(FindQuote(QStringLiteral("TXFA6")), nullptr);
    EXPECT_EQ(FindQuote(QStringLiteral("CMENQ    202603")), nullptr);

    EXPECT_EQ(StkBooks().OdrsOK.Count(), 0);
    EXPECT_EQ(XOdrBooks().XOdrsOK.Count(), 0);
    EXPECT_EQ(XOdrBooks().XOdrsNew.Count(), 0);
    ASSERT_NE(AccStkThread(), nullptr);
    // In the second build these two lines would show a worker carried over from the first, by its
    // count of recomputed holdings or by the holding that Fill left queued.
    EXPECT_EQ(AccStkThread()->Recomputed(), 0);
    EXPECT_TRUE(AccStkThread()->Idle());
    ASSERT_NE(OdrsGroups(), nullptr);
    EXPECT_EQ(OdrsGroups()->count(), 0);
    EXPECT_EQ(OTypes().count(), 4);
    EXPECT_EQ(OTypes().FindOTypesById(QStringLiteral("6")), nullptr);
    EXPECT_TRUE(AllSlotsEmpty("model")) << FilledSlots("model").join(u' ').toStdString();
}

// After DestroyQELObj nothing of the state is reachable any more.
void ExpectGone()
{
    EXPECT_FALSE(QELObjCreated());
    EXPECT_EQ(AccList(), nullptr);
    EXPECT_EQ(XAccList(), nullptr);
    EXPECT_EQ(GlobalMarket(), nullptr);
    EXPECT_EQ(FtrList, nullptr);
    EXPECT_EQ(Ftr2List, nullptr);
    EXPECT_EQ(OptList, nullptr);
    EXPECT_EQ(ExFtrList, nullptr);
    EXPECT_EQ(ExOptList, nullptr);
    EXPECT_EQ(ExFtrMapping, nullptr);
    EXPECT_EQ(Contracts, nullptr);
    EXPECT_EQ(ExContracts, nullptr);
    EXPECT_EQ(FlowGroups, nullptr);
    EXPECT_EQ(AccStkThread(), nullptr);
    EXPECT_EQ(OdrsGroups(), nullptr);
    // OTypes() can still be called without a state and then gives an empty list, whereas AccList()
    // and the other pointers are null. The count is 0 here, against 4 in a fresh state.
    EXPECT_EQ(OTypes().count(), 0);
    EXPECT_TRUE(AllSlotsEmpty("model")) << FilledSlots("model").join(u' ').toStdString();
    // The lookup has to cope with the null lists and market checked above and answer null.
    EXPECT_EQ(FindQuote(QStringLiteral("TXFA6")), nullptr);
}

} // namespace

TEST(ProgramState, BuiltTwiceInOneProcessEachBuildStartsClean)
{
    DestroyQELObj(); // the defaults, whatever ran before
    // Taken while no state exists. The build must leave these values alone, and the teardown must
    // bring them back after Fill has changed them.
    const auto defaults = Settings();
    // Declared outside the loop, so the object outlives the registrations and states that point to
    // it.
    AllServices services;
    // The second round is the real check: whatever the first build left behind in globals would
    // show up in its ExpectFresh.
    for (int build = 0; build < 2; ++build) {
        SCOPED_TRACE(build);
        // Both are declared outside the inner block, so the state is destroyed first, while the
        // registrations are still held and the order group still has a live account group to point
        // to.
        TAccGroup accGroup;
        std::vector<TRegistration> held;
        {
            ScopedProgramState state;
            ExpectFresh();
            EXPECT_TRUE(Settings() == defaults);
            Fill(accGroup, services, held);
            EXPECT_EQ(AccList()->count(), 1);
            // Fill adds a single domestic future, so the symbol has to lead to the object at index
            // 0.
            EXPECT_EQ(FindQuote(QStringLiteral("TXFA6")), FtrList->GetFtr(0));
            EXPECT_FALSE(Settings() == defaults);
        }
        ExpectGone();
        EXPECT_TRUE(Settings() == defaults);
        // The header follows the restored setting too, so no copy of "ZX" lingers in it.
        EXPECT_EQ(THeader().ApId(), QString::fromLatin1(kDefaultApId));
        // The registrations let go by the state end without a trace, and
        // the slots take new ones.
        held.clear();
        EXPECT_TRUE(AllSlotsEmpty("model")) << FilledSlots("model").join(u' ').toStdString();
        // This registration ends with the loop body, so the next round finds the slots empty
        // again.
        TRegistration again(Services().Gateway, &services);
        EXPECT_EQ(Services().Gateway.Get(), &services);
    }
}

// A reset starts as clean as a new build; it keeps the holdings worker and
// the market object, whose stocks go.
TEST(ProgramState, AResetStartsCleanKeepingTheWorkerAndTheMarket)
{
    DestroyQELObj();
    const auto defaults = Settings();
    AllServices services;
    TAccGroup accGroup;
    std::vector<TRegistration> held;
    ScopedProgramState state;
    // Both pointers are kept to show below that the reset leaves the very same objects in place,
    // not equal new ones.
    TAccStkThread* worker = AccStkThread();
    TMarket* market = GlobalMarket();
    // Counts the direct positions that hold a TSE or an OTC stock; one filled on both sides counts
    // once, as the condition adds 0 or 1. The lambda holds a copy of the market pointer, which
    // stays valid because the reset keeps that object.
    auto positions = [market] {
        int filled = 0;
        for (int pos = 0; pos < TMarket::DirectSlots; ++pos)
            filled += !market->TseStks(pos).isEmpty() || !market->OtcStks(pos).isEmpty();
        return filled;
    };
    Fill(accGroup, services, held);
    // The reset runs with the eight registrations still held and has to empty their slots itself.
    ResetQELObj();
    // As ExpectFresh, but the kept worker may still be running what was queued.
    ASSERT_TRUE(QELObjCreated());
    EXPECT_EQ(AccList()->count(), 0);
    EXPECT_EQ(XAccList()->count(), 0);
    EXPECT_EQ(GlobalMarket()->StkList().Count(), 0);
    EXPECT_EQ(GlobalMarket()->FindStk(QStringLiteral("2330")), nullptr);
    EXPECT_EQ(FtrList->Count(), 0);
    EXPECT_EQ(FindQuote(QStringLiteral("TXFA6")), nullptr);
    EXPECT_EQ(StkBooks().OdrsOK.Count(), 0);
    EXPECT_EQ(OdrsGroups()->count(), 0);
    EXPECT_EQ(OTypes().count(), 4);
    EXPECT_TRUE(AllSlotsEmpty("model")) << FilledSlots("model").join(u' ').toStdString();
    EXPECT_TRUE(Settings() == defaults);
    EXPECT_EQ(AccStkThread(), worker);
    EXPECT_EQ(GlobalMarket(), market);
    // The stock list being empty is not enough: a position still filled would lead to a stock that
    // has gone.
    EXPECT_EQ(positions(), 0);
    // The old registrations end after the reset has let go of them. Ending them now keeps them
    // from mixing with the eight that the next Fill puts into the same vector.
    held.clear();
    // Filled again, the state works as after a build.
    Fill(accGroup, services, held);
    EXPECT_EQ(FindQuote(QStringLiteral("TXFA6")), FtrList->GetFtr(0));
    ASSERT_NE(GlobalMarket()->FindStk(QStringLiteral("2330")), nullptr);
    // Here the registrations end while the state still exists, the opposite order from the test
    // above.
    held.clear();
}

TEST(ProgramState, SettingsReadBeforeTheBuildAreKept)
{
    // Puts the settings at their defaults and makes sure no state exists, so the assignments below
    // really come before a build.
    DestroyQELObj();
    Product_NO = 3;
    AP_ID = QStringLiteral("ZX");
    SetIsCHT(false);
    // Built only after the assignments. When it goes at the end of the test it puts the defaults
    // back, so "ZX" does not reach later tests.
    ScopedProgramState state;
    EXPECT_EQ(Product_NO, 3);
    EXPECT_EQ(AP_ID, "ZX");
    EXPECT_EQ(THeader().ApId(), "ZX"); // the gateway header reads the one setting
    EXPECT_FALSE(GetIsCHT());
}

TEST(ProgramState, OneStateAtATime)
{
    ScopedProgramState state;
    TMarket* market = GlobalMarket();
    // The refused second build must leave the first state as it was, which the unchanged market
    // pointer shows.
    EXPECT_THROW(CreateQELObj(), std::logic_error);
    EXPECT_TRUE(QELObjCreated());
    EXPECT_EQ(GlobalMarket(), market);
}

// FindQuote asks the stocks, then the domestic lists, then the foreign ones.
TEST(ProgramState, DomesticInstrumentsAreFoundBeforeForeignOnes)
{
    ScopedProgramState state;
    auto future = std::make_unique<TFtr>(NewId3ToId(QStringLiteral("TXF")).trimmed(), QStringLiteral("202601"));
    future->NewId3 = QStringLiteral("TXF");
    future->IdYYYYMM = NewId3ToId(future->NewId3) + future->YYYYMM;
    TFtr* txf = FtrList->AddFtr(std::move(future));
    // Both lists now hold an instrument that answers to TXFA6, so only the order in which
    // FindQuote asks them decides the result.
    auto twin = std::make_unique<TExFtr>(QStringLiteral("TXF"), QStringLiteral("202601"));
    twin->IdYYYYMM = QStringLiteral("TXFA6"); // the domestic future's symbol
    ExFtrList->AddExFtr(std::move(twin));
    TExFtr* nq = ExFtrList->AddExFtr(std::make_unique<TExFtr>(QStringLiteral("CMENQ"), QStringLiteral("202603")));

    EXPECT_EQ(FindQuote(QStringLiteral("TXFA6")), txf);
    // No stock or domestic instrument matches this key, so the search has to go on to the foreign
    // list.
    EXPECT_EQ(FindQuote(nq->IdYYYYMM), nq);
}
