#pragma once
// Doubles of what the gateway link asks of its neighbours, the frames the
// tests send, and the simulator started as a real process on 127.0.0.1.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <utility>

#include "tests/support/PeerProcess.h"
#include "common/AnsiCodec.h"
#include "gateway/link/FormComu.h"
#include "model/core/QELGlobals.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "common/WenloXml.h"
#include "gateway/GatewayServices.h"

namespace comutest {

inline void EnsureCoreApp()
{
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "qel_gateway_test";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

// Runs the event loop until the condition holds; generous, so a loaded
// machine only makes it slower.
inline bool WaitUntil(const std::function<bool()>& done, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Runs the event loop for a while, for "nothing more happens" checks.
inline void Settle(int ms = 200)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

inline QByteArray Frame(const QByteArray& payload)
{
    return QByteArray(1, GateFrame::STX) + payload + QByteArray(1, GateFrame::ETX);
}

// A fixed-form frame: the 62-character header with the function at
// characters 49-51 and the password at 29-48, then the body.
inline QByteArray FixedFrame(const char* txid, const QByteArray& body = "BODY", const QByteArray& pw = "")
{
    QByteArray h = "QK99999999000" + QByteArray(15, ' ') + pw.leftJustified(20, ' ', true) + txid + "000000"
                   + QByteArray::number(body.size()).rightJustified(5, '0');
    return Frame(h + body);
}

struct FakeShell : IComuShell {
    bool logined = false;
    bool statusShowing = false;
    QStringList messages, terminations, statusErrs, debug;
    QList<bool> terminationSaves;
    QList<int> loginTimeouts;
    int newQel = 0;
    int statusClosed = 0;

    bool Logined() const override { return logined; }
    void doTerminat(const QString& aMsg, bool isSaveINI) override
    {
        terminations.append(aMsg);
        terminationSaves.append(isSaveINI);
    }
    void ShowMessage(const QString& text) override { messages.append(text); }
    void StartNewQEL() override { ++newQel; }
    bool LoginStatusShowing() const override { return statusShowing; }
    void LoginStatusAddErr(const QString& text) override { statusErrs.append(text); }
    void CloseLoginStatus() override { ++statusClosed; }
    void DebugLog(const QString& text) override { debug.append(text); }
    void StartLoginTimeOut(int msec) override { loginTimeouts.append(msec); }
};

struct FakeSession : IGatewaySession {
    std::map<TGwReq, QByteArray> reqs; // what a builder gives; else a frame naming it
    QList<std::pair<TGwReq, TAccObj*>> built;
    QList<std::pair<TGwProc, QByteArray>> procs;
    QByteArrayList req077Str;
    int externalIP = 0;

    static QByteArray Named(TGwReq req) { return Frame("REQ" + QByteArray::number(int(req))) + '\n'; }
    QByteArray BuildReq(TGwReq req, TAccObj* obj) override
    {
        built.append({req, obj});
        const auto it = reqs.find(req);
        return it != reqs.end() ? it->second : Named(req);
    }
    void ProcReply(TGwProc proc, const QByteArray& frame) override { procs.append({proc, frame}); }
    void GetExternalIP() override { ++externalIP; }
    void SetReq077Str(const QByteArray& req) override { req077Str.append(req); }
    QList<TGwProc> ProcKinds() const
    {
        QList<TGwProc> out;
        for (const auto& p : procs) out.append(p.first);
        return out;
    }
    QByteArrayList ProcFrames() const
    {
        QByteArrayList out;
        for (const auto& p : procs) out.append(p.second);
        return out;
    }
};

struct FakeWorker : IOrderWorker {
    int wakes = 0;
    void ChkPThread() override { ++wakes; }
};

struct FakeComuXml : IComuXml {
    QStringList calls;
    void ProcOrder(const QByteArray& frame) override { calls.append("ProcOrder"); }
    void ProcFtrSubacc(const TWenloXml&) override { calls.append("ProcFtrSubacc"); }
    void ProcFtrbaltlist(const TWenloXml&) override { calls.append("ProcFtrbaltlist"); }
    void ProcFtrposilist(const TWenloXml&) override { calls.append("ProcFtrposilist"); }
    void ProcFtrbestsumlist01(const TWenloXml&) override { calls.append("ProcFtrbestsumlist01"); }
    bool GetAcctinfo(TXAcc*, const QString&) override { return false; }
};

// A change or price-change reply of one case: the reply's code and return
// code, the order's quantity left and status before, and what it leaves:
// the status, whether the order stays in its sent book, the error-list line.
struct ChgReplyCase {
    const char* name;
    const char* code;
    QString ret;
    int left;
    TOdrStatus before, after;
    bool staysSent;
    QString listed;
};

// Every neighbour registered as a double, the log and the error list
// recorded; all withdrawn afterwards.
class ComuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureCoreApp();
        TGatewayServices& gw = GatewayServices();
        shellReg = TRegistration(gw.ComuShell, &shell);
        sessionReg = TRegistration(gw.Session, &session);
        workerReg = TRegistration(gw.Worker, &worker);
        comuXmlReg = TRegistration(gw.ComuXml, &comuXml);
        logReg = TRegistration(LogSinkSlot(), &sink);
        errReg = TRegistration(ErrorSinkSlot(), &sink);
    }
    void TearDown() override
    {
        for (TRegistration* r : {&shellReg, &sessionReg, &workerReg, &comuXmlReg, &logReg, &errReg}) r->Reset();
        ResetQELGlobals();
    }

    bool LogHas(const QString& part) const
    {
        for (const QString& l : sink.lines())
            if (l.contains(part)) return true;
        return false;
    }
    int LogCount(const QString& part) const
    {
        int n = 0;
        for (const QString& l : sink.lines()) n += l.contains(part) ? 1 : 0;
        return n;
    }
    // What a change reply left, against its case; held: the order is still
    // in the sent book the reply answers.
    void ExpectChgOutcome(const ChgReplyCase& c, TOdrStatus status, bool held) const
    {
        EXPECT_EQ(status, c.after);
        EXPECT_EQ(held, c.staysSent);
        EXPECT_EQ(sink.errors(), c.listed.isEmpty() ? QStringList() : QStringList{c.listed});
    }
    // Every log line, the developer window and the error list together.
    QString Everything() const { return (sink.lines() + sink.errors() + shell.debug).join(QLatin1Char('\n')); }

    FakeShell shell;
    FakeSession session;
    FakeWorker worker;
    FakeComuXml comuXml;
    RecordingSink sink;
    TRegistration shellReg, sessionReg, workerReg, comuXmlReg, logReg, errReg;
};

// The simulator as a child process with its scenario, its transcript and
// its event lines.
class GwSim {
public:
    explicit GwSim(const QByteArray& scenario, const QStringList& extraArgs = {})
    {
        const QString scenarioPath = dir_.filePath(QStringLiteral("scenario.txt"));
        QFile f(scenarioPath);
        if (f.open(QIODevice::WriteOnly)) f.write(scenario);
        f.close();
        transcript_ = dir_.filePath(QStringLiteral("transcript.bin"));
        QObject::connect(&proc_, &QProcess::readyReadStandardOutput, [this] {
            buffered_ += proc_.readAllStandardOutput();
            for (qsizetype nl; (nl = buffered_.indexOf('\n')) >= 0;) {
                lines_.append(QString::fromUtf8(buffered_.left(nl)));
                buffered_.remove(0, nl + 1);
            }
        });
        proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        DieWithTest(proc_);
        proc_.start(QStringLiteral(QEL_GWSIM),
                    extraArgs + QStringList{QStringLiteral("--transcript"), transcript_, scenarioPath});
        // A simulator that cannot listen ends at once.
        WaitUntil([this] { return Count(QStringLiteral("PORT ")) > 0 || proc_.state() == QProcess::NotRunning; });
        for (const QString& l : lines_)
            if (l.startsWith(QStringLiteral("PORT "))) port_ = quint16(l.mid(5).toUInt());
    }
    ~GwSim()
    {
        proc_.closeWriteChannel();
        if (!proc_.waitForFinished(3000)) proc_.kill();
        proc_.waitForFinished(3000);
    }
    GwSim(const GwSim&) = delete;
    GwSim& operator=(const GwSim&) = delete;

