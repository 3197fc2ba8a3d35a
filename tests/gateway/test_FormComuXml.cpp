// The XML futures gateway's form against the simulator: the order path,
// the report stream and the account socket.
#include <QAbstractSocket>
#include <QElapsedTimer>
#include <mutex>

#include "tests/support/PeerProcess.h"
#include "tests/support/gateway/ComuTestKit.h"
#include "tests/support/gateway/XmlAcctTestKit.h"
#include "tests/support/gateway/ComuTestView.h"
#include "gateway/GatewayServices.h"
#include "gateway/xml/FormComuXml.h"
#include "common/PeerLimits.h"
#include "gateway/session/SessionGlobals.h"
#include "model/wire/XOdrReq.h"
#include "tests/support/model/test_XOdrFixture.h"

using namespace comutest;

namespace {

// The simulator in its XML mode, with one transcript per port.
class XmlSim {
public:
    // Returns once the simulator has printed its ports or has quit. If it never prints them the
    // ports stay 0, and the connections a test makes afterwards fail.
    XmlSim()
    {
        base_ = dir_.filePath(QStringLiteral("tr"));
        QObject::connect(&proc_, &QProcess::readyReadStandardOutput, [this] {
            buffered_ += proc_.readAllStandardOutput();
            // Output arrives in arbitrary pieces. Only text up to a line feed becomes a line; the
            // rest stays in buffered_ until the next piece completes it.
            for (qsizetype nl; (nl = buffered_.indexOf('\n')) >= 0;) {
                lines_.append(QString::fromUtf8(buffered_.left(nl)));
                buffered_.remove(0, nl + 1);
            }
        });
        proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        DieWithTest(proc_);
        proc_.start(QStringLiteral(QEL_GWSIM), {QStringLiteral("--xml"), QStringLiteral("--transcript"), base_});
        // The second condition ends the wait early when the simulator cannot start or dies at
        // once.
        WaitUntil([this] { return Count(QStringLiteral("PORTS ")) > 0 || proc_.state() == QProcess::NotRunning; });
        for (const QString& l : lines_)
            if (l.startsWith(QStringLiteral("PORTS "))) {
                // The six characters of the prefix are cut off, and the numbers that follow are
                // the order, report and account ports in that order, as Settings hands them out.
                const QStringList p = l.mid(6).split(QLatin1Char(' '));
                for (int i = 0; i < 3 && i < p.size(); ++i) ports_[i] = quint16(p[i].toUInt());
            }
    }
    // Closing its input asks the simulator to end. It is killed if it has not finished within
    // three seconds, and the second wait lets the kill take effect before the QProcess is
    // destroyed.
    ~XmlSim()
    {
        proc_.closeWriteChannel();
        if (!proc_.waitForFinished(3000)) proc_.kill();
        proc_.waitForFinished(3000);
    }

