// A whole trading day built and torn down twice in one process: the
// program's lists and books, accounts, instruments, orders with their fills
// and changes, positions and holdings. Each owner frees what it holds, so
// after the teardown nothing of the first day is left (the sanitizer build
// checks that no memory is lost) and the second day comes out the same.
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include "model/market/Contracts.h"
#include "model/trading/OdrStore.h"
#include "model/core/ProgramState.h"
#include "common/WenloXml.h"
#include "model/wire/XOdrReports.h"
#include "tests/support/model/test_StkReqEnv.h"
#include "tests/support/model/test_XReqKit.h"
#include "model/core/Services.h"

namespace {

using xreqkit::LoadRecords;

// What one day holds, counted through the owners and the books.
struct DayFigures {
    // Taken from the order store, which holds an order whichever book it lies in; the book counts
    // below show where the orders went.
    qsizetype stkOrders = 0, xOrders = 0;
    qsizetype stkOk = 0, stkFail = 0, stkDisp = 0, stkNew = 0;
    qsizetype xOk = 0, xFail = 0, xDisp = 0, xNew = 0, sends = 0;
    // Summed over stock and derivative orders together, but only over those in the accepted books.
    qsizetype fills = 0, changes = 0;
    qsizetype holdings = 0, positions = 0, spreadPositions = 0, legPairs = 0;
    int futures = 0, spreads = 0, options = 0, exFutures = 0, exOptions = 0, families = 0;
    qsizetype groups = 0;
    // Compares member by member, so a figure added to this struct joins the comparison of the two
    // days by itself.
    bool operator==(const DayFigures&) const = default;
};

// Builds the day in its constructor and tears it down in its destructor, so a block around one
// object is one whole day. Accounts, instruments and orders go into the program's global lists,
// which is why two days must not be alive at once.
class TradingDay {
public:
    TradingDay()
    {
        gateway.tradingDate = EncodeDate(2026, 1, 5);
        for (const char* id : {"2330  ", "2317  "}) GlobalMarket()->AddStk(MakeStk(QString::fromLatin1(id)));
        // The flow group has to exist before ListInstruments runs, which looks up "01" for each
        // future.
        FlowGroups = new TFlowGroups();
        FlowGroups->AddFlowGroup(std::make_unique<TFlowGroup>("01", "R;0845;1345;20260105"));

        stkAcc = new TAcc();
        stkAcc->BranchID = QStringLiteral("9A9");
        stkAcc->AccNo = QStringLiteral("0012345");
        stkAcc->AccNo6 = QStringLiteral("001234");
        // The list takes the account over. stkAcc stays a borrowed pointer that this class does
        // not delete, and xAcc below is handled the same way.
        AccList()->AddAcc(stkAcc);
        xAcc = new TXAcc();
        xAcc->BranchID = QStringLiteral("F01");
        xAcc->AccNo = QStringLiteral("0012345");
        xAcc->AccNo6 = QStringLiteral("001234");
        XAccList()->AddXAcc(xAcc);

        // Instruments come first because DerivativeOrders looks up the future TXFA6 in FtrList.
        ListInstruments();
        StockOrders();
        DerivativeOrders();
    }

    // The program state goes last and frees the day in the reverse order of
    // its making; the account group is the test's own.
    ~TradingDay() { accGroup.reset(); }

