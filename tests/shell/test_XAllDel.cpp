// The bulk cancel of derivative orders: which orders it skips, where the
// cancels go in each mode, and the summary.
#include "tests/support/shell/OdrTestKit.h"

#include "common/Clock.h"
#include "model/market/Contracts.h"
#include "common/WenloIni.h"

namespace {

using Step = TOdrSendStep;

// Adds a second account holder to the shared order world, so that walks over all accounts can be
// told from walks over one, and keeps certificate checks out of the way by default.
class XAllDelTest : public OdrWorld {
protected:
    void SetUp() override
    {
        // The base has to be set up first, since NewXAcc adds to the world it builds.
        OdrWorld::SetUp();
        savedExternal_ = External;
        External = false; // no certificate checks unless a test asks
        other = NewXAcc("0007777", QStringLiteral("張三"));
    }
    void TearDown() override
    {
        // External is program-wide, so the saved value is put back for the tests that follow.
        External = savedExternal_;
        OdrWorld::TearDown();
    }
    // Cancels waiting in the proxy link's change book.
    QStringList Chg202() const
    {
        QStringList keys;
        // A key in the change book is an eight-digit request number followed by a suffix, for
        // instance 87000001 and 0000. Cutting off the first eight characters leaves "0000", so the
        // expected lists do not depend on which numbers were handed out.
        for (qsizetype i = 0; i < XOdrBooks().XOdrsChg.Count(); ++i)
            keys << XOdrBooks().XOdrsChg.GetXOdr(i)->AckNo() + "/" + XOdrBooks().XOdrsChg.Key(i).mid(8);
        return keys;
    }
    // Replaces the user settings of the running state, so it has to be called before XAllDel.
    void Settings(const QString& text)
    {
        WriteText(folder_.Path("User/config.ini"), text);
        state->iniConfig = std::make_unique<TWenloIni>(folder_.Path("User/config.ini"));
    }

