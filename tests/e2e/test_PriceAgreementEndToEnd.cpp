// One sample day quotes every simulator: the sample day's TXF of its nearest
// month, as the reference files give it (reference, limits) and as the
// quote simulator quotes it from the same prices file over the quote
// board's futures link. The quick-trade ladder's last price, 內期未平倉's
// 即時價位 and the board's quote agree, at the sample day's last price (the
// one gwsim values positions at), with a book of five levels around it.
// When the exchange's trades (the multicast generator's records) walk the
// last price away from it, 即時價位 and the position's profit walk with it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include "app/QuickTradeWiring.h"
#include "common/Clock.h"
#include "common/WenloIni.h"
#include "marketdata/MarketDataModule.h"
#include "marketdata/MarketDataServices.h"
#include "marketdata/board/QuoteBoard.h"
#include "marketdata/dispatch/QuoteDispatch.h"
#include "model/market/Contracts.h"
#include "model/market/RefFileLists.h"
#include "model/trading/AccDefs.h"
#include "model/trading/XPosDefs.h"
#include "quicktrade/registry/DialogSelFtrOpt.h"
#include "tests/marketdata/MarketDataTestKit.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/TestMoney.h"
#include "tests/support/TestSupport.h"
#include "tests/support/quicktrade/LadderQuotesKit.h"
#include "views/positions/RTXHoldsModel.h"
#include "tests/support/FreeUdpPort.h"

namespace {

using namespace ladkit;
using mdkit::FeedLog;
using mdkit::WaitUntil;

const QString kPrices = QStringLiteral(QEL_SOURCE_DIR "/tools/gwsim/sample/prices.txt");

// A line of the sample day's prices file: price (the reference), tick,
// multiplier and the last price (the reference when the line gives none).
QStringList PricesLine(const QString& id)
{
    QFile f(kPrices);
    if (!f.open(QIODevice::ReadOnly)) return {};
    for (const QString& line : QString::fromLatin1(f.readAll()).split(u'\n')) {
        const QStringList w = line.section(u'#', 0, 0).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (w.size() < 5 || w[0] != id) continue;
        QString last = w[1];
        for (const QString& kv : w.mid(5))
            if (kv.startsWith(u"last=")) last = kv.mid(5);
        return {w[1], w[2], w[4], last};
    }
    return {};
}

Currency Money(const QString& text)
{
    Currency v;
    return Currency::tryParse(text.trimmed(), v) ? v : Currency();
}

class PriceAgreementEndToEnd : public LadderQuotesFixture {
protected:
    void SetUp() override
    {
        LadderQuotesFixture::SetUp();
        if (!Contracts) Contracts = ownContracts_ = new TContracts();
    }
    void TearDown() override
    {
        if (ownContracts_) {
            Contracts = nullptr;
            delete ownContracts_;
        }
        LadderQuotesFixture::TearDown();
    }
    TContracts* ownContracts_ = nullptr;
};

TEST_F(PriceAgreementEndToEnd, TheLadderThePositionAndTheBoardShowTheSampleDaysPrice)
{
    const QStringList txfDay = PricesLine(QStringLiteral("TXF"));
    ASSERT_EQ(txfDay.size(), 4) << kPrices.toStdString();
    const Currency price = Money(txfDay[0]), tick = Money(txfDay[1]), last = Money(txfDay[3]);

    // The sample day's nearest month, as gwsim's reference files list it.
    QProcess months;
    months.start(QStringLiteral(QEL_GWSIM), {QStringLiteral("--months")});
    ASSERT_TRUE(months.waitForFinished(60000));
    const QString yyyymm = QString::fromLatin1(months.readAllStandardOutput()).section(u' ', 0, 0).trimmed();
    ASSERT_EQ(yyyymm.size(), 6);
    TFtr* txf = FtrList->AddFtr(mdkit::MakeFtr("TXF", yyyymm));
    txf->SetName(QStringLiteral("臺指"));
    // The reference files' limits: 10 % either side, cut to the tick.
    txf->SetRefPrice(price);
    txf->SetCeilPrice(price + price / int64_t(10));
    txf->SetFloorPrice(price - price / int64_t(10));
    if (TContract* c = Contracts->AddFtr(txf)) c->ratio = Money(txfDay[2]);

    // The quote simulator quotes the sample day from the same file.
    ASSERT_TRUE(StartSim(QByteArray(), {QStringLiteral("--prices"), kPrices}));

    // A window on it, and a position in it for 內期未平倉.
    TMarketDataModule module(folder.Path());
    TQuickTradeQuoteWindows windows;
    TdlgSelFtrOpt registry;
    TQuickTradeCore ladder;
    registry.AddQuickTradeForm(&ladder);
    ladder.WriteQuote(txf);
    TXAcc account;
    account.BranchID = QStringLiteral("F02");
    account.AccNo = QStringLiteral("0005678");
    TXAccFtrOpt* pos = account.XAccFtrOpts->Obtain(&account, txf);
    pos->OldXMats.AddOldXMat(std::make_unique<TOldXMat>(bsBuy, 1, price - tick * int64_t(20), QStringLiteral("O1"),
                                                        QStringLiteral("20240301")));
    pos->SetAPDirty(true);

    ladkit::CreateFtrBoard(module, folder.Path(), ftrPort);
    ASSERT_TRUE(WaitUntil([&] {
        module.Form().UpDateTimerTimer();
        return ladder.CurSalPriceRow() >= 0 && !txf->SalPrice().isZero();
    })) << FeedLog(module.Face()).join(u'\n').toStdString();

    TRTXHoldsModel positions;
    QStringList log;
    positions.Reload(&account, TRTXOptions{}, NowUtc8(), &log);
    ASSERT_EQ(positions.rowCount(), kRTXHeaderRows + 2);

    const Currency board = txf->SalPrice();
    const Currency ladderLast = Money(ladder.gridX().Cells(lcPrice, ladder.CurSalPriceRow()).remove(u','));
    const Currency held = Money(positions.CellText(kRTXHeaderRows, rcPrice).remove(u','));
    // The day's last price, the one gwsim values positions at.
    EXPECT_EQ(board, last) << board.toString().toStdString();
    EXPECT_EQ(ladderLast, board) << ladderLast.toString().toStdString();
    EXPECT_EQ(held, board) << positions.CellText(kRTXHeaderRows, rcPrice).toStdString();
    // The book five levels a tick apart either side of it.
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(txf->GetBidPrices(k), last - tick * int64_t(k + 1)) << k;
        EXPECT_EQ(txf->GetAskPrices(k), last + tick * int64_t(k + 1)) << k;
    }
}