    quint16 Port() const { return port_; }
    // Lets an "await" step go on.
    void Go() { proc_.write("\n"); }
    int Count(const QString& prefix) const
    {
        int n = 0;
        for (const QString& l : lines_) n += l.startsWith(prefix) ? 1 : 0;
        return n;
    }
    bool WaitLine(const QString& prefix, int count = 1, int ms = 20000)
    {
        return WaitUntil([&] { return Count(prefix) >= count; }, ms);
    }
    QByteArray Transcript() const
    {
        QFile f(transcript_);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool WaitTranscript(qsizetype size, int ms = 20000)
    {
        return WaitUntil([&] { return Transcript().size() >= size; }, ms);
    }
    const QStringList& Lines() const { return lines_; }

private:
    QTemporaryDir dir_;
    QProcess proc_;
    QString transcript_;
    QByteArray buffered_;
    QStringList lines_;
    quint16 port_ = 0;
};

// Points the link at the simulator and starts the connect timer, as the
// login dialog does.
inline void ConnectTo(TfrmComu& comu, const GwSim& sim)
{
    SetSocketTarget(comu.SktProxy.Target, QStringLiteral("127.0.0.1"));
    comu.SktProxy.Target.Port = sim.Port();
    comu.ProxyTimer.start();
}

} // namespace comutest
