// Securities XML matches that arrived before their order, tried again.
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

struct Login : ILoginIdentity {
    QString LoginID() const override { return QStringLiteral("A123456789"); }
    QString AgentID() const override { return QString(); }
    QString BranchID() const override { return QStringLiteral("9A1"); }
};

std::unique_ptr<TWenloXml> Match(const QString& seq, const QString& branch = QStringLiteral("9A1"),
                                 const QString& qty = QStringLiteral("2000"),
                                 const QString& stock = QStringLiteral("2330"))
{
    auto xml = std::make_unique<TWenloXml>(true);
    const QString text = "<ret branch_id='" + branch + "' cust_id='0001234' apcode='1' ordno='B0001' stock_no='" + stock
                         + "' mat_time='093015' mat_price='500' mat_qty='" + qty + "' pay_price='1000000' mkt_seq_num='"
                         + seq + "'/>";
    EXPECT_TRUE(xml->loadfromstring(text).isEmpty());
    return xml;
}

class Xml9501 : public ::testing::Test {
protected:
    void SetUp() override
    {
        loginIdentityReg = TRegistration(Services().LoginIdentity, &login);
        acc = new TAcc();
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
        CreateStkBooks();
        loginIdentityReg.Reset();
    }

    TOdr* Accept()
    {
        TOdr* o = OdrStore().Add(TOdr::CreateNewOdr("00000001", acc, "2330", OTypes().FindOTypesById("0"), pNormal,
                                                    bsBuy, 5, Currency(500), QString(), 0, olROD, mtLimit, nullptr,
                                                    QString(), QString()));
        o->SetAckNo(QStringLiteral("B0001"));
        o->SetQtyLeft(5);
        StkBooks().OdrsOK.AddOdr(o);
        return o;
    }

    ScopedProgramState state_;
    Login login;
    TAcc* acc = nullptr;
    TRegistration loginIdentityReg;
};

TEST_F(Xml9501, WaitingMatchIsAppliedOnceItsOrderIsHeld)
{
    TParked9501 parked;
    parked.Park(Match("11"));
    EXPECT_EQ(parked.Retry(7), 0);
    EXPECT_EQ(parked.Count(), 1) << "its order is not held yet";

    TOdr* o = Accept();
    EXPECT_EQ(parked.Retry(7), 1);
    EXPECT_EQ(parked.Count(), 0);
    ASSERT_EQ(o->Mats->count(), 1);
    EXPECT_EQ(o->Mats->GetMat(0)->Qty(), 2) << "2000 shares are two lots";
    EXPECT_EQ(o->QtyDealed(), 2);

    // The same match again: applied already, nothing added.
    parked.Park(Match("11"));
    EXPECT_EQ(parked.Retry(7), 1);
    EXPECT_EQ(o->Mats->count(), 1);
}

TEST_F(Xml9501, InapplicableMatchesLeaveTheList)
{
    TOdr* o = Accept();
    TParked9501 parked;
    parked.Park(Match("21", QStringLiteral("9B9")));                      // another branch
    parked.Park(Match("22", QStringLiteral("9A1"), QStringLiteral("x"))); // unreadable quantity
    parked.Park(Match("23", QStringLiteral("9A1"), QStringLiteral("1000"), QStringLiteral("2317"))); // another stock
    EXPECT_EQ(parked.Retry(7), 0);
    EXPECT_EQ(parked.Count(), 0) << "none of them can ever apply; each reader went with its entry";
    EXPECT_EQ(o->Mats->count(), 0);
}

} // namespace