    // Reads the global lists and the accounts, so it needs a living day, but it returns plain
    // counts that outlast the day.
    DayFigures Figures() const
    {
        DayFigures f;
        f.stkOrders = OdrStore().OdrCount();
        f.xOrders = OdrStore().XOdrCount();
        const TStkBooks& s = StkBooks();
        f.stkOk = s.OdrsOK.Count();
        f.stkFail = s.OdrsFail.Count();
        f.stkDisp = s.OdrsDisp.Count();
        f.stkNew = s.OdrsNew.Count();
        const TXOdrBooks& x = XOdrBooks();
        f.xOk = x.XOdrsOK.Count();
        f.xFail = x.XOdrsFail.Count();
        f.xDisp = x.XOdrsDisp.Count();
        f.xNew = x.XOdrsNew.Count();
        f.sends = x.XOdrsNewSend.count();
        for (qsizetype i = 0; i < x.XOdrsOK.Count(); ++i) {
            f.fills += x.XOdrsOK.GetXOdr(i)->XMats->count();
            f.changes += x.XOdrsOK.GetXOdr(i)->XChgs->count();
        }
        for (qsizetype i = 0; i < s.OdrsOK.Count(); ++i) {
            f.fills += s.OdrsOK.GetOdr(i)->Mats->count();
            f.changes += s.OdrsOK.GetOdr(i)->Chgs->count();
        }
        // The account and the account group keep separate holdings, so both are added.
        f.holdings = stkAcc->AccStks->count() + accGroup->AccStks.count();
        f.positions = xAcc->XAccFtrOpts->count();
        f.spreadPositions = xAcc->XAccDoubles->count();
        // Leg pairs hang on the spread positions, not on the orders, so they are reached through
        // the account.
        for (const auto& it : *xAcc->XAccDoubles) f.legPairs += it.obj->F2XMats.count();
        f.futures = FtrList->Count();
        f.spreads = Ftr2List->Count();
        f.options = OptList->Count();
        f.exFutures = ExFtrList->Count();
        f.exOptions = ExOptList->Count();
        f.families = Contracts->Count() + ExContracts->Count();
        f.groups = OdrsGroups()->count();
        return f;
    }

private:
    void ListInstruments()
    {
        for (const auto& [ym, my] : {std::pair{"202601", "A6"}, std::pair{"202602", "B6"}}) {
            auto f = std::make_unique<TFtr>(NewId3ToId(QStringLiteral("TXF")).trimmed(), QString::fromLatin1(ym));
            f->NewId3 = QStringLiteral("TXF");
            // For 202601 this gives TXFA6, the code by which the entered order later finds its
            // future.
            f->NewId = f->NewId3 + QString::fromLatin1(my);
            // The id is not trimmed here, unlike in the constructor call above, so any padding
            // stays inside this key.
            f->IdYYYYMM = NewId3ToId(f->NewId3) + f->YYYYMM;
            f->FlowGroup = FlowGroups->FindFlowGroupsById(QStringLiteral("01"));
            // The family only borrows the future and must get the pointer before the move below,
            // which leaves f empty.
            Contracts->AddFtr(f.get());
            FtrList->AddFtr(std::move(f));
        }
        for (int strike : {16500, 16600})
            for (TCP cp : {cpCall, cpPut}) {
                auto o = std::make_unique<TOpt>(QStringLiteral("TXO"), Currency(strike), cp, QStringLiteral("202601"));
                Contracts->AddOpt(o.get());
                OptList->AddOpt(std::move(o));
            }
        // Here the list returns a raw pointer after taking ownership, so the family can be told
        // afterwards.
        TExFtr* nq = ExFtrList->AddExFtr(std::make_unique<TExFtr>(QStringLiteral("CMENQ"), QStringLiteral("202603")));
        ExContracts->AddExFtr(nq, QStringLiteral("1CME   NQ"));
        QByteArray line = "2CMENQ    202603016500"
                          "0000"
                          "C";
        // Fields sit at fixed offsets: the 27 characters so far are padded to 58 so that the next
        // digits start there, those bring the record to 81, and the padding below fills it to 97.
        line = line.leftJustified(58, ' ') + "00000100" + "000010000000" + "000";
        ExOptList->AddExOpt(std::make_unique<TExOpt>(line.leftJustified(97, ' ')));
    }

    void StockOrders()
    {
        Rec9800 r;
        TOdr* ok = TOdr::CreateOdr(stkAcc, r.bytes());
        // CreateOdr files the order in the store and its book by itself, so the pointer it returns
        // is borrowed. The fill and the change are then attached by hand.
        ok->Mats->AddMat(std::make_unique<TMat>(stkAcc, QStringLiteral("M1"), Currency(1025), 2, Currency(512), 0, ok));
        ok->Chgs->AddChg(std::make_unique<TChg>(ok, 2, 3, 0));
        // The same record a second time is refused as a duplicate. It must leave nothing behind,
        // or the total of 3 stock orders would not come out.
        EXPECT_THROW(TOdr::CreateOdr(stkAcc, r.bytes()), EOdrDupException);
        Rec9800 rejected;
        rejected.errCode = QStringLiteral("00123");
        // Its own seqNo and ackNo set this order apart from the accepted one, whose repeat was
        // just refused.
        rejected.seqNo = QStringLiteral("00000002");
        rejected.ackNo = QStringLiteral("A0002");
        TOdr::CreateOdr(stkAcc, rejected.bytes());
        Rec9800 broken;
        broken.ackNo = QStringLiteral("A0009");
        // The x makes the quantity unreadable, so decoding throws and no order is kept.
        broken.qty = QStringLiteral("00x5");
        EXPECT_THROW(TOdr::CreateOdr(stkAcc, broken.bytes()), EOdrParseError);

        // A group order of an account group.
        accGroup = std::make_unique<TAccGroup>();
        accGroup->Members.AddGroupAcc(std::make_unique<TGroupAcc>(stkAcc));
        accGroup->AccStks.AddAccStk(std::make_unique<TAccStk>(stkAcc, QString(), QStringLiteral("2317")), false);
        TOdrsGroup* group =
            CreateOdrsGroup(accGroup.get(), false, Currency(50), bsBuy, pNormal, OTypes().FindOTypesById("0"),
                            QStringLiteral("2317"), QStringLiteral("G1"), EncodeTime(9, 0, 0, 0));
        // An order entered here, unlike a reported one, comes as a unique_ptr and files itself
        // nowhere: the store takes ownership, and the book of new orders gets the raw pointer.
        TOdr* n = OdrStore().Add(TOdr::CreateNewOdr(QStringLiteral("00000003"), stkAcc, QStringLiteral("2317"),
                                                    OTypes().FindOTypesById("0"), pNormal, bsBuy, 1, Currency(50),
                                                    QString(), 0, olROD, mtLimit, group, QString(), QString()));
        StkBooks().OdrsNew.AddOdr(n);
    }

