// Securities XML matches applied to their order: once it is held, once
// only, and only when they can be a fill.
#include <gtest/gtest.h>

#include "model/trading/AccDefs.h"
#include "model/trading/HoldDefs.h"
#include "model/trading/OdrDefs.h"
#include "model/trading/OdrStore.h"
#include "model/core/ProgramState.h"
#include "model/core/Services.h"
#include "common/Sinks.h"
#include "model/market/StkDefs.h"
#include "common/WenloXml.h"
#include "gateway/xml/Xml9501.h"

namespace {

// Feeds hand-built XML matches to ProcOdr9501 and checks both its answer (Wait, Applied or Drop)
// and what it left in the order. The fixture logs in to branch 9A1 and lists one account and one
// stock. Match builds a report for ordno B0001, and Accept files an order under that same number,
// so a match sent before Accept has no order to go to. The market sequence number tells one match
// from another, so a test that repeats a number is testing the duplicate rule.
struct Login : ILoginIdentity {
    QString LoginID() const override { return QStringLiteral("A123456789"); }
    QString AgentID() const override { return QString(); }
    QString BranchID() const override { return QStringLiteral("9A1"); }
};

// The defaults describe a match that applies: 2000 shares at 500 make the amount of 1000000. The
// amount is not worked out from qty, so a test that changes the quantity passes its own sum, such
// as 499500 for 999 shares.
std::unique_ptr<TWenloXml> Match(const QString& seq, const QString& branch = QStringLiteral("9A1"),
                                 const QString& qty = QStringLiteral("2000"),
                                 const QString& stock = QStringLiteral("2330"),
                                 const QString& amount = QStringLiteral("1000000"),
                                 const QString& apcode = QStringLiteral("1"))
{
    auto xml = std::make_unique<TWenloXml>(true);
    const QString text = "<ret branch_id='" + branch + "' cust_id='0001234' apcode='" + apcode
                         + "' ordno='B0001' stock_no='" + stock + "' mat_time='093015' mat_price='500' mat_qty='" + qty
                         + "' pay_price='" + amount + "' mkt_seq_num='" + seq + "'/>";
    // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(xml->loadfromstring(text).isEmpty());
    return xml;
}

class Xml9501 : public ::testing::Test {
protected:
    void SetUp() override
    {
        loginIdentityReg = TRegistration(Services().LoginIdentity, &login);
        acc = new TAcc();
        // Branch and account number must equal the branch_id and cust_id that Match writes.
        acc->BranchID = QStringLiteral("9A1");
        acc->AccNo = QStringLiteral("0001234");
        AccList()->AddAcc(acc);
        TStkMasterRec rec;
        rec.Id = QStringLiteral("2330  ");
        rec.Name = QStringLiteral("台積電");
        rec.RefPrice = Currency(500);
        rec.CeilPrice = Currency(550);
        rec.FloorPrice = Currency(450);
        GlobalMarket()->AddStk(std::make_unique<TStk>(rec));
    }
    void TearDown() override
    {
        // Replaces the stock books while state_ is still alive, as the fixture's members are
        // destroyed after TearDown.
        CreateStkBooks();
        loginIdentityReg.Reset();
    }

    // The ack number is set before the order is filed in OdrsOK and equals the ordno of Match. The
    // quantity is in lots for pNormal and in shares for pFrac.
    TOdr* Accept(TRound round = pNormal, int qty = 5)
    {
        TOdr* o = OdrStore().Add(TOdr::CreateNewOdr("00000001", acc, "2330", OTypes().FindOTypesById("0"), round, bsBuy,
                                                    qty, Currency(500), QString(), 0, olROD, mtLimit, nullptr,
                                                    QString(), QString()));
        o->SetAckNo(QStringLiteral("B0001"));
        o->SetQtyLeft(5);
        StkBooks().OdrsOK.AddOdr(o);
        return o;
    }

