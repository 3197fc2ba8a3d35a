// The day's reference files: each line form parsed off the main thread and
// applied into the instrument lists.
#include <QFile>
#include <gtest/gtest.h>

#include "model/market/ExFtrDefs.h"
#include "model/market/FtrDefs.h"
#include "model/core/ProgramState.h"
#include "model/market/RefFileRecords.h"

namespace {

// Turns lines of the reference files into records with ParseRefLine and files these with
// ApplyRefRecords, then checks the lists. The lines are either read from fixture files or built in
// code with fields at fixed columns. Parsing fills a TRefRecords and leaves the lists alone, so
// tests of the layouts stop there, while Load runs both steps and joins their errors. Order
// matters between kinds: product records go in before the contracts that take their name and size
// from them, and foreign families before products, and products before prices.
QList<QByteArray> DataLines(const char* path)
{
    QFile f(QStringLiteral(QEL_TEST_DATA "/") + QLatin1String(path));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path;
    QList<QByteArray> out;
    for (QByteArray l : f.readAll().split('\n')) {
        // Splitting at the line feed leaves the carriage return of a CRLF file on the line, where
        // it would add one to the length that the parsers look at.
        if (l.endsWith('\r')) l.chop(1);
        if (!l.isEmpty()) out.append(l);
    }
    return out;
}

// A P08 line of the fixture dated and padded to the file's record length.
QByteArray Dated(QByteArray line, const QByteArray& date)
{
    // Padding comes first so that the date's eight bytes at offset 34 exist; replacing eight bytes
    // by eight then keeps the length at 160.
    line = line.leftJustified(160, ' ');
    line.replace(34, 8, date);
    return line;
}

// A T30 line: the fields at their places, the rest blank, cut at width.
QByteArray T30(bool isLong, const QByteArray& id, char dayTse, char dayOtc, int width)
{
    QByteArray l(100, ' ');
    // Columns are counted from 1 here, while QByteArray counts from 0. As many bytes are replaced
    // as are put in, so later fields stay in place.
    auto put = [&l](int pos, const QByteArray& v) { l.replace(pos - 1, v.size(), v); };
    put(1, id);
    if (isLong) {
        // The long layout has nine digits with four decimals, the short one six digits with two,
        // so 000123500 and 001235 are both 12.35. The three prices run limit-up, reference,
        // limit-down.
        put(7, "000123500"); // 12.35
        put(16, "000112300");
        put(25, "000101100");
        put(42, "AWP");
        put(46, "2402");
        put(50, "1");
        // Names come with escaped characters; the parser is expected to turn this one into "A&B".
        put(51, "A&amp;B");
        put(87, QByteArray(1, dayTse));
        put(88, QByteArray(1, dayOtc));
    } else {
        put(7, "001235"); // 12.35
        put(13, "001123");
        put(19, "001011");
        put(33, "AWP");
        put(37, "2402");
        put(41, "1");
        put(42, "A&amp;B");
        put(78, QByteArray(1, dayTse));
        put(79, QByteArray(1, dayOtc));
    }
    return l.left(width);
}

class RefFileRecords : public ::testing::Test {
protected:
    ScopedProgramState state;
    TP09List p09{true, Duplicates::Ignore};
    // Keeps the address of p09, so p09 has to be declared before it and live as long. The global
    // lists it gathers need state, the first member.
    TRefLists lists = GlobalRefLists(&p09, nullptr);

    QStringList Load(TRefFileKind kind, const QList<QByteArray>& lines,
                     const QString& today = QStringLiteral("20260101"))
    {
        TRefRecords r;
        QStringList errs;
        for (int i = 0; i < lines.size(); ++i) {
            // An empty text means the line gave no error. A failed line doesn't stop the loop, and
            // what was parsed is still applied afterwards.
            const QString e = ParseRefLine(kind, lines[i], i, today, r);
            if (!e.isEmpty()) errs.append(e);
        }
        errs += ApplyRefRecords(kind, r, lists);
        return errs;
    }
};

} // namespace

