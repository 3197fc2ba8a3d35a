// Touch orders: the band from the [Touch] site settings and the key.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include "model/trading/AccDefs.h"
#include "model/market/ExFtrDefs.h"
#include "model/market/FtrDefs.h"
#include "model/core/ProgramState.h"
#include "common/Sinks.h"
#include "model/market/StkDefs.h"
#include "model/trading/TouchDefs.h"
#include "common/WenloIni.h"
#include "tests/support/TestMoney.h"

namespace {

// Gives each test its own temporary settings file and an empty log. Members are destroyed in
// reverse order, so state, declared first, outlasts the directory and the account.
class TouchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("QELGlobals.ini"));
        SetTouchSettingsFile(path);
        acc.AccNo = QStringLiteral("0012345");
        // Tests read the last line of this shared sink, so lines from earlier tests must be gone.
        DefaultSink().clear();
    }

    void WriteSettings(const QByteArray& text)
    {
        // WriteOnly truncates, so each call replaces the whole file; the loop over oversized bands
        // relies on that. f closes as the function ends, which puts the bytes on disk before a
        // touch reads them.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QString Setting(const QString& key) const
    {
        TWenloIni ini(path);
        // The fallback text tells an absent key from one that is present with 0.
        return ini.ReadString(QStringLiteral("Touch"), key, QStringLiteral("<missing>"));
    }

    ScopedProgramState state;
    QTemporaryDir dir;
    QString path;
    TXAcc acc;
};

} // namespace

// With no [Touch] section a stock gets a band of 0.5 percent, and 0.5 percent of the reference
// price 100 is 0.5. The key is added with the value 0, which is not the percentage in use.
TEST_F(TouchTest, StockBandFromDefaultWritesItsKeyBack)
{
    WriteSettings("[Params]\r\nAP_ID=QK\r\n");
    TStk stk(QStringLiteral("2330"), QStringLiteral("台積電"), QString());
    TTouch t(tkNormal, &stk, &acc, Currency(100), Cur("101.5"), bsBuy, 2, olROD, QStringLiteral("0"), QString());

    EXPECT_EQ(t.ID, "2330");
    EXPECT_EQ(t.DPrecent, Cur("0.5"));
    EXPECT_EQ(t.MaxDPrice, Cur("0.5"));
    EXPECT_EQ(Setting(QStringLiteral("2330")), "0"); // listed for the site to set
    EXPECT_EQ(Setting(QStringLiteral("DefaultFtr")), "<missing>");
    ASSERT_FALSE(DefaultSink().lines().isEmpty());
    EXPECT_EQ(DefaultSink().lines().last(), "Open Stk TouchList =2330 DPrecent=    0.5000 Maxdprice=    0.5000");
    // What every new touch starts with.
    EXPECT_FALSE(t.Enabled());
    EXPECT_EQ(t.BetterPrice, Currency());
    EXPECT_EQ(t.Range, Cur("101.5"));
    EXPECT_EQ(t.QTY(), 2);
    EXPECT_FALSE(t.isOCOMATTouch);
    EXPECT_EQ(t.Stk(), &stk);
    EXPECT_EQ(t.XAcc(), &acc);
    EXPECT_EQ(t.Acc(), nullptr);
}

// The distance is a percentage of the first price, not of the touch price: 1 percent of 20000 is
// 200, where 19900 would give 199.
TEST_F(TouchTest, FutureBandFromItsOwnKeyTruncatesToCents)
{
    WriteSettings("[Touch]\r\nFITX=1\r\nFIMTX=0.5\r\n");
    TFtr tx(QStringLiteral("FITX"), QStringLiteral("202601"));
    TTouch a(tkStopLoss, &tx, &acc, Currency(20000), Currency(19900), bsSell, 1, olROD, QStringLiteral("1"), QString());
    EXPECT_EQ(a.ID, "FITX");
    EXPECT_EQ(a.DPrecent, Currency(1));
    EXPECT_EQ(a.MaxDPrice, Currency(200));

    TFtr mtx(QStringLiteral("FIMTX"), QStringLiteral("202601"));
    TTouch b(tkNormal, &mtx, &acc, Currency(16543), Currency(16500), bsBuy, 1, olROD, QStringLiteral("0"), QString());
    EXPECT_EQ(b.MaxDPrice, Cur("82.71")); // 82.715 cut, not rounded
    EXPECT_EQ(Setting(QStringLiteral("FITX")), "1");
}

