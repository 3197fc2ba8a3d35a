// The product choosers' texts built from the day's derivative files.
#include <QFile>
#include <memory>
#include <gtest/gtest.h>

#include "model/market/ExFtrDefs.h"
#include "model/market/FtrDefs.h"
#include "model/market/RefFileLists.h"
#include "model/core/ProgramState.h"
#include "model/market/RefFileRecords.h"
#include "model/market/StkDefs.h"

namespace {

// Works on raw bytes, because the records are cut by column and decoding would shift the offsets.
// One trailing CR is taken off a line and empty lines are dropped. A file that cannot be opened
// fails the test with its path and gives an empty list.
QList<QByteArray> DataLines(const char* path)
{
    QFile f(QStringLiteral(QEL_SOURCE_DIR "/tests/model/data/") + QLatin1String(path));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path;
    QList<QByteArray> out;
    for (QByteArray l : f.readAll().split('\n')) {
        if (l.endsWith('\r')) l.chop(1);
        if (!l.isEmpty()) out.append(l);
    }
    return out;
}

QStringList Keys(const KeyedList<QString>& list)
{
    QStringList out;
    for (qsizetype i = 0; i < list.count(); ++i) out.append(list.key(i));
    return out;
}

class FtrOptIdNames : public ::testing::Test {
protected:
    void Load(TRefFileKind kind, const QList<QByteArray>& lines)
    {
        // The lines of one call gather in r and reach the lists in a single ApplyRefRecords.
        TRefRecords r;
        for (int i = 0; i < lines.size(); ++i) {
            QByteArray l = lines[i];
            if (kind == TRefFileKind::P08Ftr || kind == TRefFileKind::P08Opt) {
                // Padding comes first so that the eight bytes at offset 34 exist even in a short
                // line. They are then overwritten, so both kinds carry one fixed value there
                // whatever the data file holds.
                l = l.leftJustified(160, ' ');
                l.replace(34, 8, "20260105");
            }
            ParseRefLine(kind, l, i, QStringLiteral("20260101"), r);
        }
        ApplyRefRecords(kind, r, lists);
    }
    // The day: the stock 2330, the product records, futures and options,
    // foreign futures.
    void LoadDay(bool withStock)
    {
        QByteArray tsmc(100, ' ');
        // Each replacement is as long as the span it covers, so the record stays 100 bytes and the
        // later offsets hold: 6 + 27 ends at 33, before 45.
        tsmc.replace(0, 6, "2330  ");
        tsmc.replace(6, 27, "011550000010500000009450000");
        tsmc.replace(45, 5, "24010");
        tsmc.replace(86, 1, "Y");
        if (withStock) Load(TRefFileKind::T30Tse, {tsmc});
        Load(TRefFileKind::P09, DataLines("deriv/P09.txt"));
        Load(TRefFileKind::P08Ftr, DataLines("deriv/P08F.txt"));
        Load(TRefFileKind::P08Opt, DataLines("deriv/P08O.txt"));
        Load(TRefFileKind::ForeignFamily, {QByteArray("1CMEES    I  E-mini")});
        Load(TRefFileKind::ForeignProduct, DataLines("foreign/MHSTB.txt"));
    }

    // The order of these members matters: lists takes the address of p09 and is fetched while a
    // program state is in place.
    std::unique_ptr<ScopedProgramState> state = std::make_unique<ScopedProgramState>();
    TP09List p09{true, Duplicates::Ignore};
    TRefLists lists = GlobalRefLists(&p09, nullptr);
};

TEST_F(FtrOptIdNames, EachFutureAndOptionOnceWithItsStock)
{
    for (const bool stockListed : {true, false}) {
        SCOPED_TRACE(stockListed ? "the stock is listed" : "only the product record names it");
        // Reset first, so the old state is gone before the new one is built; a plain assignment
        // would build the new one while the old still lives.
        state.reset();
        state = std::make_unique<ScopedProgramState>();
        // Fetched again because the earlier lists came from the state just destroyed. p09 belongs
        // to the fixture and outlives it, so it is cleared by hand.
        lists = GlobalRefLists(&p09, nullptr);
        p09.Clear();
        LoadDay(stockListed);
        // Twice: a text already there stays once.
        LoadFtrOptIdNames();
        LoadFtrOptIdNames();
        // The stock id fills seven characters, blanks when there is none, and blanks sort ahead of
        // "2330". Both rounds expect the same texts.
        EXPECT_EQ(Keys(FtrList->StkIdNames), (QStringList{"       FIMTX 小型臺指", "       FITE 電子期貨",
                                                          "       FITX 臺股期貨", "2330   FICDF 台積電期貨"}));
        EXPECT_EQ(Keys(FtrList->IdNames),
                  (QStringList{"FICDF 台積電期貨", "FIMTX 小型臺指", "FITE 電子期貨", "FITX 臺股期貨"}));
        EXPECT_EQ(Keys(OptList->StkIdNames), (QStringList{"       TEO 電子選擇權", "       TXO 臺指選擇權"}));
        EXPECT_EQ(Keys(OptList->IdNames), (QStringList{"TEO 電子選擇權", "TXO 臺指選擇權"}));
        ASSERT_NE(RefFileLists(), nullptr);
        EXPECT_EQ(RefFileLists()->FtrOptIdList, (QStringList{"FICDF", "FIMTX", "FITE", "FITX", "TEO", "TXO"}));
        // Only CMEES was given a family name by LoadDay; the others end in the blank that would
        // precede one.
        EXPECT_EQ(Keys(ExFtrList->IdNames), (QStringList{"CBTZB ", "CBTZN ", "CMEES E-mini", "EUXFDX ", "SGXNK "}));
    }
}

TEST(MoveTXToEnd, EachTxEntryInTurnChangesPlacesWithTheLast)
{
    struct Case {
        QStringList in, out;
    };
    // The move is a swap, so the other entries may change order. In the first case TX1 swaps with
    // B, giving B, A, TX2, TX1; then TX2 swaps with TX1, giving B, A, TX1, TX2.
    const Case cases[] = {
        {{"TX1", "A", "TX2", "B"}, {"B", "A", "TX1", "TX2"}},
        {{"A", "B"}, {"A", "B"}},
        {{"TXO x", "TEO y"}, {"TEO y", "TXO x"}},
        {{"TX1"}, {"TX1"}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        QStringList names = c.in;
        MoveTXToEnd(names);
        EXPECT_EQ(names, c.out) << c.in.join(u',').toStdString();
    }
}

} // namespace
