#pragma once
// Orders placed through the order hub against the gateway simulator, which
// reports them on its report streams; the streams bring the
// acknowledgements and fills back through the order worker into the books.
// The journal is kept in memory.
#include <QDir>
#include <QTemporaryDir>
#include <iostream>

#include "gateway/reports/AckMatStreams.h"
#include "app/AckMatWiring.h"
#include "tests/support/shell/OdrHubTestKit.h"
#include "tests/support/gateway/SessionTestKit.h"
#include "gateway/reports/AckMatWorkSteps.h"
#include "gateway/reports/StkAckMat.h"
#include "model/trading/XPosDefs.h"
#include "gateway/GatewayServices.h"

namespace reportstreams {

// The journal in memory, as the streams see the program's.
struct MemoryJournal : IAckMatShell {
    std::array<int, kTradeCategoryCount> last{};
    std::array<QStringList, kTradeCategoryCount> lines;
    int LastLineno(TTradeCategory c) const override { return last[c]; }
    void AddAckMat(TTradeCategory c, const QString& frame) override
    {
        lines[c].append(frame);
        last[c] = std::max(last[c], frame.mid(1, 7).toInt());
    }
    bool LoadAckMatOK() const override { return true; }
    void DispAckMatMsg(TTradeCategory, const QString&) override {}
    void StreamAnswered(TTradeCategory) override {}
    QString JournalFileName(TTradeCategory) const override { return QString(); }
    void StartAckMat(TTradeCategory) override {}
    void HookOdr(TOdr*) override {}
    // The line numbers of the fixed-width records journalled, in order.
    QList<int> Numbers(TTradeCategory c) const
    {
        QList<int> out;
        for (const QString& l : lines[c]) out.append(l.mid(1, 7).toInt());
        return out;
    }
};

inline TAckMatSettings ProxyStreams()
{
    TAckMatSettings s;
    s.PROXY = true;
    return s;
}

} // namespace reportstreams

class OrderReportsEndToEnd : public OdrHubTransport {
    using MemoryJournal = reportstreams::MemoryJournal;

protected:
    void SetUp() override
    {
        OdrHubTransport::SetUp();
        ackMatShellReg = TRegistration(GatewayServices().AckMatShell, &journal);
        // The streams log in as the user of the session.
        sessionShellReg = TRegistration(GatewayServices().SessionShell, &sessionShell);
        savedSteps = OdrWorkSteps();
        steps = std::make_unique<TAckMatWorkSteps>(savedSteps);
        stepsReg = TRegistration::InFrontOf(GatewayServices().OdrWorkSteps, steps.get());
        ftrReg = TRegistration(GatewayServices().FtrAckMatHandlers, &ftrHandlers);
        StkAckMat().NoOdrMats.clear();
    }
    void TearDown() override
    {
        if (HasFailure() && gateway) std::cerr << gateway->Lines().join('\n').toStdString() << "\n";
        if (HasFailure())
            for (const QString& l : sink.lines())
                if (l.contains(QStringLiteral("AckMat")) || l.startsWith(QStringLiteral("Proxy")))
                    std::cerr << EscapeControls(l).toStdString() << "\n";
        streams.reset();
        gateway.reset();
        seq.reset();
        ftrReg.Reset();
        stepsReg.Reset();
        ackMatShellReg.Reset();
        sessionShellReg.Reset();
        StkAckMat().NoOdrMats.clear();
        OdrHubTransport::TearDown();
    }

    // The simulator with the given orders script, the hub's sequence numbers
    // and link, and the streams connected to the simulator's. The arguments
    // go to the gateway simulator and to the sequence-number one.
    void Start(const QByteArray& orders, const QStringList& gatewayArgs = {}, const QStringList& seqArgs = {})
    {
        QFile f(ordersDir.filePath(QStringLiteral("orders.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(orders);
        f.close();
        seq = std::make_unique<comutest::GwSim>("serve .\n", seqArgs);
        gateway = std::make_unique<comutest::GwSim>(
            "streams 0 0 0 500\nserve " + QDir(ordersDir.path()).absolutePath().toUtf8() + "\n", gatewayArgs);
        ASSERT_NE(seq->Port(), 0);
        ASSERT_NE(gateway->Port(), 0);
        ASSERT_TRUE(gateway->WaitLine(QStringLiteral("STREAMS ")));
        for (const QString& l : gateway->Lines())
            if (l.startsWith(QStringLiteral("STREAMS "))) {
                const QStringList w = l.split(u' ');
                for (int i = 0; i < 3; ++i) streamPorts[i] = quint16(w.value(i + 1).toUInt());
            }
        comu.SktQELServer.Target.Port = seq->Port();
        real.Register();
        real.StartSendTimers();
        real.GetNewOdrSeqNo();
        ASSERT_TRUE(comutest::WaitUntil([&] { return real.OdrSeqNoCount() == 1000; }));
        comutest::ConnectTo(comu, *gateway);
        ASSERT_TRUE(comutest::WaitUntil([&] { return comu.SktProxy.Connected(); }));
        streams = std::make_unique<TAckMatStreams>(comu, reportstreams::ProxyStreams());
        OpenStream(tcStk, 0);
        OpenStream(tcFtr, 1);
        OpenStream(tcExFtr, 2);
    }
    void OpenStream(TTradeCategory c, int i)
    {
        TAckMatStream* s = streams->Stream(c);
        s->Socket.Target.Address = QStringLiteral("127.0.0.1");
        s->Socket.Target.Port = streamPorts[i];
        s->Open();
    }
    // The stream of the category has logged in and asked for its line.
    bool Resumed(const char* name, int line, int count = 1)
    {
        return gateway->WaitLine(QStringLiteral("RESUME %1 %2").arg(QLatin1String(name)).arg(line), count);
    }

    MemoryJournal journal;
    comutest::FakeSessionShell sessionShell;
    IOdrWorkSteps* savedSteps = nullptr;
    std::unique_ptr<TAckMatWorkSteps> steps;
    TFtrAckMatHandlers ftrHandlers;
    QTemporaryDir ordersDir;
    std::unique_ptr<comutest::GwSim> seq, gateway;
    std::array<quint16, 3> streamPorts{};
    std::unique_ptr<TAckMatStreams> streams;
    TRegistration ackMatShellReg, sessionShellReg, stepsReg, ftrReg;
};
