#pragma once
// A ladder fed the way the program feeds it: the quick-trade settings, the
// market's lists, and the quote simulator serving a futures link for the
// quote board to connect to.
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include "common/WenloIni.h"
#include "marketdata/MarketDataModule.h"
#include "model/market/FtrDefs.h"
#include "model/market/RefFileLists.h"
#include "model/market/StkDefs.h"
#include "tests/marketdata/MarketDataTestKit.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/TestSupport.h"
#include "tests/support/quicktrade/LadderTestKit.h"

namespace ladkit {

// The module's quote board on the quote simulator's futures link, the
// multicast receivers off, from the program folder's settings files.
inline void CreateFtrBoard(TMarketDataModule& module, const QString& folder, int ftrPort)
{
    TWenloIni globals(folder + QStringLiteral("QELGlobals.ini"));
    TWenloIni qel(folder + QStringLiteral("QEL.ini"));
    globals.WriteString(QStringLiteral("Quotations"), QStringLiteral("FtrQuoteIP"), QStringLiteral("127.0.0.1"));
    globals.WriteInteger(QStringLiteral("Quotations"), QStringLiteral("FtrQuotePort"), ftrPort);
    globals.WriteInteger(QStringLiteral("Quotations"), QStringLiteral("sport"), 0);
    globals.WriteInteger(QStringLiteral("Quotations"), QStringLiteral("fport"), 0);
    module.CreateQuoteBoard(globals, qel);
}

// The quote simulator serving a futures link from the script (written into
// the folder) and the options before it; its port, or 0 when it did not come up.
inline int StartQuoteSim(QProcess& sim, const QString& folder, const QByteArray& script,
                         const QStringList& options = {})
{
    const QString path = folder + QStringLiteral("quotes.txt");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return 0;
    f.write(script);
    f.close();
    DieWithTest(sim);
    sim.start(QStringLiteral(QEL_QUOTESIM),
              QStringList{QStringLiteral("--ftr"), QStringLiteral("0")} + options + QStringList{path});
    QByteArray out;
    if (!mdkit::WaitUntil(
            [&] {
                out += sim.readAllStandardOutput();
                return out.contains("READY") || sim.state() == QProcess::NotRunning;
            },
            kPeerStartMs))
        return 0;
    return QRegularExpression(QStringLiteral("PORT FTR (\\d+)")).match(QString::fromLatin1(out)).captured(1).toInt();
}

// This month's TXF listed with the day's prices 17000 (15300 to 18700): the
// board asks for it by its long id and month.
inline TFtr* ListThisMonthsTxf()
{
    const QString yyyymm = QDateTime::currentDateTimeUtc().addSecs(8 * 3600).toString(QStringLiteral("yyyyMM"));
    TFtr* txf = FtrList->AddFtr(mdkit::MakeFtr("TXF", yyyymm));
    txf->SetRefPrice(Currency(17000));
    txf->SetCeilPrice(Currency(18700));
    txf->SetFloorPrice(Currency(15300));
    return txf;
}

class LadderQuotesFixture : public LadderFixture {
protected:
    void SetUp() override
    {
        LadderFixture::SetUp();
        ASSERT_TRUE(EnsureTestApp());
        // The market data module's facade answers the window here.
        faceReg.Reset();
        SetGlobalMarket(&market);
        CreateFtrOptLists();
        CreateRefFileLists();
    }
    void TearDown() override
    {
        if (sim.state() != QProcess::NotRunning) {
            sim.terminate();
            sim.waitForFinished(10000);
        }
        FreeRefFileLists();
        FreeFtrOptLists();
        SetGlobalMarket(nullptr);
        LadderFixture::TearDown();
    }
    // The quote simulator with the script (and the options before it);
    // false when it did not come up.
    bool StartSim(const QByteArray& script, const QStringList& options = {})
    {
        ftrPort = StartQuoteSim(sim, folder.Path(), script, options);
        return ftrPort > 0;
    }

    mdkit::TFolder folder;
    TMarket market;
    QProcess sim;
    int ftrPort = 0;
};

} // namespace ladkit
