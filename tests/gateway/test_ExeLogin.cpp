// The login step list and the trading day 004.
#include <QFile>

#include "tests/support/gateway/SessionTestKit.h"
#include "tests/support/gateway/ComuTestView.h"

using namespace comutest;

namespace {
// The script handed to the simulated gateway. QEL_TEST_DATA has to be a string literal, as it is
// joined to its neighbours when compiled.
const QByteArray kServe = "serve " QEL_TEST_DATA "/session\n";

// A step whose slots record their calls and answer what they are told.
struct Recorder {
    QStringList calls;
    // The slot can steer the list in two ways: through NextState while it runs and through the
    // value it returns. The two are set apart so that a test can make them disagree. The lambda
    // keeps plain pointers to the recorder and the list, so both must outlive the slot.
    TExeEvent Slot(const QString& name, TSubRet ret, TExeLoginList* list = nullptr, TSubRet next = srMNext)
    {
        return [this, name, ret, list, next](const QByteArray&) {
            calls.append(name);
            if (list) list->NextState(next);
            return ret;
        };
    }
};

// The sysdata element and the rest both go inside ret. The default attributes are those of an
// accepted reply, and a test of a refusal passes its own.
QByteArray Reply004(const QByteArray& sysdata, const QByteArray& rest = "", const char* ret = "retcode='000000'")
{
    return XmlReply("004", "<ret " + QByteArray(ret) + ">" + sysdata + rest + "</ret>");
}
} // namespace

TEST(ExeLoginList, RunsSlotsInOrderAndPassesOverEmptyOnes)
{
    TExeLoginList list;
    Recorder r;
    auto a = std::make_unique<TExeLogin>();
    // f1 and f3 stay empty on purpose. The list has to pass over them within the same Run, so that
    // the first call reaches a2 and the second a4.
    a->f2 = r.Slot(QStringLiteral("a2"), srSNext, &list, srSNext);
    a->f4 = r.Slot(QStringLiteral("a4"), srSNext, &list, srSNext);
    list.AddExeLogin("01", std::move(a));
    list.AddExeLogin("02", nullptr);
    list.AddExeLogin("03", std::make_unique<TExeLogin>());
    auto b = std::make_unique<TExeLogin>();
    // b1 asks for the next step, not the next sub-step, so b2 is left out although it has a slot.
    b->f1 = r.Slot(QStringLiteral("b1"), srMNext, &list, srMNext);
    b->f2 = r.Slot(QStringLiteral("b2"), srMNext);
    list.AddExeLogin("04", std::move(b));

    QList<TSubRet> states;
    // Seven runs are expected. The bound of 8 lets a list that does not end fail the comparison
    // below instead of hanging the test.
    for (int i = 0; i < 8 && list.MState != srEnd; ++i) states.append(list.Run());
    EXPECT_EQ(r.calls, (QStringList{QStringLiteral("a2"), QStringLiteral("a4"), QStringLiteral("b1")}));
    // a2, a4, past a's end, the step without object, the empty step, b1, the end.
    EXPECT_EQ(states, (QList<TSubRet>{srSNext, srSNext, srSNext, srMNext, srMNext, srMNext, srEnd}));
    EXPECT_EQ(list.Run(), srEnd);
}