TEST_F(RefFileRecords, T30LayoutFollowsTheTrimmedLength)
{
    // The short layout read as long would take its prices from other places.
    // A short line is 70 characters at most once trimmed, so its day-trade
    // marks are blank.
    struct Case {
        bool isLong;
        char otcDay;
        TMarkDayTrade want;
    };
    // The first case has X in the TSE column and Y in the OTC one, so mdY can come from the OTC
    // column alone. The short line is 79 characters raw, above seventy, and is still read as short
    // because its trailing blanks don't count.
    for (const Case c : {Case{true, 'Y', mdY}, Case{true, 'X', mdX}, Case{false, ' ', mdN}}) {
        SCOPED_TRACE(c.isLong);
        TRefRecords r;
        ParseRefLine(TRefFileKind::T30Otc, T30(c.isLong, "2330  ", c.isLong ? 'X' : ' ', c.otcDay, c.isLong ? 88 : 79),
                     0, {}, r);
        ASSERT_EQ(r.stks.size(), 1u);
        const TStkMasterRec& s = r.stks[0];
        EXPECT_EQ(s.Id, QStringLiteral("2330"));
        // Raw prices count ten-thousandths: 12.35 is 123500.
        EXPECT_EQ(s.CeilPrice, Currency::fromRaw(123500));
        EXPECT_EQ(s.RefPrice, Currency::fromRaw(112300));
        EXPECT_EQ(s.FloorPrice, Currency::fromRaw(101100));
        EXPECT_EQ(s.SetType, 'A');
        EXPECT_EQ(s.MarkW, QStringLiteral("W"));
        EXPECT_EQ(s.MarkP, QStringLiteral("P"));
        // The file's "2402" is split in two: industry 24 and type 02.
        EXPECT_EQ(s.IndustryId, QStringLiteral("24"));
        EXPECT_EQ(s.StkType, QStringLiteral("02"));
        EXPECT_TRUE(s.MarkM);
        EXPECT_EQ(s.Name, QStringLiteral("A&B"));
        EXPECT_EQ(s.MarkDayTrade, c.want); // the OTC column
        EXPECT_EQ(s.MktType, smOtc);
    }
}

TEST_F(RefFileRecords, T30LongLayoutStartsAboveSeventyCharacters)
{
    // All ones, so the number of digits read tells the layout: six digits make 1111.11, raw
    // 11111100, and nine make 11111.1111, raw 111111111.
    QByteArray seventy(70, '1'), seventyOne(71, '1');
    TRefRecords r;
    ParseRefLine(TRefFileKind::T30Tse, seventy, 0, {}, r);
    ParseRefLine(TRefFileKind::T30Tse, seventyOne, 1, {}, r);
    ParseRefLine(TRefFileKind::T30Tse, QByteArray(62, '1'), 2, {}, r); // too short: left out
    ASSERT_EQ(r.stks.size(), 2u);
    EXPECT_EQ(r.stks[0].CeilPrice, Currency::fromRaw(111111 * 100)); // 6 digits /100
    EXPECT_EQ(r.stks[1].CeilPrice, Currency::fromRaw(111111111));    // 9 digits /10000
}