    void DerivativeOrders()
    {
        const auto rec9900 = LoadRecords("9900.txt");
        const auto rec9902 = LoadRecords("9902.txt");
        const auto rec9000 = LoadRecords("9000.txt");
        // The pointers to the future and the spread order are kept because fills are added to them
        // below; the other reports matter only for the counts.
        TXOdr* fut = CreateXOdr(xAcc, rec9900.value(QStringLiteral("fut_ok")));
        TXOdr* spread = CreateXOdr(xAcc, rec9900.value(QStringLiteral("spread_ok")));
        CreateXOdr(xAcc, rec9900.value(QStringLiteral("opt_by_code")));
        CreateXOdr(xAcc, rec9900.value(QStringLiteral("fut_rejected")));
        // The three refused domestic records, a bad leg, a repeat and a bad quote, must add no
        // order: the five good ones, three foreign reports and one entered order make the expected
        // 9.
        EXPECT_THROW(CreateXOdr(xAcc, rec9900.value(QStringLiteral("spread_bad_leg"))), EXOdrDecodeError);
        EXPECT_THROW(CreateXOdr(xAcc, rec9900.value(QStringLiteral("fut_ok"))), EXOdrDupException);
        CreateMOdr(xAcc, rec9902.value(QStringLiteral("quote_opt")));
        EXPECT_THROW(CreateMOdr(xAcc, rec9902.value(QStringLiteral("quote_bad_cp"))), EOdrParseError);
        for (const char* name : {"exftr_ok", "exftr_stopmkt_newmonth", "exopt_ok"}) {
            TWenloXml xml(true);
            xml.setRetname(QStringLiteral("ack"));
            // An empty result means the text was parsed; anything else would show up here as the
            // reason.
            EXPECT_EQ(xml.loadfromstring(QString::fromUtf8(rec9000.value(QString::fromLatin1(name)))), QString());
            CreateExXOdrXML(xAcc, xml);
        }

        // Fills and changes of the accepted orders, and the spread's leg fills.
        const TDateTime t = EncodeDate(2026, 1, 5) + EncodeTime(9, 31, 0, 0);
        // The fills made by hand are one for the stock order, one here and two for the spread's
        // legs, which gives the expected 4. The changes are one stock and one future change, so 2.
        fut->XMats->AddXMat(std::make_unique<TXMat>(xAcc, fut, t, bsBuy, Currency(16500), 1, QStringLiteral("1")));
        fut->XChgs->AddXChg(std::make_unique<TXChg>(fut, t, 3, 2, 0, 0));
        // Both legs carry the fill number 2. The near leg sells at 16500 and the far leg, made
        // through CreateBy2nd, buys at 16510.
        TXMat* near = spread->XMats->AddXMat(
            std::make_unique<TXMat>(xAcc, spread, t, bsSell, Currency(16500), 1, QStringLiteral("2")));
        TXMat* far =
            spread->XMats->AddXMat(TXMat::CreateBy2nd(xAcc, spread, t, bsBuy, Currency(16510), 1, QStringLiteral("2")));
        // The pair points at the two fills, so both must already be owned by the order. Without a
        // spread position the pair is skipped, and the expected legPairs of 1 would reveal it.
        if (TXAccDouble* d = spread->XAccDouble)
            d->F2XMats.AddXMatF2(std::make_unique<TXMatF2>(xAcc, spread, QStringLiteral("2"), near, far));
        // DayFigures counts neither of these two records; they give the position more to own and
        // free at teardown.
        if (TXAccFtrOpt* p = fut->XAccFtrOpt) {
            p->OldXMats.AddOldXMat(std::make_unique<TOldXMat>(bsBuy, 1, Currency(16400), QStringLiteral("O1"),
                                                              QStringLiteral("20260102")));
            p->ExHoldRecs.AddRec(p, t, QStringLiteral("N1"), QStringLiteral("TWD"), false, bsBuy, 1, Currency(16400));
        }

        // A new order on its way to the second gateway.
        TXOdr* entered = OdrStore().Add(TXOdr::CreateNewFtrOdr(QStringLiteral("1"), QStringLiteral("00000099"), xAcc,
                                                               bsBuy, FtrList->FindFtrByNewId(QStringLiteral("TXFA6")),
                                                               1, Currency(16500), false, mtLimit, olROD));
        // The store owns the entered order, while this book and the send record below both refer
        // to the same object.
        XOdrBooks().XOdrsNew.AddXOdr(entered);
        XOdrBooks().XOdrsNewSend.AddSend(std::make_unique<TXOdrNewSend>(QStringLiteral("00000099"), QStringLiteral("0"),
                                                                        entered, 1, Currency(16500), QString(),
                                                                        QString(), false, QString()));
    }