    // Fills in just the address and the three ports; the other settings keep their defaults, so a
    // test changes the returned copy before it calls Make.
    TComuXmlSettings Settings() const
    {
        TComuXmlSettings s;
        s.IP = QStringLiteral("127.0.0.1");
        s.port_order = ports_[0];
        s.port_resp = ports_[1];
        s.port_acc = ports_[2];
        return s;
    }
    // Runs one command and waits until the simulator has done it.
    bool Cmd(const QByteArray& line)
    {
        // Answers are counted over the whole run, so a command is done when the total rises above
        // what it was before the write. An ERROR line counts as an answer too, which ends the
        // wait, but it makes this call and all later ones return false.
        const int before = Count(QStringLiteral("OK ")) + Count(QStringLiteral("ERROR"));
        proc_.write(line + '\n');
        return WaitUntil([&] { return Count(QStringLiteral("OK ")) + Count(QStringLiteral("ERROR")) > before; })
               && Count(QStringLiteral("ERROR")) == 0;
    }
    // Lines are kept for the simulator's whole life, so a count only grows. Tests therefore wait
    // for a total and not for a fresh line.
    int Count(const QString& prefix) const
    {
        int n = 0;
        for (const QString& l : lines_) n += l.startsWith(prefix) ? 1 : 0;
        return n;
    }
    bool WaitLine(const QString& prefix, int count = 1)
    {
        return WaitUntil([&] { return Count(prefix) >= count; });
    }
    // The frames received on a port whose text starts with `start`: "ms text" each.
    QStringList Frames(const QString& port, const QString& start = QString()) const
    {
        QStringList out;
        // The blank after the port name belongs to the prefix. From "FRAME order 120 <x/>" the
        // result keeps "120 <x/>", and Text reduces that to "<x/>" for the comparison with start.
        const QString p = QStringLiteral("FRAME ") + port + QLatin1Char(' ');
        for (const QString& l : lines_)
            if (l.startsWith(p) && Text(l.mid(p.size())).startsWith(start)) out.append(l.mid(p.size()));
        return out;
    }
    // The subscriptions received.
    int Subscriptions() const { return int(Frames(QStringLiteral("resp"), QStringLiteral("<req ")).size()); }
    // Whether the last report connection accepted has sent a subscription;
    // a connection dropped while still connecting never sends one.
    bool LastRespSubscribed() const
    {
        const QString frame = QStringLiteral("FRAME resp ");
        bool subscribed = false;
        for (const QString& l : lines_) {
            // A new connection clears the flag, so a subscription sent on an earlier connection
            // does not count for the current one.
            if (l.startsWith(QStringLiteral("ACCEPTED resp"))) subscribed = false;
            else if (l.startsWith(frame) && Text(l.mid(frame.size())).startsWith(QStringLiteral("<req ")))
                subscribed = true;
        }
        return subscribed;
    }
    // Drops the first field, the milliseconds, and keeps everything behind the first blank,
    // including the blanks inside the element.
    static QString Text(const QString& frame) { return frame.section(QLatin1Char(' '), 1); }
    // Reads the file again on each call, so a wait can poll it while the simulator writes. These
    // are the raw bytes with their STX, ETX and line feeds; a file that cannot be opened reads as
    // empty.
    QByteArray Transcript(const char* port) const
    {
        QFile f(base_ + QLatin1Char('.') + QLatin1String(port));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    // Members are destroyed in reverse order, so the directory with the transcripts is removed
    // after the process object is gone.
    QTemporaryDir dir_;
    QString base_;
    QProcess proc_;
    QByteArray buffered_;
    QStringList lines_;
    quint16 ports_[3] = {0, 0, 0};
};

// Refuses nothing but the one account in parent. While parent is null, a real account is never
// refused.
struct FakeChecks : IXOdrSendChecks {
    TAccObj* parent = nullptr;
    bool ParentAccount(const TAccObj* acc) const override { return acc == parent; }
    bool NoOrderRight() const override { return false; }
    bool CertRequired() const override { return false; }
    bool HookRefuses(const TAccObj*) const override { return false; }
    void NewCAOdr(TAccObj*, const QString&) override {}
};

// The log as the program writes it: each line with the moment it was
// logged, so a test can tell when the program sent what it logs sending.
class StampedLog : public ILogSink {
public:
    StampedLog() { clock_.start(); }
    void log(const QString& line) override
    {
        std::lock_guard l(m_);
        // The clock is read under the lock, so the entries stay in time order even if two threads
        // log at once.
        lines_.append({clock_.elapsed(), line});
    }
    // The moments of the lines holding part, oldest first.
    QList<qint64> When(const QString& part) const
    {
        std::lock_guard l(m_);
        QList<qint64> out;
        for (const auto& [ms, line] : lines_)
            if (line.contains(part)) out.append(ms);
        return out;
    }

private:
    // Mutable because When is const and still has to take the lock.
    mutable std::mutex m_;
    QElapsedTimer clock_;
    QList<std::pair<qint64, QString>> lines_;
};

// Collects what the form's ProcAck hands on, which is how a test sees that a queued report was
// taken out.
struct FakeReports : IXmlReportSink {
    QStringList lines;
    void ProcNewXOdr(const QString& line) override { lines.append(line); }
};

// Keeps each reply beside the request it answers, so a test can check that the pairing survives
// several requests in a row. The other queries are accepted and ignored.
struct FakeAcct : IXmlAcctSink {
    QList<std::pair<QByteArray, QByteArray>> replies; // frame, request sent
    bool GetAcctinfo(TXAcc*, const QString&) override { return false; }
    void GetFtrSubacc() override {}
    void Proc802(const QByteArray& frame, const QByteArray& lastSent) override { replies.append({frame, lastSent}); }
    void ProcFtrSubacc(const TWenloXml&) override {}
    void ProcFtrbaltlist(const TWenloXml&) override {}
    void ProcFtrposilist(const TWenloXml&) override {}
    void ProcFtrbestsumlist01(const TWenloXml&) override {}
};

QByteArray F(const QByteArray& payload) { return Frame(payload); }

} // namespace

// The form is built by each test through Make, since the settings are fixed at construction. The
// proxy link's form, comu, exists only in tests that send over it.
class ComuXml : public XOdrWorld {
protected:
    void SetUp() override
    {
        EnsureCoreApp();
        XOdrWorld::SetUp();
        TGatewayServices& gw = GatewayServices();
        regs.push_back(TRegistration(gw.ComuShell, &shell));
        regs.push_back(TRegistration(gw.Worker, &worker));
        regs.push_back(TRegistration(gw.XmlReports, &reports));
        regs.push_back(TRegistration(gw.XmlAcct, &acct));
        checksReg = TRegistration(GatewayServices().XOdrSendChecks, &checks);
        // Log lines and error lines go to the same recorder, which offers them separately as
        // lines() and errors().
        logReg = TRegistration(LogSinkSlot(), &sink);
        errReg = TRegistration(ErrorSinkSlot(), &sink);
        External = false;
        other = NewAccount("646", "7654321");
        other->SetName(QStringLiteral("Parent"));
    }
    void TearDown() override
    {
        // The forms go first, while the shell, worker and sinks they may still call are
        // registered. The registrations follow, and the orders and accounts go last.
        form.reset();
        comu.reset();
        checksReg.Reset();
        regs.clear();
        logReg.Reset();
        errReg.Reset();
        XOdrWorld::TearDown();
        ResetQELGlobals();
    }

    // Assigning builds the new form before the old one is destroyed, and ends any reference a
    // former call returned. A test that needs the old form gone earlier resets it itself.
    TfrmComuXml& Make(const TComuXmlSettings& s)
    {
        form = std::make_unique<TfrmComuXml>(nullptr, s);
        form->PaintLamp = [this](TXmlLamp l, TLampColor c) { lamps.append({l, c}); };
        // The member is read at each call, so a test can change logined before or after the form
        // is made.
        form->Logined = [this] { return logined; };
        return *form;
    }
    // Only creates the order and files it nowhere; the test chooses between the send queue and one
    // of the books.
    TXOdr* NewOdr(TXAcc* a, const char* seq)
    {
        return Track(TXOdr::CreateNewFtrOdr(QStringLiteral("0"), QString::fromLatin1(seq), a, bsBuy, near, 1,
                                            Currency(16500), false, mtLimit, olROD));
    }
    // Queues a send of the kind exectype names: 0 for a new order, 4 for a cancel, M for a price
    // change. The book owns the send object, which points to the order without owning it.
    void Queue(TXOdr* o, const char* exectype)
    {
        XOdrBooks().XOdrsNewSend.AddSend(std::make_unique<TXOdrNewSend>(o->OdrSeqNo(), QString::fromLatin1(exectype), o,
                                                                        1, Currency(16500), QStringLiteral("2"),
                                                                        QStringLiteral("0"), false, QString()));
    }
    // Searches everything logged since the sink was last cleared, so a text from an earlier step
    // still matches. Tests that loop clear the sink first.
    bool LogHas(const QString& part) const
    {
        for (const QString& l : sink.lines())
            if (l.contains(part)) return true;
        return false;
    }
    // Futures accounts for the subscriptions; the program state frees them.
    TXAcc* Subscribed(const char* accNo, const char* subacct = "")
    {
        auto* a = new TXAcc();
        a->BranchID = QStringLiteral("646");
        a->AccNo = QString::fromLatin1(accNo);
        a->subacct = QString::fromLatin1(subacct);
        XAccList()->AddXAcc(a);
        return a;
    }