TEST_F(RefFileRecords, T30FilesNewStocksAndUpdatesKnownOnes)
{
    EXPECT_TRUE(Load(TRefFileKind::T30Tse, {T30(true, "2330  ", 'X', ' ', 88)}).isEmpty());
    TStk* s = lists.market->FindStk(QStringLiteral("2330"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->MarkDayTrade, mdX);
    QByteArray again = T30(true, "2330  ", 'Y', ' ', 88);
    // Offset 15 is column 16, the reference price of the long layout; 000200000 is 20. The line is
    // then loaded as the other market's file, and the same stock object must be updated, not
    // replaced.
    again.replace(15, 9, "000200000");
    Load(TRefFileKind::T30Otc, {again});
    EXPECT_EQ(lists.market->FindStk(QStringLiteral("2330")), s);
    EXPECT_EQ(s->RefPrice(), Currency(20));

    QByteArray credit(206, ' ');
    credit.replace(0, 4, "2330");
    credit.replace(17, 4, "0060");
    credit.replace(22, 4, "0090");
    credit.replace(123, 6, "001500");
    credit.replace(200, 6, "000700");
    // An unknown id passes the parser, which has no list to look in, and is passed over when
    // applied. The letter in the quantity below already fails at parsing, so the good values for
    // 2330 stay.
    QByteArray unknown = credit;
    unknown.replace(0, 4, "9999");
    QByteArray bad = credit;
    bad.replace(123, 6, "00x500");
    TRefRecords r;
    EXPECT_TRUE(ParseRefLine(TRefFileKind::StkCredit, credit, 0, {}, r).isEmpty());
    EXPECT_TRUE(ParseRefLine(TRefFileKind::StkCredit, unknown, 1, {}, r).isEmpty());
    EXPECT_FALSE(ParseRefLine(TRefFileKind::StkCredit, bad, 2, {}, r).isEmpty());
    ApplyRefRecords(TRefFileKind::StkCredit, r, lists);
    EXPECT_TRUE(s->CanCrDb);
    EXPECT_EQ(s->CrQty, 1500);
    EXPECT_EQ(s->DbQty, 700);
    EXPECT_EQ(s->CrRatio, 60);
    EXPECT_EQ(s->DbRatio, 90);
}

TEST_F(RefFileRecords, FirstP09RecordOfAnIdStays)
{
    const QList<QByteArray> lines = DataLines("deriv/P09.txt");
    Load(TRefFileKind::P09, lines);
    // The fixture's second "TXF" record is a later one with another name.
    const TFtrOptP09* txf = p09.Find(QStringLiteral("TXF"));
    ASSERT_NE(txf, nullptr);
    EXPECT_EQ(txf->Name, TFtrOptP09(lines.first()).Name);
    EXPECT_EQ(p09.Count(), 6);
}

TEST_F(RefFileRecords, P08FilesFuturesAndOptionsWithTheirProductRecords)
{
    Load(TRefFileKind::P09, DataLines("deriv/P09.txt"));
    QList<QByteArray> ftrs, opts;
    for (const QByteArray& l : DataLines("deriv/P08F.txt")) ftrs.append(Dated(l, "20260105"));
    for (const QByteArray& l : DataLines("deriv/P08O.txt")) opts.append(Dated(l, "20260105"));
    const QByteArray stale = Dated(DataLines("deriv/P08F.txt").first(), "20251231");

    TRefRecords r;
    for (int i = 0; i < ftrs.size(); ++i) ParseRefLine(TRefFileKind::P08Ftr, ftrs[i], i, QStringLiteral("20260101"), r);
    ParseRefLine(TRefFileKind::P08Ftr, stale, 99, QStringLiteral("20260101"), r);
    // One byte short of the 160 of a record: left out with no log entry. The stale line before it
    // is left out too but logged, hence one entry in the log and no extra line.
    ParseRefLine(TRefFileKind::P08Ftr, ftrs[0].left(159), 100, QStringLiteral("20260101"), r);
    EXPECT_EQ(r.lines.size(), ftrs.size());
    ASSERT_EQ(r.log.size(), 1);
    EXPECT_TRUE(r.log[0].endsWith(QStringLiteral("20251231<20260101")));
    ApplyRefRecords(TRefFileKind::P08Ftr, r, lists);
    const int futures = FtrList->Count();
    EXPECT_GT(futures, 0);
    TFtr* tx = FtrList->Item(0);
    ASSERT_NE(tx->Contract(), nullptr);
    const TFtrOptP09* rec = p09.Find(tx->NewId3);
    ASSERT_NE(rec, nullptr);
    // The contract line gives the product id; name and contract size come from the P09 record
    // found under it, which is why P09 was loaded first.
    EXPECT_EQ(tx->RawName(), rec->Name.trimmed());
    EXPECT_EQ(tx->Contract()->ratio, rec->ContractSize);

    Load(TRefFileKind::P08Opt, opts);
    EXPECT_EQ(OptList->Count(), opts.size());
    // A second load updates: nothing new is filed.
    Load(TRefFileKind::P08Ftr, ftrs);
    Load(TRefFileKind::P08Opt, opts);
    EXPECT_EQ(FtrList->Count(), futures);
    EXPECT_EQ(OptList->Count(), opts.size());
}

TEST_F(RefFileRecords, ForeignPriceTicks)
{
    struct Case {
        int64_t raw;
        int base;
        int64_t want;
    };
    // With base 32 the last four digits count thirty-seconds. In 1010040 the 40 is one whole and 8
    // over, so 101 becomes 102 and the 8 is written as 0080: 1020080. Base 0 leaves the price as
    // it is.
    for (const Case c :
         {Case{1010016, 32, 1010160}, Case{1010040, 32, 1020080}, Case{1234567, 0, 1234567}, Case{40, 32, 10080}}) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(ForeignPrice(c.raw, c.base).raw(), c.want);
    }
}