    // Members are destroyed in reverse order, so the gateway outlives both its registration and
    // the program state declared after it.
    TestGateway gateway;
    TRegistration gatewayReg{Services().Gateway, &gateway};
    // Constructed before the constructor body runs, which already needs the global lists.
    ScopedProgramState state;
    // Declared after the program state, so it would be freed first even without the reset in the
    // destructor. Figures reads it, so StockOrders must have run.
    std::unique_ptr<TAccGroup> accGroup;
    TAcc* stkAcc = nullptr;
    TXAcc* xAcc = nullptr;
};

class Ownership : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The edition is a global of the process, so it is saved here and put back in TearDown for
        // the tests that follow.
        savedEdition_ = Product_NO;
        Product_NO = 1;
        lates_Enabled = false;
        IsDemo = false;
        DefaultSink().clear();
    }
    void TearDown() override
    {
        Product_NO = savedEdition_;
        DefaultSink().clear();
    }
    // Stands on the gateway's trading date and lives as long as the fixture, so both days are
    // built at the same fixed time.
    ScopedClock clock = ScopedClock::atUtc8(EncodeDate(2026, 1, 5) + EncodeTime(9, 30, 0, 0));
    int savedEdition_ = 0;
};

} // namespace

TEST_F(Ownership, ADayBuiltTwiceInOneProcessLeavesNothingBehind)
{
    // Declared outside the block so that the counts survive the day they describe.
    DayFigures first;
    {
        TradingDay day;
        first = day.Figures();
    }
    // Each owner let go of the first day.
    EXPECT_EQ(OdrStore().OdrCount(), 0);
    EXPECT_EQ(OdrStore().XOdrCount(), 0);
    EXPECT_EQ(FtrList, nullptr);
    EXPECT_EQ(ExFtrList, nullptr);
    EXPECT_EQ(OdrsGroups(), nullptr);
    EXPECT_EQ(GlobalMarket(), nullptr);
    // OTypes is reached by reference, so being empty takes the place of the null checks above.
    EXPECT_EQ(OTypes().count(), 0);

    // The first day was a full one: orders of both kinds with fills,
    // changes, positions and the instruments the reports made.
    EXPECT_EQ(first.stkOrders, 3); // accepted, rejected, the group order
    EXPECT_EQ(first.xOrders, 9);   // five domestic reports, three foreign, one entered
    // One accepted, one rejected and the group order in the book of new orders account for the 3
    // in the store.
    EXPECT_EQ(first.stkOk, 1);
    EXPECT_EQ(first.stkFail, 1);
    EXPECT_EQ(first.xFail, 1);
    EXPECT_EQ(first.fills, 4);
    EXPECT_EQ(first.changes, 2);
    EXPECT_EQ(first.spreads, 1);   // filed by the spread report
    EXPECT_EQ(first.exFutures, 2); // the listed month and the one a report named
    EXPECT_EQ(first.spreadPositions, 1);
    EXPECT_EQ(first.legPairs, 1);
    EXPECT_EQ(first.sends, 1);
    EXPECT_EQ(first.groups, 1);
    EXPECT_EQ(first.positions, 6); // two futures, an option, two foreign months, the foreign options' record
    EXPECT_EQ(first.families, 4);
    EXPECT_EQ(first.holdings, 2);

    DayFigures second;
    {
        TradingDay day;
        second = day.Figures();
    }
    EXPECT_EQ(second, first); // nothing of the first day reached the second
    // Counts cannot be negative, so a sum of 0 means that both are 0.
    EXPECT_EQ(OdrStore().OdrCount() + OdrStore().XOdrCount(), 0);
}