// 1e14 percent of 100000 is a distance of 1e17. The last row gets there through DefaultFtr, as its
// file has no FITX key, and with a negative sign.
TEST_F(TouchTest, BandPastTheMoneyRangeRaisesInsteadOfWrapping)
{
    const struct {
        const char* settings;
        int ref;
    } cases[] = {
        {"[Touch]\r\nFITX=1e15\r\n", 20000}, // the band itself does not fit
        {"[Touch]\r\nFITX=-1e300\r\n", 20000},
        {"[Touch]\r\nFITX=1e14\r\n", 100000}, // the band fits, its distance does not
        {"[Touch]\r\nDefaultFtr=-1e14\r\n", 100000},
    };
    for (const auto& c : cases) {
        WriteSettings(c.settings);
        TFtr tx(QStringLiteral("FITX"), QStringLiteral("202601"));
        EXPECT_THROW(TTouch(tkNormal, &tx, &acc, Currency(c.ref), Currency(c.ref), bsBuy, 1, olROD, QStringLiteral("0"),
                            QString()),
                     EConvertError)
            << c.settings;
    }
}

// 2 percent of 16000 is 320. The band comes from DefaultExFtr, while the key written back for the
// instrument itself holds 0.
TEST_F(TouchTest, ForeignFutureUsesItsOwnDefault)
{
    WriteSettings("[Touch]\r\nDefaultExFtr=2\r\n");
    TExFtr nq(QStringLiteral("CMENQ"), QStringLiteral("202603"));
    TTouch t(tkNormal, &nq, &acc, Currency(16000), Currency(16100), bsBuy, 1, olROD, QStringLiteral("0"), QString());
    EXPECT_EQ(t.DPrecent, Currency(2));
    EXPECT_EQ(t.MaxDPrice, Currency(320));
    EXPECT_EQ(Setting(QStringLiteral("CMENQ")), "0");
    EXPECT_TRUE(DefaultSink().lines().last().startsWith("Open Ftr TouchList =CMENQ"));
}

TEST_F(TouchTest, OptionBandCountsRungsAndStopsAtTheLadderEnd)
{
    // For options the number counts rungs of PriceList, not percent: ten rungs up from 104 is a
    // distance of 10, ten percent would be 10.4.
    WriteSettings("[Touch]\r\nDefaultOpt=10\r\n");
    TOpt opt(QStringLiteral("TXO"), Currency(16500), cpCall, QStringLiteral("202601"));
    for (int p = 100; p <= 119; ++p) opt.PriceList.Add(Currency(p)); // 20 rungs, 100..119

    struct Case {
        int ref;
        int maxDPrice;
    } cases[] = {
        {104, 10}, // 5th rung: rung 15 (114) minus 104
        {109, 10}, // rung 20 is the last one
        {112, 7},  // band past the end: the last rung (119)
        {119, 0},
    };
    for (const auto& c : cases) {
        TTouch t(tkNormal, &opt, &acc, Currency(c.ref), Currency(c.ref), bsBuy, 1, olROD, QStringLiteral("0"),
                 QString());
        EXPECT_EQ(t.ID, "TXO");
        EXPECT_EQ(t.DPrecent, Currency(10));
        EXPECT_EQ(t.MaxDPrice, Currency(c.maxDPrice)) << c.ref;
    }
    // A reference price off the ladder gives no band.
    TTouch off(tkNormal, &opt, &acc, Cur("104.5"), Currency(105), bsBuy, 1, olROD, QStringLiteral("0"), QString());
    EXPECT_EQ(off.MaxDPrice, Currency());
}

// The key is the account number, B or S, and the price in 10 columns with 4 decimals; 95.5000 has
// 7 characters and gets 3 blanks. The instrument and the quantity are not part of it.
TEST_F(TouchTest, KeyIsAccountSideAndPrice)
{
    WriteSettings("");
    TStk stk(QStringLiteral("2330"), QString(), QString());
    TTouch t(tkNormal, &stk, &acc, Currency(100), Cur("95.5"), bsBuy, 1, olROD, QStringLiteral("0"), QString());
    EXPECT_EQ(t.key(), "0012345B   95.5000");
    TTouch s(tkNormal, &stk, &acc, Currency(100), Cur("95.5"), bsSell, 1, olROD, QStringLiteral("0"), QString());
    EXPECT_EQ(s.key(), "0012345S   95.5000");
}

TEST_F(TouchTest, OtherInstrumentHasNoBandAndWritesNothing)
{
    WriteSettings("[Touch]\r\n");
    // The file opened in the lambda is closed again before the touch is built. Comparing raw bytes
    // also catches a rewrite that leaves the keys unchanged.
    const QByteArray before = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // A null pointer that still has an instrument type: the constructor has to accept it and leave
    // ID and band empty.
    TExOpt* none = nullptr;
    TTouch t(tkNormal, none, &acc, Currency(100), Currency(100), bsBuy, 1, olROD, QStringLiteral("0"), QString());
    EXPECT_TRUE(t.ID.isEmpty());
    EXPECT_EQ(t.DPrecent, Currency());
    EXPECT_EQ(t.MaxDPrice, Currency());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}