// The quote board as ./run.sh's QUOTES=board makes it: the quote
// simulator's reply first, then the futures trades of the exchange's stream
// (the multicast generator, here to the board's receiver on 127.0.0.1). The
// valuation price follows the trades: 即時價位 shows the board's last price
// and the position's profit is worth it.
TEST_F(PriceAgreementEndToEnd, ThePositionFollowsTheTradesAfterTheQuoteReply)
{
    const QStringList txfDay = PricesLine(QStringLiteral("TXF"));
    ASSERT_EQ(txfDay.size(), 4) << kPrices.toStdString();
    const Currency price = Money(txfDay[0]), size = Money(txfDay[2]), dayLast = Money(txfDay[3]);

    QProcess months;
    months.start(QStringLiteral(QEL_GWSIM), {QStringLiteral("--months")});
    ASSERT_TRUE(months.waitForFinished(60000));
    const QString yyyymm = QString::fromLatin1(months.readAllStandardOutput()).section(u' ', 0, 0).trimmed();
    ASSERT_EQ(yyyymm.size(), 6);
    TFtr* txf = FtrList->AddFtr(mdkit::MakeFtr("TXF", yyyymm));
    txf->SetRefPrice(price);
    txf->SetCeilPrice(price + price / int64_t(10));
    txf->SetFloorPrice(price - price / int64_t(10));
    if (TContract* c = Contracts->AddFtr(txf)) c->ratio = size;
    ASSERT_TRUE(StartSim(QByteArray(), {QStringLiteral("--prices"), kPrices}));

    TMarketDataModule module(folder.Path());
    TQuickTradeQuoteWindows windows;
    TdlgSelFtrOpt registry;
    TQuickTradeCore ladder;
    registry.AddQuickTradeForm(&ladder);
    ladder.WriteQuote(txf);
    TXAcc account;
    account.BranchID = QStringLiteral("F02");
    account.AccNo = QStringLiteral("0005678");
    TXAccFtrOpt* pos = account.XAccFtrOpts->Obtain(&account, txf);
    pos->OldXMats.AddOldXMat(
        std::make_unique<TOldXMat>(bsBuy, 2, price, QStringLiteral("O1"), QStringLiteral("20240301")));
    pos->SetAPDirty(true);

    // The futures link on quotesim, the futures receiver on a port of its own.
    const int ftrUdp = FreeUdpPort();
    {
        TWenloIni globals(folder.Path() + QStringLiteral("QELGlobals.ini"));
        TWenloIni qel(folder.Path() + QStringLiteral("QEL.ini"));
        globals.WriteString(QStringLiteral("Quotations"), QStringLiteral("FtrQuoteIP"), QStringLiteral("127.0.0.1"));
        globals.WriteInteger(QStringLiteral("Quotations"), QStringLiteral("FtrQuotePort"), ftrPort);
        globals.WriteInteger(QStringLiteral("Quotations"), QStringLiteral("sport"), 0);
        globals.WriteString(QStringLiteral("Quotations"), QStringLiteral("frcv"), QStringLiteral("UDP"));
        globals.WriteInteger(QStringLiteral("Quotations"), QStringLiteral("fport"), ftrUdp);
        module.CreateQuoteBoard(globals, qel);
    }
    auto* board = dynamic_cast<TFrmQuotations*>(MarketDataServices().QuoteBoard.Get());
    ASSERT_NE(board, nullptr);
    ASSERT_TRUE(WaitUntil([&] {
        module.Form().UpDateTimerTimer();
        return ladder.CurSalPriceRow() >= 0 && txf->SalPrice() == dayLast;
    })) << FeedLog(module.Face()).join(u'\n').toStdString();

    // Three trades, each away from the day's last price.
    QProcess gen;
    DieWithTest(gen);
    gen.start(QStringLiteral(QEL_MCASTGEN),
              {QStringLiteral("--kind"), QStringLiteral("ftr"), QStringLiteral("--host"), QStringLiteral("127.0.0.1"),
               QStringLiteral("--port"), QString::number(ftrUdp), QStringLiteral("--ids"), txf->NewId,
               QStringLiteral("--prices"), kPrices, QStringLiteral("--header"), QString::number(board->FtrHeadOffset),
               QStringLiteral("--count"), QStringLiteral("3"), QStringLiteral("--rate"), QStringLiteral("50")});
    ASSERT_TRUE(gen.waitForFinished(60000));
    ASSERT_EQ(gen.exitCode(), 0) << gen.readAllStandardError().toStdString();

    TRTXHoldsModel positions;
    auto shown = [&] {
        module.Form().UpDateTimerTimer();
        positions.Reload(&account, TRTXOptions{}, NowUtc8(), nullptr);
        return positions.rowCount() == kRTXHeaderRows + 2 && txf->SalPrice() != dayLast
               && Money(positions.CellText(kRTXHeaderRows, rcPrice).remove(u',')) == txf->SalPrice();
    };
    EXPECT_TRUE(WaitUntil(shown, 30000)) << "即時價位 " << positions.CellText(kRTXHeaderRows, rcPrice).toStdString()
                                        << ", last " << txf->SalPrice().toString().toStdString();
    const Currency last = txf->SalPrice();
    EXPECT_EQ(Money(ladder.gridX().Cells(lcPrice, ladder.CurSalPriceRow()).remove(u',')), last);
    const Currency worth = (last - price) * int64_t(2) * size;
    EXPECT_EQ(pos->GetTProfit(), worth);
    EXPECT_EQ(Money(positions.CellText(kRTXHeaderRows, rcPL).remove(u',')), worth);
}

} // namespace