TEST(ExeLoginList, WaitAndErrorHoldAndEndAndErrorAreFinal)
{
    TExeLoginList list;
    Recorder r;
    auto a = std::make_unique<TExeLogin>();
    a->f1 = r.Slot(QStringLiteral("a1"), srWait, &list, srWait);
    a->f2 = r.Slot(QStringLiteral("a2"), srMNext, &list, srMNext);
    list.AddExeLogin("01", std::move(a));
    EXPECT_EQ(list.Run(), srWait);
    // Running again while waiting answers srWait without calling the slot: a1 appears once in the
    // calls checked below.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(list.Run(), srWait);
    // The reply ends the wait and the next sub-step runs.
    list.NextState(srSNext);
    EXPECT_EQ(list.Run(), srMNext);
    EXPECT_EQ(r.calls, (QStringList{QStringLiteral("a1"), QStringLiteral("a2")}));
    // a2 asked for the step after the only one, so the list is at its end.
    EXPECT_EQ(list.Run(), srEnd);
    // A late reply moves nothing once the run is over.
    list.NextState(srMNext);
    list.NextState(srWait);
    EXPECT_EQ(list.MState, srEnd);

    TExeLoginList failed;
    failed.AddExeLogin("01", std::make_unique<TExeLogin>());
    // The error is set before any run. The srMNext after it must not revive the list, and the step
    // index stays at 0.
    failed.NextState(srErr);
    failed.NextState(srMNext);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(failed.Run(), srErr);
    EXPECT_EQ(failed.MRunInx, 0);

    // A slot that ended the run in error keeps it there whatever it returns.
    TExeLoginList ended;
    auto e = std::make_unique<TExeLogin>();
    // The slot sets srErr on the list and then returns srMNext. The error has to win, or a failed
    // login would go on to the next step.
    e->f1 = r.Slot(QStringLiteral("e1"), srMNext, &ended, srErr);
    ended.AddExeLogin("01", std::move(e));
    EXPECT_EQ(ended.Run(), srErr);
}

class ExeLogin : public SessionTest {};