    FakeShell shell;
    FakeWorker worker;
    FakeReports reports;
    FakeAcct acct;
    FakeChecks checks;
    RecordingSink sink;
    StampedLog stamped;
    TXAcc* other = nullptr;
    bool logined = true;
    // Kept in the order painted, so last() is the most recent paint of either lamp and not the
    // state of a chosen one.
    QList<std::pair<TXmlLamp, TLampColor>> lamps;
    std::unique_ptr<TfrmComu> comu;
    std::unique_ptr<TfrmComuXml> form;
    TRegistration checksReg, logReg, errReg;
    std::vector<TRegistration> regs;
};

// ---- Order path -----------------------------------------------------------------------

TEST_F(ComuXml, AParentAccountEndsTheSendPassOnTheOrderSocket)
{
    XmlSim sim;
    TfrmComuXml& f = Make(sim.Settings());
    checks.parent = other;
    TXOdr* a = NewOdr(acc, "00000301");
    TXOdr* b = NewOdr(other, "00000302");
    TXOdr* c = NewOdr(acc, "00000303");
    Queue(a, "0");
    Queue(b, "0");
    Queue(c, "0");
    f.SendQueued();
    // Not connected yet: everything waits.
    EXPECT_EQ(XOdrBooks().XOdrsNewSend.count(), 3);
    EXPECT_TRUE(LogHas(QStringLiteral("SktGwOrder not Active : (3) - 00000301\n00000302\n00000303")));
    ASSERT_TRUE(WaitUntil([&] { return f.SktGwOrder.Connected(); }));
    // From here the ticks come by hand. With the timer running, c could leave before the test has
    // looked at the queue.
    f.TimerOrderClose.stop();

    f.TimerOrderCloseTimer();
    const QString msg = QStringLiteral("此帳號 ") + other->AccNoName() + QStringLiteral(" 為母帳，不可下單!");
    EXPECT_EQ(sink.errors().count(msg), 1);
    // The one send left must be c: a has been sent, and b has left the queue although it was
    // refused.
    ASSERT_EQ(XOdrBooks().XOdrsNewSend.count(), 1);
    EXPECT_EQ(XOdrBooks().XOdrsNewSend.GetSend(0)->XOdr(), c);
    EXPECT_TRUE(XOdrBooks().XOdrsSent.FindXOdr(a));
    EXPECT_FALSE(XOdrBooks().XOdrsSent.FindXOdr(b));
    EXPECT_TRUE(XOdrBooks().XOdrsDisp.FindXOdr(a));
    // The refused order fails with its text instead of leaving every book.
    EXPECT_EQ(b->Status(), osErr);
    EXPECT_EQ(b->ErrMsg, msg);
    EXPECT_TRUE(XOdrBooks().XOdrsFail.FindXOdr(b->KeyFail()));
    EXPECT_TRUE(XOdrBooks().XOdrsDisp.FindXOdr(b));

    f.TimerOrderCloseTimer(); // the next tick
    EXPECT_TRUE(XOdrBooks().XOdrsNewSend.isEmpty());
    EXPECT_TRUE(XOdrBooks().XOdrsSent.FindXOdr(c));
    // Waiting for two frames and then finding exactly two shows that the refused order never
    // reached the wire.
    ASSERT_TRUE(sim.WaitLine(QStringLiteral("FRAME order"), 2));
    const QStringList frames = sim.Frames(QStringLiteral("order"));
    ASSERT_EQ(frames.size(), 2);
    // The number closes an attribute value, so the quote behind it pins the match to the end of
    // that value.
    EXPECT_TRUE(XmlSim::Text(frames[0]).contains(QStringLiteral("00000301'")));
    EXPECT_TRUE(XmlSim::Text(frames[1]).contains(QStringLiteral("00000303'")));
    // Each frame ends with ETX and a line feed.
    const QByteArray tr = sim.Transcript("order");
    EXPECT_EQ(tr.count("\x03\n"), 2);
    EXPECT_TRUE(tr.endsWith("\x03\n"));
}

// Three new orders are sent in a single SendQueued call with the middle one refused, and the
// result is read from the send queue of the proxy link's form.
TEST_F(ComuXml, TheProxyPathChecksTheAccountToo)
{
    TComuXmlSettings s;
    s.PROXY = s.PROXYF = true;
    // Must exist before anything is sent, because the proxied requests are placed in this form's
    // queue.
    comu = std::make_unique<TfrmComu>();
    TfrmComuXml& f = Make(s);
    checks.parent = other;
    TXOdr* a = NewOdr(acc, "00000311");
    TXOdr* b = NewOdr(other, "00000312");
    TXOdr* c = NewOdr(acc, "00000313");
    TXOdr* d = Accepted(bsBuy, near, 2, "A0001", "00000314");
    Queue(a, "0");
    Queue(b, "0");
    Queue(c, "0");
    f.SendQueued();
    // One pass: nothing else would send what waits behind the refused one.
    ASSERT_EQ(TComuTestView(comu).SendQueue().size(), 2);
    EXPECT_TRUE(TComuTestView(comu).SendQueue()[0].contains("00000311'"));
    EXPECT_TRUE(TComuTestView(comu).SendQueue()[1].contains("00000313'"));
    EXPECT_TRUE(TComuTestView(comu).SendQueue()[0].endsWith("\x03\n"));
    EXPECT_FALSE(XOdrBooks().XOdrsSent.FindXOdr(b));
    EXPECT_TRUE(XOdrBooks().XOdrsSent.FindXOdr(c));
    // The whole list is compared, so the refusal must be the only error and appear once.
    EXPECT_EQ(sink.errors(),
              QStringList{QStringLiteral("此帳號 ") + other->AccNoName() + QStringLiteral(" 為母帳，不可下單!")});
    EXPECT_EQ(b->Status(), osErr);
    EXPECT_TRUE(XOdrBooks().XOdrsFail.FindXOdr(b->KeyFail()));
    // Without the order socket the connect timer stays off.
    EXPECT_FALSE(f.GwOrderTimer.isActive());

    // Only new orders are filed as sent.
    Queue(d, "4");
    f.SendQueued();
    EXPECT_TRUE(XOdrBooks().XOdrsNewSend.isEmpty());
    EXPECT_EQ(TComuTestView(comu).SendQueue().size(), 3);
    EXPECT_FALSE(XOdrBooks().XOdrsSent.FindXOdr(d));
}

// With nothing queued the tick does not even log that the socket is inactive.
TEST_F(ComuXml, AnEmptySendQueueDoesNothing)
{
    TfrmComuXml& f = Make({});
    f.TimerOrderCloseTimer();
    EXPECT_TRUE(sink.lines().isEmpty());
}

// All three kinds of send wait for a connection that is refused. When the wait runs out each gets
// the text of its kind, but only the new order is failed; the other two belong to orders that
// still stand at the exchange.
TEST_F(ComuXml, AConnectTimeOutFailsEachQueuedSendWithItsKindsText)
{
    XmlSim sim;
    ASSERT_TRUE(sim.Cmd("refuse order"));
    logined = false;
    TfrmComuXml& f = Make(sim.Settings());
    f.GwOrderTimer.setInterval(2); // the same 100 ticks, sooner
    TXOdr* n = NewOdr(acc, "00000321");
    TXOdr* x = Accepted(bsBuy, near, 2, "A0002", "00000322");
    TXOdr* m = Accepted(bsBuy, near, 2, "A0003", "00000323");
    Queue(n, "0");
    Queue(x, "4");
    Queue(m, "M");
    f.SendQueued();
    ASSERT_TRUE(WaitUntil([&] { return XOdrBooks().XOdrsNewSend.isEmpty(); }));
    EXPECT_TRUE(LogHas(QStringLiteral("SktGwOrder Connect Timeout (10 secs) ...")));
    // The sends fail once the counter has gone past the limit, not when it reaches it.
    EXPECT_GT(f.GwOrderTimeout, TfrmComuXml::kConnectTicks);
    EXPECT_EQ(n->ErrMsg, QStringLiteral("已斷線無法下單!!"));
    EXPECT_EQ(x->ErrMsg, QStringLiteral("已斷線無法刪單"));
    EXPECT_EQ(m->ErrMsg, QStringLiteral("已斷線無法改價"));
    EXPECT_EQ(n->Status(), osErr);
    EXPECT_EQ(XOdrBooks().XOdrsFail.FindXOdr(n->KeyFail()), n);
    EXPECT_TRUE(XOdrBooks().XOdrsDisp.FindXOdr(n));
    // A change that could not go leaves its order working.
    EXPECT_EQ(x->Status(), osOK);
    EXPECT_EQ(m->Status(), osOK);
    EXPECT_FALSE(XOdrBooks().XOdrsFail.FindXOdr(x->KeyFail()));
    EXPECT_FALSE(f.GwOrderTimer.isActive());
    EXPECT_FALSE(f.TimerOrderClose.isActive());
    ASSERT_FALSE(lamps.isEmpty());
    // The last paint must be the order lamp turning black. The check before it matters because
    // last() may not be called on an empty list.
    EXPECT_EQ(lamps.last(), std::make_pair(TXmlLamp::Order, TLampColor::Black));
}

// A dropped connection must neither touch orders waiting in other books nor raise a message; the
// next queued send opens a new connection by itself.
TEST_F(ComuXml, ASocketErrorLeavesTheSendsForTheReconnect)
{
    XmlSim sim;
    TfrmComuXml& f = Make(sim.Settings());
    // Books of the fixed-form road: not this gateway's to empty.
    TXOdr* waitingNew = NewOdr(acc, "00000331");
    XOdrBooks().XOdrsNew.AddXOdr(waitingNew);
    TXOdr* waitingChg = Accepted(bsBuy, near, 2, "A0004", "00000332");
    XOdrBooks().XOdrsChg.AddXOdr(waitingChg, QStringLiteral("00000333"), QStringLiteral("0000"));

    f.GwOrderTimer.start();
    ASSERT_TRUE(WaitUntil([&] { return f.SktGwOrder.Connected(); }));
    // The client can see itself connected before the simulator has accepted, and the drop needs an
    // accepted connection to act on.
    ASSERT_TRUE(sim.WaitLine(QStringLiteral("ACCEPTED order")));
    ASSERT_TRUE(sim.Cmd("drop order"));
    // The same drop may surface as a plain disconnect or as a socket error, so either line will
    // do.
    ASSERT_TRUE(WaitUntil([&] {
        return LogHas(QStringLiteral("SktGwOrder Disconnect:")) || LogHas(QStringLiteral("SktGwOrder Socket Error:"));
    }));
    EXPECT_EQ(XOdrBooks().XOdrsNew.Count(), 1);
    EXPECT_EQ(XOdrBooks().XOdrsChg.Count(), 1);
    EXPECT_NE(waitingNew->Status(), osErr);
    EXPECT_TRUE(shell.messages.isEmpty());

    TXOdr* o = NewOdr(acc, "00000334");
    Queue(o, "0");
    f.SendQueued();
    ASSERT_TRUE(sim.WaitLine(QStringLiteral("FRAME order")));
    EXPECT_TRUE(sim.Frames(QStringLiteral("order"))[0].contains(QStringLiteral("00000334'")));
    EXPECT_TRUE(XOdrBooks().XOdrsSent.FindXOdr(o));
    // Two accepted connections in all: the dropped one and the one SendQueued opened.
    EXPECT_EQ(sim.Count(QStringLiteral("ACCEPTED order")), 2);
}

// Replies are matched to orders in XOdrsSent by the number inside net_seqno. A status of 0 leaves
// the order there, and another status moves it to the failed book with that status as its error
// code.
TEST_F(ComuXml, OrderRepliesAndHeartbeats)
{
    XmlSim sim;
    TfrmComuXml& f = Make(sim.Settings());
    f.GwOrderTimer.start();
    ASSERT_TRUE(WaitUntil([&] { return f.SktGwOrder.Connected(); }));
    ASSERT_TRUE(sim.WaitLine(QStringLiteral("ACCEPTED order")));
    TXOdr* a = NewOdr(acc, "00000341");
    TXOdr* b = NewOdr(acc, "00000342");
    // Filed as sent directly, without a send, so the only thing the simulator ever receives on
    // this port is the heartbeat reply.
    XOdrBooks().XOdrsSent.AddXOdr(a);
    XOdrBooks().XOdrsSent.AddXOdr(b);
    const QByteArray prefix = "QK00000020   00000200802"; // 24 characters before the number

    // Accepted, with blanks around the status: nothing changes.
    ASSERT_TRUE(sim.Cmd("frame order <ordret status=' 0 ' net_seqno='" + prefix + "00000341'/>"));
    // A refusal whose number is too short finds nothing.
    ASSERT_TRUE(sim.Cmd("frame order <ordret status='E12' net_seqno='" + prefix + "'/>"));
    // Text before a stray ETX is dropped; the frame after it is handled.
    ASSERT_TRUE(sim.Cmd("send order stray\\x03"));
    ASSERT_TRUE(sim.Cmd("frame order <hello/>"));
    ASSERT_TRUE(sim.Cmd("frame order <ordret status='E13' net_seqno='" + prefix + "00000342'/>"));
    // The stream keeps its order, so once the last frame has had its effect, the ones before it
    // have been handled as well.
    ASSERT_TRUE(WaitUntil([&] { return b->Status() == osErr; }));
    EXPECT_TRUE(XOdrBooks().XOdrsSent.FindXOdr(a));
    EXPECT_NE(a->Status(), osErr);
    EXPECT_FALSE(XOdrBooks().XOdrsSent.FindXOdr(b));
    EXPECT_EQ(b->ErrCode(), QStringLiteral("E13"));
    EXPECT_EQ(b->ErrMsg, QStringLiteral("錯誤:E13"));
    EXPECT_EQ(XOdrBooks().XOdrsFail.FindXOdr(b->KeyFail()), b);
    ASSERT_TRUE(sim.WaitLine(QStringLiteral("FRAME order")));
    EXPECT_EQ(sim.Transcript("order"), QByteArray("\x02<helloret/>\x03\n"));

    // The proxy link hands its refusals over the same way.
    TXOdr* c = NewOdr(acc, "00000343");
    XOdrBooks().XOdrsSent.AddXOdr(c);
    // Called through the interface, with a whole frame, and never near the order socket.
    static_cast<IComuXml&>(f).ProcOrder(F("<ordret status='9' net_seqno='" + prefix + "00000343'/>"));
    EXPECT_EQ(c->Status(), osErr);
    // The frame breaks off inside an attribute, so it is logged as badly formed and changes no
    // order.
    f.ProcOrder(F("<ordret status='9' net_seqno="));
    EXPECT_TRUE(LogHas(QStringLiteral("Pemlo Order rsp Error: XML Format Fail")));
}

// ---- Report stream -------------------------------------------------------------------

TEST_F(ComuXml, SubscriptionsGoOneAccountPerTickAfterTheConnect)
{
    Subscribed("1234567");
    Subscribed("2345678");
    XmlSim sim;
    // Placed ahead of the fixture's recorder for this test alone; the local registration ends with
    // the test body, before TearDown.
    const TRegistration stampedReg = TRegistration::InFrontOf(LogSinkSlot(), &stamped);
    TfrmComuXml& f = Make(sim.Settings());
    int connected = 0;
    f.OnRespConnected = [&] { ++connected; };
    EXPECT_FALSE(f.GwRespTimer.isActive()); // nothing connects until started
    f.StartResp();
    ASSERT_TRUE(WaitUntil([&] { return sim.Subscriptions() >= 2; }));
    EXPECT_EQ(connected, 1);
    EXPECT_TRUE(f.RespConnected());
    // Confirmations and heartbeat replies leave at once.
    EXPECT_EQ(f.SktGwResp.socketOption(QAbstractSocket::LowDelayOption).toInt(), 1);
    const QStringList frames = sim.Frames(QStringLiteral("resp"), QStringLiteral("<req "));
    EXPECT_EQ(XmlSim::Text(frames[0]), QStringLiteral("<req lineno=\"0\" rettype=\"2\" range0=\"acno='1234567'\"/>"));
    EXPECT_EQ(XmlSim::Text(frames[1]), QStringLiteral("<req lineno=\"0\" rettype=\"2\" range0=\"acno='2345678'\"/>"));
    // One per tick: measured where they leave, since a loaded machine may
    // deliver both to the simulator at once.
    const QList<qint64> sent = stamped.When(QStringLiteral("Pemlo Resp Ack Socket Send=[\x02<req "));
    ASSERT_GE(sent.size(), 2);
    // A lower bound only: a slow machine may stretch the gap, but two sends from the same tick
    // would be almost no time apart.
    EXPECT_GE(sent[1] - sent[0], 80);
    ASSERT_TRUE(WaitUntil([&] { return !f.Timer1.isActive(); }));
    // Accounts 0 and 1 take the first two ticks. The third finds none left, yet still moves the
    // number on, giving 3.
    EXPECT_EQ(f.AccRespNum, 3);
    const QByteArray tr = sim.Transcript("resp");
    EXPECT_TRUE(tr.startsWith("\x02<req lineno=\"0\" rettype=\"2\" range0=\"acno='1234567'\"/>\x03\n\x02"));
}

// SendRespInit is called directly without a connection, and the subscription is read from the log
// line. A RetType of 1 leaves the rettype attribute out, while 2 and 3 are written as they are.
TEST_F(ComuXml, TheSubscriptionNamesTheAccountAsTheSettingsSay)
{
    struct Case {
        const char* name;
        bool subacc;
        int retType;
        const char* accNo;
        const char* subacct;
        QString element;
    };
    const Case cases[] = {
        {"plain", false, 2, "1234567", "",
         QStringLiteral("<req lineno=\"0\" rettype=\"2\" range0=\"acno='1234567'\"/>")},
        {"every report confirmed", false, 1, "1234568", "",
         QStringLiteral("<req lineno=\"0\" range0=\"acno='1234568'\"/>")},
        {"sub-accounts, none", true, 2, "1234569", "",
         QStringLiteral("<req lineno=\"0\" rettype=\"2\" range0=\"acno='1234569'\" />")},
        {"sub-accounts, one", true, 3, "1234560S01", "S01",
         QStringLiteral("<req lineno=\"0\" rettype=\"3\" range0=\"acno='1234560'\" range1=\"subacct='S01'\"/>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink.clear();
        EnFtrSubacc = c.subacc;
        TComuXmlSettings s;
        s.RetType = c.retType;
        TfrmComuXml& f = Make(s);
        TXAcc* a = Subscribed(c.accNo, c.subacct);
        // The list grows with each case, so the new account's place is looked up and not assumed.
        const int i = int(XAccList()->indexOfObject(a));
        ASSERT_GE(i, 0);
        // The return value is the next place in the list, which is how the timer knows where to go
        // on.
        EXPECT_EQ(f.SendRespInit(i), i + 1);
        EXPECT_TRUE(LogHas(QStringLiteral("Pemlo Resp Ack Socket Send=[\x02") + c.element + QStringLiteral("\x03\n]")))
            << sink.lines().join('\n').toStdString();
    }
    // Past the last account nothing goes.
    sink.clear();
    EXPECT_EQ(form->SendRespInit(99), 100);
    EXPECT_TRUE(sink.lines().isEmpty());
}

TEST_F(ComuXml, ReportsAreQueuedAndConfirmedByTheirKind)
{
    Subscribed("1234567");
    for (int retType : {2, 1}) {
        SCOPED_TRACE(retType);
        XmlSim sim;
        // The reports are set up before the form connects, so they are ready when the account's
        // subscription arrives.
        ASSERT_TRUE(sim.Cmd("report 1234567 <ack lineno='1' ordno='A0001'/>"));
        ASSERT_TRUE(sim.Cmd("report 1234567 <ack lineno='2' ordno='A0002'/>"));
        TComuXmlSettings s = sim.Settings();
        s.RetType = retType;
        TfrmComuXml& f = Make(s);
        // The worker is shared by both rounds, so its count starts again here.
        worker.wakes = 0;
        f.StartResp();
        const QByteArray end = "\x02<ackret lineno='2'>\x03\n";
        ASSERT_TRUE(WaitUntil([&] { return sim.Transcript("resp").endsWith(end); }));
        ASSERT_TRUE(sim.Cmd("frame resp <hello time='093000123'/>"));
        // The heartbeat reply ends with ETX and no line feed, unlike a confirmation, so this
        // cannot match a confirmation.
        ASSERT_TRUE(WaitUntil([&] { return sim.Transcript("resp").endsWith("' />\x03"); }));

        QByteArray tr = sim.Transcript("resp");
        // Skips the first frame by going two bytes past the place where its ETX and line feed
        // begin.
        tr = tr.mid(tr.indexOf("\x03\n") + 2); // after the subscription
        const QByteArray confirmations = retType == 1
                                             ? QByteArray("\x02<ackret lineno='1'>\x03\n\x02<ackret lineno='2'>\x03\n"
                                                          "\x02<ackret lineno='2'>\x03\n")
                                             : QByteArray("\x02<ackret lineno='2'>\x03\n");
        ASSERT_TRUE(tr.startsWith(confirmations)) << EscapeControls(FromAnsi(tr)).toStdString();
        const QByteArray hello = tr.mid(confirmations.size());
        EXPECT_TRUE(hello.startsWith("\x02<helloret time='"));
        // The time is the clock's and cannot be foretold, so only its length of nine digits is
        // compared.
        EXPECT_EQ(hello.size(), QByteArray("\x02<helloret time='123456789' />\x03").size());
        EXPECT_FALSE(hello.endsWith('\n'));

        ASSERT_EQ(f.FAcksQue.size(), 2);
        EXPECT_TRUE(f.FAcksQue[0].contains(QStringLiteral("ordno='A0001'")));
        // One wake for each queued report; the end of the list and the heartbeat wake nobody.
        EXPECT_EQ(worker.wakes, 2);
        EXPECT_TRUE(shell.debug.contains(QStringLiteral("Pemlo Resp send=[\x02<ackret lineno='2'>\x03\n]")));
        // Each call takes one report off the queue. The third finds it empty and must hand nothing
        // on.
        f.ProcAck();
        f.ProcAck();
        f.ProcAck();
        ASSERT_EQ(reports.lines.size(), 2);
        EXPECT_TRUE(reports.lines[1].contains(QStringLiteral("A0002")));
        reports.lines.clear();
        // The simulator ends with this round while the form is a member, so the form has to go
        // first or it would outlive its peer.
        form.reset();
    }
}

// The blank after ack separates a report from the ackend that closes a list, and a report must
// also end in a slash and bracket. An ackend is answered but not queued; a report without the
// proper end is logged and dropped.
TEST_F(ComuXml, FrameKindsAreToldApartByTheBlankAndTheEnd)
{
    TfrmComuXml& f = Make({});
    f.ProcResp(F("<ackend lineno='5'/>"));
    EXPECT_TRUE(f.FAcksQue.isEmpty());
    EXPECT_TRUE(LogHas(QStringLiteral("Pemlo Resp send=[\x02<ackret lineno='5'>")));
    f.ProcResp(F("<ack lineno='5'>"));
    EXPECT_TRUE(f.FAcksQue.isEmpty());
    EXPECT_TRUE(LogHas(QStringLiteral("ProcResp xml Err:")));
    // Any value but 0 would do: it shows that a report starts the watchdog's count of silent ticks
    // again.
    f.ckGwRespTimeout = 7;
    f.ProcResp(F("<ack lineno='5'/>"));
    EXPECT_EQ(f.FAcksQue.size(), 1);
    EXPECT_EQ(f.ckGwRespTimeout, 0);
}

// A whole time is nine digits, hours to milliseconds: 093000123 gives 09:30:00.123. Empty, short,
// non-digit or out-of-range text leaves the clock at the 08:00 it held.
TEST_F(ComuXml, TheHeartbeatTimeMovesTheHostClockOnlyWhenWhole)
{
    TfrmComuXml& f = Make({});
    const TDateTime day = EncodeDate(2024, 1, 5);
    struct Case {
        const char* st;
        TDateTime expected;
    };
    const Case cases[] = {
        {"093000123", day + EncodeTime(9, 30, 0, 123)}, {"", day + EncodeTime(8, 0, 0, 0)},
        {"0930", day + EncodeTime(8, 0, 0, 0)},         {"25300012x", day + EncodeTime(8, 0, 0, 0)},
        {"996000000", day + EncodeTime(8, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.st);
        f.SysDateTime = day + EncodeTime(8, 0, 0, 0);
        // Cleared in each case, so a value found afterwards was written by this call.
        HostDate = HostClockOffset = 0;
        f.doShowTime(QString::fromLatin1(c.st));
        EXPECT_DOUBLE_EQ(f.SysDateTime, c.expected);
        EXPECT_DOUBLE_EQ(HostDate, c.expected);
        // The offset follows the heartbeat even when it carries no time.
        const TDateTime now = NowUtc8();
        // The offset is a part of a day: the heartbeat's time of day less the machine's. At
        // 09:29:00 here, a heartbeat of 09:30:00.123 gives about 61 seconds. Five seconds of slack
        // cover the time between the two clock readings.
        EXPECT_NEAR(HostClockOffset, (c.expected - day) - (now - DateOf(now)), 5.0 / 86400);
    }
}

// The watchdog counts ticks without traffic. With a limit of 5 and a tick of 20 ms a silent
// connection is given up after roughly a tenth of a second, and the new one must subscribe with
// the very same text.
TEST_F(ComuXml, TheWatchdogReconnectsAndSubscribesAgainFromLineZero)
{
    Subscribed("1234567");
    XmlSim sim;
    TComuXmlSettings s = sim.Settings();
    s.skttimeout = 5;
    s.sktreconntime = 2;
    TfrmComuXml& f = Make(s);
    f.ckGwRespTimer.setInterval(20);
    f.StartResp();
    ASSERT_TRUE(WaitUntil([&] { return sim.Subscriptions() >= 1; }));
    // Silence: the watchdog drops the connection and connects again.
    ASSERT_TRUE(WaitUntil([&] { return sim.Subscriptions() >= 2; }));
    EXPECT_TRUE(LogHas(QStringLiteral("SktGwResp Retry Connnecting...")));
    EXPECT_GE(sim.Count(QStringLiteral("ACCEPTED resp")), 2);
    const QStringList frames = sim.Frames(QStringLiteral("resp"), QStringLiteral("<req "));
    EXPECT_EQ(XmlSim::Text(frames[1]), XmlSim::Text(frames[0]));

    // An error leaves the watchdog sktreconntime ticks short of its limit.
    // The watchdog stops; the connect timer, still running, finishes a retry
    // under way, and stops once the connection stands subscribed.
    f.ckGwRespTimer.stop();
    ASSERT_TRUE(WaitUntil([&] { return f.SktGwResp.Connected() && sim.LastRespSubscribed(); }));
    // With both timers stopped nothing reconnects after the drop, so the counter and flag below
    // still show what the error handler left.
    f.GwRespTimer.stop();
    ASSERT_TRUE(sim.Cmd("drop resp"));
    ASSERT_TRUE(WaitUntil([&] { return LogHas(QStringLiteral("SktGwResp Socket Error:")); }));
    // The limit of 5 less the reconnect time of 2: the watchdog would need only two more ticks to
    // reach its limit.
    EXPECT_EQ(f.ckGwRespTimeout, 3);
    EXPECT_FALSE(f.FRespconnecting);
    EXPECT_TRUE(lamps.contains(std::make_pair(TXmlLamp::Resp, TLampColor::Red)));
}

// The same refused connection is tried in both login states, and only the state of the connect
// timer afterwards tells them apart.
TEST_F(ComuXml, TheReportSocketGivesUpConnectingOnlyBeforeLogin)
{
    XmlSim sim;
    ASSERT_TRUE(sim.Cmd("refuse resp"));
    for (bool in : {false, true}) {
        SCOPED_TRACE(in);
        logined = in;
        sink.clear();
        lamps.clear();
        TfrmComuXml& f = Make(sim.Settings());
        // A short tick makes the wait run out in a fraction of the ten seconds the log text names.
        f.GwRespTimer.setInterval(2);
        f.StartResp();
        ASSERT_TRUE(WaitUntil([&] { return LogHas(QStringLiteral("SktGwResp Connect Timeout (10 secs) ...")); }));
        // Logged in, it goes on trying; before login it stops with its lamp black.
        EXPECT_EQ(f.GwRespTimer.isActive(), in);
        if (!in) {
            ASSERT_FALSE(lamps.isEmpty());
            EXPECT_EQ(lamps.last(), std::make_pair(TXmlLamp::Resp, TLampColor::Black));
        }
    }
}

// The ticks are called by hand. In edition 99 a hundred of them do not even move the counter,
// while in edition 1 forty-five are enough to pass the default limit and start the connect timer.
TEST_F(ComuXml, TheWatchdogSleepsInEdition99)
{
    TfrmComuXml& f = Make({});
    Product_NO = 99;
    for (int i = 0; i < 100; ++i) f.ckGwRespTimerTimer();
    EXPECT_EQ(f.ckGwRespTimeout, 0);
    EXPECT_FALSE(f.GwRespTimer.isActive());
    Product_NO = 1;
    for (int i = 0; i < 45; ++i) f.ckGwRespTimerTimer();
    EXPECT_TRUE(f.GwRespTimer.isActive());
    // Stopped at once, so the form does not go on to open a connection.
    f.GwRespTimer.stop();
}

// Frames handed to ProcResp from outside, as the proxy link does, are answered through
// ProxyRespSend. The form has no connection of its own here.
TEST_F(ComuXml, AnswersTakeTheProxySideStreamWhenFuturesGoOverTheProxy)
{
    TComuXmlSettings s;
    s.PROXY = s.PROXYF = true;
    TfrmComuXml& f = Make(s);
    QByteArrayList sent;
    f.ProxyRespSend = [&](const QByteArray& b) { sent.append(b); };
    f.ProcResp(F("<ackend lineno='9'/>"));
    f.ProcResp(F("<hello time='101010101'/>"));
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0], QByteArray("\x02<ackret lineno='9'>\x03\n"));
    EXPECT_TRUE(sent[1].startsWith("\x02<helloret time='"));
    // With futures over the proxy the report socket aims at the proxy's report port in place of
    // port_resp.
    EXPECT_EQ(f.SktGwResp.Target.Port, s.PROXY902);
}

// The settings are those of the proxy path, but the frames come in on the form's own socket, so
// the answer must go back there and not to the proxy side.
TEST_F(ComuXml, WhatTheReportSocketReadsIsAnsweredOnIt)
{
    Subscribed("1234567");
    XmlSim sim;
    TComuXmlSettings s = sim.Settings();
    s.PROXY = s.PROXYF = true;
    // Points the proxy's report port at the simulator, because that is the port the socket will
    // connect to.
    s.PROXY902 = s.port_resp;
    TfrmComuXml& f = Make(s);
    QByteArrayList proxySide;
    f.ProxyRespSend = [&](const QByteArray& b) { proxySide.append(b); };
    f.StartResp();
    ASSERT_TRUE(WaitUntil([&] { return sim.Transcript("resp").endsWith("\x02<ackret lineno='0'>\x03\n"); }));
    EXPECT_TRUE(proxySide.isEmpty());
}

// ---- Account socket --------------------------------------------------------------------

TEST_F(ComuXml, AccountRequestsGoInTurnEachOnItsOwnConnection)
{
    XmlSim sim;
    // The replies are used up in the order given here, so the third request gets none and has to
    // time out.
    ASSERT_TRUE(sim.Cmd("accreply <root><cmdret status='OK' n='1'/></root>"));
    ASSERT_TRUE(sim.Cmd("accreply <root><cmdret status='OK' n='2'/></root>"));
    TfrmComuXml& f = Make(sim.Settings());
    IXmlAcctRoute& route = f;
    EXPECT_TRUE(route.SendAcct(QStringLiteral("<cmd n='1'/>"), TXmlAcctPath::Socket));
    // Two more while the first is out: both wait, neither is dropped.
    EXPECT_FALSE(route.SendAcct(QStringLiteral("<cmd n='2'/>"), TXmlAcctPath::Socket));
    EXPECT_FALSE(route.SendAcct(QStringLiteral("<cmd n='3'/>"), TXmlAcctPath::Socket));
    f.GWAccTimeout.setInterval(300); // the third has no reply
    ASSERT_TRUE(WaitUntil([&] { return sim.Count(QStringLiteral("ACCEPTED acc")) >= 3 && f.FAccSend.isEmpty(); }));
    ASSERT_TRUE(WaitUntil([&] { return LogHas(QStringLiteral("SktGwAcc:逾時")); }));
    ASSERT_EQ(acct.replies.size(), 2);
    // Each reply must come with the request that caused it, though the next was already waiting
    // when it arrived.
    EXPECT_EQ(acct.replies[0].second, QByteArray("<cmd n='1'/>"));
    EXPECT_TRUE(acct.replies[0].first.contains("n='1'"));
    EXPECT_EQ(acct.replies[1].second, QByteArray("<cmd n='2'/>"));
    EXPECT_TRUE(acct.replies[1].first.contains("n='2'"));
    // The last request stays remembered after its timeout.
    EXPECT_EQ(f.FLastAcc, QStringLiteral("<cmd n='3'/>"));
    // No line feed after an account request.
    EXPECT_EQ(sim.Transcript("acc"), QByteArray("\x02<cmd n='1'/>\x03\x02<cmd n='2'/>\x03\x02<cmd n='3'/>\x03"));
    EXPECT_EQ(sim.Count(QStringLiteral("ACCEPTED acc")), 3);
}

// The proxy path needs no turn-taking: the request goes straight into the link's queue, in STX and
// ETX without a line feed, and FAccSend stays empty.
TEST_F(ComuXml, AccountRequestsOverTheProxyLinkGoAtOnce)
{
    comu = std::make_unique<TfrmComu>();
    TfrmComuXml& f = Make({});
    EXPECT_TRUE(static_cast<IXmlAcctRoute&>(f).SendAcct(QStringLiteral("<cmd n='1'/>"), TXmlAcctPath::Proxy));
    EXPECT_EQ(TComuTestView(comu).SendQueue(), QByteArrayList{QByteArray("\x02<cmd n='1'/>\x03")});
    EXPECT_TRUE(f.FAccSend.isEmpty());
}

// Follows one query all the way: the link's form asks, the XML form carries the request to the
// account socket, and the reply comes back through TXmlAcct to the host as a fixed-form record.
TEST_F(ComuXml, TheLinksMarginQueryGoesOutOnTheAccountSocketAndItsReplyIsApplied)
{
    XmlSim sim;
    // The gateway's reply names the request by its number: the first the host gives.
    ASSERT_TRUE(sim.Cmd("accreply <root><cmdret status='OK' net_seqno='00000001'/><acctobj acno='2345678'/>"
                        "<baltlist><baltobj balnord='1500.5' otamt='20' mtamt='10'/></baltlist></root>"));
    TfrmComuXml& f = Make(sim.Settings());
    // Making the form is enough to register it; the query below finds its way out through this
    // slot.
    ASSERT_EQ(GatewayServices().ComuXml.Get(), &f);
    XmlAcctHost host;
    host.proxyF = false;
    TXmlAcct queries(host);
    // Put in front of the fixture's FakeAcct, so the real query object receives the reply.
    const TRegistration queriesReg = TRegistration::InFrontOf(GatewayServices().XmlAcct, &queries);
    TComuSettings cs;
    cs.EnDMA = true;
    comu = std::make_unique<TfrmComu>(nullptr, cs);

    TXAcc* a = Subscribed("2345678");
    comu->GetXPL(a, 0);
    ASSERT_TRUE(WaitUntil([&] { return !host.xpl.isEmpty(); })) << sink.lines().join(u'\n').toStdString();
    const QStringList sent = sim.Frames(QStringLiteral("acc"));
    ASSERT_EQ(sent.size(), 1);
    const QString request = XmlSim::Text(sent[0]);
    EXPECT_EQ(GetXmlAttr(request, QStringLiteral("cmdname")), QStringLiteral("acctinfo"));
    EXPECT_EQ(GetXmlAttr(request, QStringLiteral("range")), TXmlAcct::RangePL);
    EXPECT_EQ(GetXmlAttr(request, QStringLiteral("qelacc")), a->AccNo);
    EXPECT_EQ(host.f218, a);
    ASSERT_EQ(host.xpl.size(), 1);
    // After three blanks the amounts follow as zero-padded digits with two decimals implied:
    // 1500.5 ends in 150050, 20 in 2000 and 10 in 1000.
    EXPECT_TRUE(host.xpl[0].startsWith(QStringLiteral("   000000001500500000000000200000000000001000")))
        << host.xpl[0].toStdString();
    // The margin query must not take the order socket, although the same form owns both.
    EXPECT_TRUE(sim.Frames(QStringLiteral("order")).isEmpty());
}

// The bound is checked before any account is made, so a list that is one row too long leaves the
// account list as it was and stops the login.
TEST_F(ComuXml, ASubAccountListPastTheAccountsBoundIsRefusedWhole)
{
    XmlSim sim;
    QByteArray rows;
    // Counting from 0 up to and including the bound gives one row more than allowed, the smallest
    // list that must be refused.
    for (long long i = 0; i <= peerlimits::kMaxLoginAccounts; ++i)
        rows += "<row\\ssubacct='" + QByteArray::number(i) + "'\\sbkno='F020'\\sdealacct='1234567'\\sidno='A1'/>";
    ASSERT_TRUE(sim.Cmd("accreply <root><cmdret status='OK'/><subacc_datas>" + rows + "</subacc_datas></root>"));
    TfrmComuXml& f = Make(sim.Settings());
    ASSERT_EQ(GatewayServices().ComuXml.Get(), &f);
    XmlAcctHost host;
    host.proxyF = false;
    TXmlAcct queries(host);
    const TRegistration queriesReg = TRegistration::InFrontOf(GatewayServices().XmlAcct, &queries);
    const qsizetype before = XAccList()->count();
    queries.GetFtrSubacc();
    // A longer wait than usual, since the reply carries a row for every account up to the bound
    // and one beyond.
    ASSERT_TRUE(WaitUntil([&] { return !host.loginErrs.isEmpty(); }, 30000)) << sink.lines().join(u'\n').toStdString();
    EXPECT_EQ(host.loginErrs, QStringList{QStringLiteral("系統登入失敗 802 !! 原因: 子帳號超過上限 %1 (%2)")
                                              .arg(peerlimits::kMaxLoginAccounts)
                                              .arg(peerlimits::kMaxLoginAccounts + 1)});
    EXPECT_EQ(XAccList()->count(), before) << "not one account of the list is made";
    EXPECT_EQ(host.exeLogin, 0);
}