    // Declared first, so it is set up before the other members and destroyed after them.
    ScopedProgramState state_;
    Login login;
    TAcc* acc = nullptr;
    TRegistration loginIdentityReg;
};

TEST_F(Xml9501, AMatchWaitsUntilItsOrderIsHeldAndAppliesOnce)
{
    // Waiting must leave no trace of number 11, or the same match could not be applied below.
    EXPECT_EQ(ProcOdr9501(*Match("11"), 7), T9501Try::Wait) << "its order is not held yet";

    TOdr* o = Accept();
    EXPECT_EQ(ProcOdr9501(*Match("11"), 7), T9501Try::Applied);
    ASSERT_EQ(o->Mats->count(), 1);
    EXPECT_EQ(o->Mats->GetMat(0)->Qty(), 2) << "2000 shares are two lots";
    EXPECT_EQ(o->QtyDealed(), 2);

    // The same match again: applied already, nothing added.
    EXPECT_EQ(ProcOdr9501(*Match("11"), 7), T9501Try::Applied);
    EXPECT_EQ(o->Mats->count(), 1);
}

TEST_F(Xml9501, InapplicableMatchesAreDropped)
{
    // The order is held, so each answer below is a refusal of the match itself and not a Wait.
    TOdr* o = Accept();
    EXPECT_EQ(ProcOdr9501(*Match("21", QStringLiteral("9B9")), 7), T9501Try::Drop) << "another branch";
    EXPECT_EQ(ProcOdr9501(*Match("22", QStringLiteral("9A1"), QStringLiteral("x")), 7), T9501Try::Drop)
        << "unreadable quantity";
    EXPECT_EQ(ProcOdr9501(*Match("23", QStringLiteral("9A1"), QStringLiteral("1000"), QStringLiteral("2317")), 7),
              T9501Try::Drop)
        << "another stock";
    EXPECT_EQ(o->Mats->count(), 0);
}

// A regular-board order is dealt in whole lots: a match of part of a lot,
// or of no sum, can never apply and leaves the books as they were; an
// odd-share order is dealt in shares.
TEST_F(Xml9501, MatchesOfPartOfALotOrOfNoSumAreRefused)
{
    TOdr* o = Accept();
    const QString lot = QStringLiteral("2330");
    // Cleared so that the refusals counted below are those of this test.
    DefaultSink().clear();
    const struct {
        const char* seq;
        const char* shares;
        const char* amount;
    } cases[] = {{"31", "2000", "0"}, {"32", "1", "500"}, {"33", "999", "499500"}, {"34", "1500", "750000"}};
    for (const auto& c : cases)
        EXPECT_EQ(ProcOdr9501(*Match(c.seq, QStringLiteral("9A1"), QString::fromLatin1(c.shares), lot,
                                     QString::fromLatin1(c.amount)),
                              7),
                  T9501Try::Drop)
            << c.seq;
    EXPECT_EQ(o->Mats->count(), 0);
    EXPECT_EQ(o->QtyDealed(), 0);
    const QStringList refused = DefaultSink().lines().filter("9501 not a fill=[");
    ASSERT_EQ(refused.size(), 4) << DefaultSink().lines().join("\n").toStdString();
    // The log must name the refused matches in the order sent: i + 1 turns the pattern into 31 to
    // 34.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(refused[i].contains(QStringLiteral("mkt_seq_num='3%1'").arg(i + 1))) << i;
}

TEST_F(Xml9501, AnOddShareMatchCountsShares)
{
    // With pFrac the 999 shares count as 999; in lots of 1000 they would not make even one.
    TOdr* o = Accept(pFrac, 999);
    EXPECT_EQ(ProcOdr9501(*Match("41", QStringLiteral("9A1"), QStringLiteral("999"), QStringLiteral("2330"),
                                 QStringLiteral("499500"), QStringLiteral("3")),
                          7),
              T9501Try::Applied);
    ASSERT_EQ(o->Mats->count(), 1);
    EXPECT_EQ(o->Mats->GetMat(0)->Qty(), 999);
}

} // namespace
