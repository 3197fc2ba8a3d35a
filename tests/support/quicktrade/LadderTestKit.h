#pragma once
// What the ladder tests share: a program folder with the quick-trade
// settings, a recording quote facade, and the instruments a window binds.
#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include "common/Sinks.h"
#include "common/WenloIni.h"
#include "model/market/ExFtrDefs.h"
#include "model/market/FtrDefs.h"
#include "model/market/FtrIds.h"
#include "model/market/StkDefs.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/ladder/QuickTradeCore.h"
#include "shell/ShellServices.h"
#include "tests/support/quicktrade/QuickTradeSettingsKit.h"

namespace ladkit {

// The facade as the window uses it: what it was asked, in order.
class TRecordingFace : public IQuoteFace {
public:
    void AddStk(TStk* aStk, const QString& s) override { calls << QStringLiteral("stk ") + aStk->ID() + u' ' + s; }
    void AddFtrOpt(TFtrOpt* aFtrOpt) override { calls << QStringLiteral("ftropt ") + aFtrOpt->FullID(); }
    void AddMis(const QString& MisID) override { calls << QStringLiteral("mis ") + MisID; }
    void StkRequestQuotation(TStk* aStk) override { calls << QStringLiteral("request ") + aStk->ID(); }
    TMktInfo* MktInfo() const override { return nullptr; }
    void Log(const QString& aStr) override { log << aStr; }
    Currency GetStkSal(TStk*) override { return Currency(); }
    QStringList calls;
    QStringList log;
};

// A future of the exchange with the day's prices ("TXF", 90 to 110 by default).
inline std::unique_ptr<TFtr> MakeFtr(const char* code, int ref = 100, int ceil = 110, int floor = 90)
{
    auto f = std::make_unique<TFtr>(NewId3ToId(QString::fromLatin1(code)).trimmed(), QStringLiteral("202601"));
    f->NewId3 = QString::fromLatin1(code);
    f->NewId = f->NewId3 + f->MY();
    f->IdYYYYMM = NewId3ToId(QString::fromLatin1(code)) + f->YYYYMM;
    f->YYMM = f->YYYYMM.mid(2, 4);
    f->SetName(QStringLiteral("臺指"));
    f->SetRefPrice(Currency(ref));
    f->SetCeilPrice(Currency(ceil));
    f->SetFloorPrice(Currency(floor));
    return f;
}

inline std::unique_ptr<TStk> MakeStk(const QString& id, int ref = 100, int ceil = 110, int floor = 90)
{
    TStkMasterRec rec;
    rec.Id = id;
    rec.Name = QStringLiteral("股票");
    rec.RefPrice = Currency(ref);
    rec.CeilPrice = Currency(ceil);
    rec.FloorPrice = Currency(floor);
    return std::make_unique<TStk>(rec);
}

// A bond future quoted in 32nds: reference 112'05, one 32nd a tick.
inline std::unique_ptr<TExFtr> MakeBond()
{
    auto ex = std::make_unique<TExFtr>(QStringLiteral("CBTZN"), QStringLiteral("202603"));
    ex->PBase = 32;
    ex->TKPNT = Currency(1);
    ex->SetRefPrice(Currency::fromRaw(1120050));
    ex->SetCeilPrice(Currency());
    return ex;
}

// One trade: last price, its volume and the day's total.
inline void Trade(TQuote& q, int price, int tick, int total)
{
    q.SetSalPrice(Currency(price));
    q.SetTickShares(tick);
    q.SetTradeShares(total);
}

// A program folder whose "User/config.ini" holds the given [Quick Trade]
// lines, the settings model over it and the facade and logs recorded.
class LadderFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        errReg = TRegistration(ErrorSinkSlot(), &sink);
        logReg = TRegistration(LogSinkSlot(), &sink);
        faceReg = TRegistration(ShellServices().QuoteFace, &face);
        Settings();
    }
    void TearDown() override
    {
        settings.reset();
        faceReg.Reset();
        errReg.Reset();
        logReg.Reset();
    }
    TdlgQuickTradeSettings& Settings(const QString& lines = QString())
    {
        return WriteQuickTradeSettings(dir, lines, qel, config, settings);
    }
    // The price column of the rows from first to last.
    static QStringList Prices(const TQuickTradeCore& w, int first, int last)
    {
        QStringList out;
        for (int r = first; r <= last; ++r) out << w.gridX().Cells(lcPrice, r);
        return out;
    }
    static int RowOf(const TQuickTradeCore& w, int price) { return w.RowOfIndex(w.GetPriceIdx(Currency(price))); }

    QTemporaryDir dir;
    RecordingSink sink;
    TRecordingFace face;
    TRegistration errReg, logReg, faceReg;
    std::unique_ptr<TWenloIni> qel, config;
    std::unique_ptr<TdlgQuickTradeSettings> settings;
};

} // namespace ladkit