// Step 01 is in each list and 02 drops out in demo mode. With OldGetFile on, stocks add 03 and 04,
// futures 10 to 13 and foreign futures 20 to 22, and 15 closes the list even with nothing enabled.
TEST_F(ExeLogin, TheStepsOfTheEnabledCategories)
{
    const struct {
        const char* name;
        bool old, stk, ftr, foreign, demo;
        const char* ids;
    } cases[] = {
        {"loader window", false, true, true, true, false, "01,02"},
        {"loader window, demo", false, true, true, true, true, "01"},
        {"futures only", true, false, true, false, false, "01,02,10,11,12,13,15"},
        {"futures only, demo", true, false, true, false, true, "01,10,11,12,13,15"},
        {"everything", true, true, true, true, false, "01,02,03,04,10,11,12,13,20,21,22,15"},
        {"stocks and foreign", true, true, false, true, false, "01,02,03,04,20,21,22,15"},
        {"nothing enabled", true, false, false, false, false, "01,02,15"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.OldGetFile = c.old;
        settings.EnStk = c.stk;
        settings.EnFtr = c.ftr;
        settings.EnForeign = c.foreign;
        IsDemo = c.demo;
        // The settings are changed first and the session renewed after that, so the list is built
        // by an object that has seen them.
        Renew();
        comu->CreateExeLogin01();
        EXPECT_EQ(StepIds().join(QLatin1Char(',')), QLatin1String(c.ids));
    }
    IsDemo = false;
}

TEST_F(ExeLogin, FileStepsRunTheirLoadersOrPassWithoutThem)
{
    settings.OldGetFile = true;
    settings.EnStk = settings.EnForeign = false;
    Renew();
    comu->CreateExeLogin01();
    // The trading day first: its query waits for the reply.
    EXPECT_EQ(comu->RunExeLogin(), srWait);
    // A second run while the query is out stays in the wait.
    EXPECT_EQ(comu->RunExeLogin(), srWait);
    // Stands in for the arrival of the reply, which moves the list past step 01.
    comu->NextState(srMNext);
    while (comu->RunExeLogin() != srEnd) {
    }
    // Six loaders for the six steps after 01, in the order of their ids 02, 10, 11, 12, 13 and 15.
    EXPECT_EQ(files.runs,
              (QList<TFileStep>{TFileStep::GetZip01, TFileStep::GetP09FTLocal, TFileStep::GetP09OTLocal,
                                TFileStep::GetP08FTLocal, TFileStep::GetP08OTLocal, TFileStep::GetErrLocal}));

    // Without loaders the file steps have no slots and pass.
    filesReg.Reset();
    // The list is built anew after the loaders were taken away, because the old one has already
    // reached its end.
    comu->CreateExeLogin01();
    comu->RunExeLogin();
    comu->NextState(srMNext);
    int runs = 0;
    while (comu->RunExeLogin() != srEnd) ++runs;
    // One call per step, the last one answering srEnd.
    EXPECT_EQ(runs, 5);
}

TEST_F(ExeLogin, ANewListCancelsTheOldOneAndALateReplyFindsNone)
{
    comu->CreateExeLogin01();
    // A plain pointer: the list belongs to comu. After the run below it is used as an address to
    // compare and no longer followed.
    TExeLoginList* first = comu->ExeLoginList();
    // A step that makes a new list while it runs: the run goes on with the
    // new list from its first step, and the old one is gone once the run is.
    auto step = std::make_unique<TExeLogin>();
    // The slot replaces the list that is running it. That list has to live until the slot has
    // returned, since the slot is part of it.
    step->f1 = [this](const QByteArray&) {
        comu->CreateExeLogin01();
        return srMNext;
    };
    first->AddExeLogin("99", std::move(step));
    // Jumps straight to the step just added, so the run does not begin with the trading day query.
    first->MRunInx = first->Count() - 1;
    EXPECT_EQ(comu->RunExeLogin(), srMNext);
    ASSERT_NE(comu->ExeLoginList(), nullptr);
    EXPECT_NE(comu->ExeLoginList(), first);
    // The srMNext returned by the old step must not move the new list, which would then start
    // without its first step.
    EXPECT_EQ(comu->ExeLoginList()->MRunInx, 0);

    comu->FreeExeLoginList();
    EXPECT_EQ(comu->ExeLoginList(), nullptr);
    comu->NextState(srMNext); // nothing to move
    // A reply that arrives after the list was freed is still parsed, and there is just no list to
    // move. Running without a list answers srErr.
    comu->ProcGetTradingDayXml01(Reply004("<sysdata status='1'/>"));
    EXPECT_EQ(comu->RunExeLogin(), srErr);
    comu->TimerTimeoutTimer();
    // The timer still ticks, but with no login under way it reports no waiting second.
    EXPECT_EQ(sshell.loginTimeouts, 0);
}

TEST_F(ExeLogin, TheTimerCountsTheSecondsAWaitLasts)
{
    comu->CreateExeLogin01();
    comu->TimerTimeoutTimer(); // sends 004 and waits
    comu->TimerTimeoutTimer();
    comu->TimerTimeoutTimer();
    // The tick that sends the request counts as well, so three ticks give 3. The progress text and
    // the queued request appear once, as a waiting step is not started again.
    EXPECT_EQ(sshell.loginTimeouts, 3);
    EXPECT_EQ(sshell.progress, QStringList{QStringLiteral("查詢交易日.....")});
    ASSERT_EQ(TComuTestView(comu).SendQueue().size(), 1);
}

TEST_F(ExeLogin, TheTradingDayRequestAndReplyOverTheLink)
{
    // 03:00 is still the day before for the trading day (reset 05:30).
    ScopedClock clock = ScopedClock::atUtc8(EncodeDate(2024, 1, 2) + EncodeTime(3, 0, 0, 0));
    comu->proxyBranchID = QStringLiteral("9A9");
    comu->proxyAccNo = QStringLiteral("0012345");
    HostDate = EncodeDate(2024, 1, 2) + EncodeTime(9, 0, 0, 0);
    // The fixed-width request pads the account to 15 and the password to 20 characters with blanks
    // on the right, so the fields after them keep their positions.
    const QByteArray header = "QK99999999"
                              "9A9"
                              + QByteArray("0012345").leftJustified(15, ' ') + QByteArray("pw").leftJustified(20, ' ')
                              + "004"
                                "000000"
                                "00009";
    const QByteArray xml = "<req sys_code='QK' request_no='99999999' gate_func='004' branch_id='9A9' "
                           "cust_id='0012345' qry_date='20240102' />";
    // The two forms carry different days for the same clock: the fixed-width body starts with
    // 20240101, the day before, while qry_date in the XML is 20240102.
    for (bool lates : {false, true}) {
        SCOPED_TRACE(lates);
        lates_Enabled = lates;
        const QByteArray expected = Frame(lates ? xml : header + "202401011");
        GwSim sim(kServe);
        comu->CreateExeLogin01();
        // The step runs before there is a connection. The request waits in the queue and goes out
        // once the link is up.
        EXPECT_EQ(comu->RunExeLogin(), srWait);
        ConnectTo(*comu, sim);
        ASSERT_TRUE(sim.WaitTranscript(expected.size()));
        // The transcript shows that the request arrived, not that the answer was handled. The list
        // leaving its wait shows that, so the values below are read after this point.
        ASSERT_TRUE(WaitUntil([this] { return comu->ExeLoginList()->MState == srSNext; }));
        EXPECT_EQ(sim.Transcript(), expected);
        while (comu->RunExeLogin() != srEnd) {
        }
        EXPECT_TRUE(TradingDayStatus);
        EXPECT_EQ(OpenN, EncodeTime(9, 0, 0, 0));
        // The date part of HostDate, without its 09:00.
        EXPECT_EQ(TradingDate, EncodeDate(2024, 1, 2));
        ASSERT_TRUE(FlowGroups);
        EXPECT_EQ(FlowGroups->Count(), 1);
        // The second pass needs a session without the first one's link and list. The new object
        // has no branch or account yet, so both are set again.
        Renew();
        comu->proxyBranchID = QStringLiteral("9A9");
        comu->proxyAccNo = QStringLiteral("0012345");
    }
    lates_Enabled = false;
}

// A missing or empty time gives 0, while four digits that are no time of day give a fallback:
// openN 2561 or 0860 becomes 08:30, closeN 2400 becomes 13:30 and openG 2400 becomes 09:00.
TEST_F(ExeLogin, SessionTimesWithTheirFallbacks)
{
    const struct {
        const char* name;
        QByteArray sysdata;
        TDateTime openN, closeN, openG;
        bool status;
    } cases[] = {
        {"no attributes", "<sysdata/>", 0, 0, 0, false},
        {"an hour past 23", "<sysdata status='1' openN='2561' closeN='1330' openG='0900'/>", EncodeTime(8, 30, 0, 0),
         EncodeTime(13, 30, 0, 0), EncodeTime(9, 0, 0, 0), true},
        {"read as it is", "<sysdata status='0' openN='0845' closeN='1300' openG=''/>", EncodeTime(8, 45, 0, 0),
         EncodeTime(13, 0, 0, 0), 0, false},
        {"minutes past 59", "<sysdata openN='0860' closeN='2400' openG='2400'/>", EncodeTime(8, 30, 0, 0),
         EncodeTime(13, 30, 0, 0), EncodeTime(9, 0, 0, 0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        comu->CreateExeLogin01();
        // Puts the list into its wait on step 01, so that the reply can be seen to move the index
        // from 0 to 1.
        comu->RunExeLogin();
        EXPECT_EQ(comu->ProcGetTradingDayXml01(Reply004(c.sysdata)), srMNext);
        EXPECT_EQ(comu->ExeLoginList()->MRunInx, 1);
        EXPECT_EQ(OpenN, c.openN);
        EXPECT_EQ(CloseN, c.closeN);
        EXPECT_EQ(OpenG, c.openG);
        EXPECT_EQ(TradingDayStatus, c.status);
    }
}

TEST_F(ExeLogin, FlowGroupsAreReplacedAndTheOldGroupsKept)
{
    // The log checks below must find lines of this reply and not of the setup.
    sink.clear();
    comu->ProcGetTradingDayXml01(Reply004(
        "<sysdata status='1'/>", "<ftrdata apcode='' open='0845' close='1345' work_date='20240102' fgrp='1'/>"
                                 "<other/><ftrdata apcode='P' open='1500' close='0500' work_date='20240103' fgrp='2'/>"
                                 "<ftrdata apcode='' open='0800' close='1615' work_date='20240102' fgrp='1'/>"));
    ASSERT_TRUE(FlowGroups);
    // Both groups with id 1 are kept and the other element is passed over, which makes 3. A search
    // by id gives the first match, so group 1 closes at 1345 and not at 1615.
    EXPECT_EQ(FlowGroups->Count(), 3);
    EXPECT_EQ(FlowGroups->GetFlowGroup(1)->ID(), QStringLiteral("2"));
    EXPECT_TRUE(FlowGroups->FindFlowGroupsById(QStringLiteral("2"))->IsAfterHours());
    EXPECT_EQ(FlowGroups->FindFlowGroupsById(QStringLiteral("1"))->ETime(), QStringLiteral("1345"));
    EXPECT_TRUE(LogHas(QStringLiteral("FlowGroups : 2->P;1500;0500;20240103")));
    EXPECT_TRUE(LogHas(QStringLiteral("FlowGroups : 5")));
    // An instrument may still point at a group of the day before.
    const TFlowGroup* old = FlowGroups->FindFlowGroupsById(QStringLiteral("2"));
    // A reply without any ftrdata leaves an empty set and not the groups of the reply before. The
    // group fetched above must stay readable, so the old groups may not be deleted here.
    comu->ProcGetTradingDayXml01(Reply004("<sysdata status='1'/>"));
    EXPECT_EQ(FlowGroups->Count(), 0);
    EXPECT_EQ(old->BTime(), QStringLiteral("1500"));
}

TEST_F(ExeLogin, ARefused004EndsTheLoginWithItsText)
{
    comu->CreateExeLogin01();
    EXPECT_EQ(comu->RunExeLogin(), srWait);
    // Any text the gateway sent is shown to the user, while its code goes to the log. The list
    // then stays in error however often it runs.
    EXPECT_EQ(comu->ProcGetTradingDayXml01(Reply004("", "", "retcode='000123' retmsg='no trading day'")), srErr);
    EXPECT_EQ(sshell.loginErrs, QStringList{QStringLiteral("004失敗!! 原因: no trading day")});
    EXPECT_TRUE(LogHas(QStringLiteral("ProcGetTradingDayXml01 Error: 000123")));
    EXPECT_EQ(comu->RunExeLogin(), srErr);
    // A reply that is no XML is a refusal too.
    sshell.loginErrs.clear();
    comu->CreateExeLogin01();
    comu->RunExeLogin();
    comu->ProcGetTradingDayXml01(Frame("<<not xml"));
    EXPECT_TRUE(LogHas(QStringLiteral("GetGateFunc Error: ")));
    // Nothing could be read from the reply, so the message ends after its fixed part.
    EXPECT_EQ(sshell.loginErrs, QStringList{QStringLiteral("004失敗!! 原因: ")});
    EXPECT_EQ(comu->RunExeLogin(), srErr);
}

// A trading day that is no date, or a session time that is no time, is
// refused with its text; nothing of the answer is taken. Dates are read
// trimmed, as the session groups keep them.
TEST_F(ExeLogin, ATradingDayThatIsNoDateIsRefused)
{
    // "+2024011" has eight characters and "-130" four, so a check of the length alone, or a number
    // parser that takes a sign, would let them through. 20240230 has the right digits but is no
    // day of the calendar.
    const struct {
        const char* last1;
        const char* workDate;
        const char* refused; // the text after the failure's start; none when taken
        // Rows about dates leave this out and get a valid time, so a refusal there can come from
        // the date alone.
        const char* openN = "0900";
    } cases[] = {
        {"20240101", "20991231", nullptr},
        {"", "", nullptr},
        {" 20240101", "20240102 ", nullptr},
        {"20240101  ", " 20240102 ", nullptr},
        {"00010101", "20240102", "交易日期不是日期 last1=00010101"},
        {"20240101", "99999999", "交易日期不是日期 work_date=99999999"},
        {"20240101", "20240230", "交易日期不是日期 work_date=20240230"},
        {"2024011", "20240102", "交易日期不是日期 last1=2024011"},
        {"20240101", "2024010a", "交易日期不是日期 work_date=2024010a"},
        {"+2024011", "20240102", "交易日期不是日期 last1=+2024011"},
        {"2024 0101", "20240102", "交易日期不是日期 last1=2024 0101"},
        {"20240101", " 2024010 2", "交易日期不是日期 work_date=2024010 2"},
        // Four digits past 23:59 take the time's fallback, as before.
        {"20240101", "20240102", nullptr, "2561"},
        {"20240101", "20240102", nullptr, ""},
        {"20240101", "20240102", "交易時間不是時間 openN=8:45", "8:45"},
        {"20240101", "20240102", "交易時間不是時間 openN=x9", "x9"},
        {"20240101", "20240102", "交易時間不是時間 openN=09", "09"},
        {"20240101", "20240102", "交易時間不是時間 openN=-130", "-130"},
        {"20240101", "20240102", "交易時間不是時間 openN=09000", "09000"},
        {"20240101", "20240102", "交易時間不是時間 openN= 900", " 900"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.last1) + "|" + c.workDate + "|" + c.openN);
        // Known values from before the reply. A refused reply must leave both as they are, even
        // when the part at fault is read after them.
        Last1 = QStringLiteral("before");
        OpenN = 0;
        sshell.loginErrs.clear();
        comu->CreateExeLogin01();
        EXPECT_EQ(comu->RunExeLogin(), srWait);
        const TSubRet ret = comu->ProcGetTradingDayXml01(
            Reply004("<sysdata status='1' last1='" + QByteArray(c.last1) + "' openN='" + QByteArray(c.openN) + "'/>",
                     "<ftrdata apcode='' open='0845' close='1345' work_date='" + QByteArray(c.workDate)
                         + "' fgrp='1'/>"));
        if (c.refused) {
            EXPECT_EQ(ret, srErr);
            // The text quotes a date trimmed but a time as it came: " 2024010 2" loses its leading
            // blank, " 900" keeps it.
            EXPECT_EQ(sshell.loginErrs, QStringList{QStringLiteral("004失敗!! 原因: ") + QString::fromUtf8(c.refused)});
            EXPECT_EQ(Last1, QStringLiteral("before"));
            EXPECT_EQ(OpenN, 0);
        } else {
            EXPECT_EQ(ret, srMNext);
            EXPECT_TRUE(sshell.loginErrs.isEmpty()) << sshell.loginErrs.join(u'\n').toStdString();
            EXPECT_EQ(Last1, QString::fromLatin1(c.last1).trimmed());
            // The three outcomes of a time that is not refused: empty gives 0, 2561 gives the
            // fallback 08:30, and the default 0900 gives 09:00.
            EXPECT_EQ(OpenN, QByteArray(c.openN).isEmpty() ? 0
                             : QByteArray(c.openN) == "2561" ? EncodeTime(8, 30, 0, 0)
                                                             : EncodeTime(9, 0, 0, 0));
            // The row with an empty work_date has no settlement date to compare. The others must
            // have theirs stored without blanks.
            if (QByteArray(c.workDate).trimmed().size() == 8) {
                ASSERT_NE(FlowGroups, nullptr);
                EXPECT_EQ(FlowGroups->GetFlowGroup(0)->SettleDate(), QString::fromLatin1(c.workDate).trimmed());
            }
        }
    }
}

TEST_F(ExeLogin, Edition99TakesTheProgramClock)
{
    // Milliseconds are set so that the check of the host time, 04:05:06 exactly, shows that they
    // are cut off.
    ScopedClock clock = ScopedClock::atUtc8(EncodeDate(2024, 3, 4) + EncodeTime(4, 5, 6, 700));
    Product_NO = 99;
    comu->ProcGetTradingDayXml01(Reply004("<sysdata status='1' openG='0800' closeG='1400'/>"));
    EXPECT_EQ(HostDate, EncodeDate(2024, 3, 4));
    EXPECT_EQ(TradingDate, EncodeDate(2024, 3, 4));
    EXPECT_EQ(HostClockOffset, 0);
    EXPECT_EQ(sshell.hostTime, EncodeTime(4, 5, 6, 0));
    // In this edition both foreign times come out an hour later than the reply gave them: 0800 as
    // 09:00 and 1400 as 15:00.
    EXPECT_EQ(OpenG, EncodeTime(9, 0, 0, 0));
    EXPECT_EQ(CloseG, EncodeTime(15, 0, 0, 0));
    // Before the reset time the market date is the day before.
    EXPECT_EQ(FormatDateTime(QStringLiteral("yyyymmdd hh:nn"), MktDateTime), QStringLiteral("20240303 22:35"));
}

TEST_F(ExeLogin, DemoReadsTheTradingDayFromItsFile)
{
    IsDemo = true;
    QDir().mkpath(settings.ExeDir + QStringLiteral("Local"));
    QFile f(settings.ExeDir + QStringLiteral("Local/004.TXT"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The line breaks inside the file, one of them between two attributes, must read as plain
    // white space.
    f.write("<?xml version='1.0' encoding='big5'?>\r\n<apgw><req gate_func='004'/><ret retcode='000000'>\r\n"
            "<sysdata status='1'\r\nopenN='1000'/></ret></apgw>\r\n");
    // Closed before the step runs, so that the whole text is on disk when it is read.
    f.close();
    comu->CreateExeLogin01();
    EXPECT_EQ(StepIds(), QStringList{QStringLiteral("01")});
    // The answer comes from the file within the same run, so there is no wait, and nothing is put
    // into the send queue.
    EXPECT_EQ(comu->RunExeLogin(), srSNext);
    EXPECT_EQ(OpenN, EncodeTime(10, 0, 0, 0));
    EXPECT_EQ(comu->RunExeLogin(), srEnd);
    EXPECT_TRUE(TComuTestView(comu).SendQueue().isEmpty());

    QFile::remove(f.fileName());
    comu->CreateExeLogin01();
    // Without the file the user gets a message and the program is asked to end. The step stays in
    // its wait, so no later step runs meanwhile.
    EXPECT_EQ(comu->RunExeLogin(), srWait);
    ASSERT_EQ(shell.messages.size(), 1);
    EXPECT_TRUE(shell.messages.first().startsWith(QStringLiteral("使用Demo模式 但是")));
    EXPECT_TRUE(shell.messages.first().endsWith(QStringLiteral("local/004.txt 檔案不存在")));
    EXPECT_EQ(shell.terminations, QStringList{QString()});
    IsDemo = false;
}

TEST_F(ExeLogin, WithoutAHostTimeTheTradingDateStaysAsTheLoginSetIt)
{
    TradingDate = EncodeDate(2024, 5, 6);
    // Zero means that no host time is known. Taking it as a date would overwrite the trading date
    // that the login had set.
    HostDate = 0;
    comu->ProcGetTradingDayXml01(Reply004("<sysdata status='1'/>"));
    EXPECT_EQ(TradingDate, EncodeDate(2024, 5, 6));
    HostDate = EncodeDate(2024, 5, 7) + EncodeTime(9, 0, 0, 0);
    comu->ProcGetTradingDayXml01(Reply004("<sysdata status='1'/>"));
    // With a host time the trading date follows its date part, and the 09:00 is dropped.
    EXPECT_EQ(TradingDate, EncodeDate(2024, 5, 7));
}