TEST_F(RefFileRecords, ForeignFamiliesProductsAndPrices)
{
    // The key part is filled up to 13 bytes so that the name starts at offset 13. Loading the line
    // twice must still leave one family.
    QByteArray family = QByteArray("1CMEES    ").leftJustified(13, 'I') + "E-mini";
    EXPECT_TRUE(Load(TRefFileKind::ForeignFamily, {family, family}).isEmpty());
    ASSERT_NE(ExContracts->FindContract(QStringLiteral("1CMEES")), nullptr);
    EXPECT_EQ(ExContracts->Count(), 1);

    const QList<QByteArray> products = DataLines("foreign/MHSTB.txt");
    Load(TRefFileKind::ForeignProduct, products);
    // Taken after the first load; the second must update what it finds, or these counts would
    // grow.
    const int futures = ExFtrList->Count(), options = ExOptList->Count();
    EXPECT_GT(futures, 0);
    Load(TRefFileKind::ForeignProduct, products);
    EXPECT_EQ(ExFtrList->Count(), futures);
    EXPECT_EQ(ExOptList->Count(), options);
    TExFtr* es = ExFtrList->FindExFtr(QStringLiteral("CMEES"), QStringLiteral("202612"));
    ASSERT_NE(es, nullptr);
    // The name comes from the family record loaded above, so families have to go in before
    // products.
    EXPECT_EQ(es->RawName(), QStringLiteral("E-mini"));

    auto price = [](char kind, const QByteArray& id, const QByteArray& month, const QByteArray& value) {
        QByteArray l(60, ' ');
        l[8] = kind;
        l.replace(9, id.size(), id);
        l.replace(18, 6, month);
        l.replace(47, value.size(), value);
        return l;
    };
    const QStringList errs = Load(TRefFileKind::ForeignPrice,
                                  {price('1', "CMEES", "202612", "00001010016"), price('1', "NOSUCH", "202612", "1")});
    ASSERT_EQ(errs.size(), 1);
    // The price line itself parses; the error names the kind, id and month for which no instrument
    // was found, and the good line beside it still takes effect.
    EXPECT_EQ(errs[0], QStringLiteral("1 not NOSUCH-202612"));
    EXPECT_EQ(es->RefPrice(), ForeignPrice(1010016, es->PBase));
    // A future keeps the first reference price it got.
    Load(TRefFileKind::ForeignPrice, {price('1', "CMEES", "202612", "00002000000")});
    EXPECT_EQ(es->RefPrice(), ForeignPrice(1010016, es->PBase));
}