    TXAcc* other = nullptr;

private:
    bool savedExternal_ = false;
};

TEST_F(XAllDelTest, NothingCancellableSaysZero)
{
    entry->XAllDel();
    EXPECT_EQ(prompts.questions, QStringList{"是否全部商品刪單?"});
    EXPECT_EQ(prompts.messages, QStringList{"刪除 0 筆"});
    EXPECT_TRUE(transport.steps.isEmpty());
}

TEST_F(XAllDelTest, CancelsEveryAccountNewestKeyFirstAndSumsUpPerAccount)
{
    Accepted(xacc, ftr, "A0001");
    Accepted(other, opt, "B0001");
    Accepted(xacc, opt, "A0002");
    entry->XAllDel();
    // Keys are sequence number + ack number; the walk runs from the last.
    EXPECT_EQ(Chg202(), QStringList({"A0002/0000", "B0001/0000", "A0001/0000"}));
    EXPECT_EQ(transport.steps, QList<Step>(3, Step::XOdr202));
    EXPECT_EQ(entry->CancelKeyList, QStringList({"00000003A0002", "00000002B0001", "00000001A0001"}));
    // Holders are listed in the order the walk first meets them. It starts with A0002, so 陳大文
    // comes before 張三.
    EXPECT_EQ(prompts.messages, QStringList{"刪除 陳大文 : 2\n刪除 張三 : 1"});
}

TEST_F(XAllDelTest, AccountsOfOneHolderShareATally)
{
    TXAcc* second = NewXAcc("0008888", QStringLiteral("陳大文"));
    Accepted(xacc, ftr, "A0001");
    Accepted(other, ftr, "B0001");
    Accepted(second, ftr, "C0001");
    entry->XAllDel();
    // The tally goes by the holder's name and not by account number: C0001 and A0001 belong to two
    // accounts of 陳大文 and add up to 2.
    EXPECT_EQ(prompts.messages, QStringList{"刪除 陳大文 : 2\n刪除 張三 : 1"});
}

TEST_F(XAllDelTest, SkipsOrdersAlreadyOnTheirWayOrNotCancellable)
{
    TXOdr* waiting = Accepted(xacc, ftr, "A0001");
    // Each order from here to E0001 has exactly one reason to be skipped: a change already
    // waiting, a send under way, nothing left to cancel, a failed status, or a waiting foreign
    // change. Only A0005 has none.
    XOdrBooks().XOdrsChg.AddXOdr(waiting, "87000001", "0000");
    TXOdr* sent = Accepted(xacc, ftr, "A0002");
    XOdrBooks().XOdrsSent.AddXOdr(sent);
    TXOdr* done = Accepted(xacc, ftr, "A0003");
    done->SetQtyXLeft(0);
    TXOdr* failed = Accepted(xacc, ftr, "A0004");
    failed->SetStatus(osErr);
    TXOdr* ex = Accepted(xacc, exFtr, "E0001");
    XOdrBooks().ExXOdrsChg.AddXOdr(ex, "87000002", "0000");
    TXOdr* kept = Accepted(xacc, ftr, "A0005");

    entry->XAllDel();
    // The two entries are the one placed here by hand and the new one for A0005.
    EXPECT_EQ(XOdrBooks().XOdrsChg.Count(), 2);
    EXPECT_EQ(XOdrBooks().XOdrsChg.GetXOdr(1), kept);
    EXPECT_EQ(XOdrBooks().ExXOdrsChg.Count(), 1) << "a foreign cancel already waiting is not asked for again";
    EXPECT_EQ(prompts.messages, QStringList{"刪除 陳大文 : 1"});
}

TEST_F(XAllDelTest, LeavesOrdersOfAnEarlierSession)
{
    // The time lies inside the day session of 08:45 to 13:45, so the skips below come from the
    // groups and not from the hour.
    const ScopedClock clock = ScopedClock::atUtc8(EncodeDate(2024, 3, 5) + EncodeTime(10, 0, 0, 0));
    TFlowGroup day(QStringLiteral("1"), QStringLiteral("1;084500;134500;20240305"));
    TFlowGroup nextDay(QStringLiteral("1"), QStringLiteral("1;084500;134500;20240306"));
    TFlowGroup night(QStringLiteral("2"), QStringLiteral("6;150000;050000;20240305"));
    ftr->FlowGroup = &day;
    // Accepted while the product is in the day group. Afterwards only the product's group changes,
    // and the same order is tried against each one.
    Accepted(xacc, ftr, "A0001");
    ftr->FlowGroup = &nextDay;
    entry->XAllDel();
    EXPECT_EQ(XOdrBooks().XOdrsChg.Count(), 0) << "the product settles later than the order";

    ftr->FlowGroup = &night;
    entry->XAllDel();
    EXPECT_EQ(XOdrBooks().XOdrsChg.Count(), 0) << "the product trades in another session now";

    // The group's session digit and the order's session code name the same session.
    ftr->FlowGroup = &day;
    entry->XAllDel();
    EXPECT_EQ(XOdrBooks().XOdrsChg.Count(), 1);
    // The groups are local to this test, so the product must let go of them before they are
    // destroyed.
    ftr->FlowGroup = nullptr;
}

TEST_F(XAllDelTest, AccountsWithoutCertificateAreListedAndLeftOut)
{
    External = true;
    xacc->ekeyed = false;
    other->ekeyed = true;
    other->logined = true;
    Accepted(xacc, ftr, "A0001");
    Accepted(other, ftr, "B0001");
    entry->XAllDel();
    EXPECT_EQ(DefaultSink().errors(), QStringList{"此帳號 0005678-陳大文 尚未設定憑證，不可下單!"});
    EXPECT_EQ(Chg202(), QStringList{"B0001/0000"});

    // One account that has a certificate but no verified password: the
    // operation ends with the message.
    DefaultSink().clear();
    other->logined = false;
    // Without removing the earlier cancel, B0001 would be skipped as already waiting, and the
    // count of 0 below would prove nothing about the password check.
    XOdrBooks().XOdrsChg.RemoveAt(0);
    entry->XAllDel(other);
    EXPECT_EQ(DefaultSink().errors(), QStringList{"此帳號 0007777-張三 尚未驗證電子密碼，不可下單!"});
    EXPECT_EQ(XOdrBooks().XOdrsChg.Count(), 0);
}

TEST_F(XAllDelTest, ForeignFuturesGoToTheirOwnChangeBook)
{
    TXOdr* ex = Accepted(xacc, exFtr, "E0001");
    entry->XAllDel();
    ASSERT_EQ(XOdrBooks().ExXOdrsChg.Count(), 1);
    EXPECT_EQ(XOdrBooks().ExXOdrsChg.GetXOdr(0), ex);
    // The request number 87400001 followed by the suffix 0000.
    EXPECT_EQ(XOdrBooks().ExXOdrsChg.Key(0), "874000010000");
    EXPECT_EQ(transport.steps, QList<Step>{Step::ExXOdr852});
}

TEST_F(XAllDelTest, XmlModeQueuesCancelSendsForTheSecondGateway)
{
    // With the proxy link off and direct orders on, cancels go out as sends in the XOdrsNewSend
    // book instead of entries in the change book.
    PROXY = false;
    EnDMA = true;
    TXOdr* queued = Accepted(xacc, ftr, "A0001");
    XOdrBooks().XOdrsNewSend.AddSend(
        std::make_unique<TXOdrNewSend>("87000009", "5", queued, 1, Currency(), "", "", false, ""));
    TXOdr* o = Accepted(xacc, ftr, "A0002");
    entry->XAllDel();
    ASSERT_EQ(XOdrBooks().XOdrsNewSend.count(), 2) << "the order with a send waiting is left";
    const TXOdrNewSend* send = XOdrBooks().XOdrsNewSend.GetSend(1);
    EXPECT_EQ(send->XOdr(), o);
    EXPECT_EQ(send->Exectype(), "4");
    EXPECT_EQ(send->XOdrSeqNo(), "87400001");
    // A cancel carries quantity 0 and is told apart by its exec type "4".
    EXPECT_EQ(send->Qty(), 0);
    EXPECT_EQ(transport.steps, QList<Step>{Step::XmlOrder});
    EXPECT_EQ(transport.gwWatch, 1);
}

TEST_F(XAllDelTest, WithoutARouteNothingIsCountedAsCancelled)
{
    PROXY = false;
    Accepted(xacc, ftr, "A0001");
    entry->XAllDel();
    EXPECT_EQ(XOdrBooks().XOdrsChg.Count(), 0);
    EXPECT_TRUE(transport.steps.isEmpty());
    // A0001 could be cancelled, but with no way to send it the summary must not claim that it was.
    EXPECT_EQ(prompts.messages, QStringList{"刪除 0 筆"});
}

TEST_F(XAllDelTest, RunningOutOfNumbersStopsTheWalk)
{
    Accepted(xacc, ftr, "A0001");
    Accepted(xacc, ftr, "A0002");
    Accepted(xacc, ftr, "A0003");
    // Two request numbers for three orders: the newest two get them, and A0001, the last in the
    // walk, is left untouched.
    transport.left = 2;
    entry->XAllDel();
    EXPECT_EQ(Chg202(), QStringList({"A0003/0000", "A0002/0000"}));
    EXPECT_EQ(prompts.messages, QStringList{"刪除 陳大文 : 2"});
}

TEST_F(XAllDelTest, OneAccountAsksByNameAndCountsItsCancels)
{
    Accepted(xacc, ftr, "A0001");
    Accepted(other, ftr, "B0001");
    entry->XAllDel(xacc);
    EXPECT_EQ(prompts.questions, QStringList{"0005678(陳大文) : 是否全部商品刪單?"});
    EXPECT_EQ(Chg202(), QStringList{"A0001/0000"});
    EXPECT_EQ(prompts.messages, QStringList{"刪除 1筆"});

    prompts.answer = false;
    entry->XAllDel(other);
    // The one entry is the cancel of A0001 from the first call, so B0001 was not added.
    EXPECT_EQ(XOdrBooks().XOdrsChg.Count(), 1) << "No cancels nothing";
    // A null account must simply return. There is nothing to check beyond the call coming back.
    entry->XAllDel(nullptr);
}

TEST_F(XAllDelTest, TheSettingsCanSkipTheQuestionAndTheSummary)
{
    Settings("[Config]\nAllDelCfm=0\nAllDelCfm_A=0\n");
    Accepted(xacc, ftr, "A0001");
    entry->XAllDel();
    EXPECT_TRUE(prompts.questions.isEmpty());
    EXPECT_TRUE(prompts.messages.isEmpty());
    // Silencing both prompts must not stop the cancel itself.
    EXPECT_EQ(XOdrBooks().XOdrsChg.Count(), 1);
}

TEST_F(XAllDelTest, ALoginWithoutOrderRightCancelsNothing)
{
    entry->NoOrderRightList << login.loginId;
    Accepted(xacc, ftr, "A0001");
    entry->XAllDel();
    entry->XAllDel(xacc);
    EXPECT_EQ(XOdrBooks().XOdrsChg.Count(), 0);
    // The right is checked before the question is asked, for all accounts as well as for a single
    // one.
    EXPECT_TRUE(prompts.questions.isEmpty());
}

} // namespace
