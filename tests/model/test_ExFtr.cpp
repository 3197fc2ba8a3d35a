/*
 * Checks foreign futures and options from the raw contract line to the values derived from it:
 * keys, price texts, price ladders, symbols and request frames. SetUp fills the global lists
 * ExFtrList and ExOptList from a data file and adds the ES rows to both symbol maps; the tests
 * then fetch futures through Ftr and set prices on them. A ladder needs its tick and reference
 * price set before it is built, and the last price too where the range should follow it. Errors
 * and log lines are read back from DefaultSink, which SetUp empties first.
 */
#include <gtest/gtest.h>
#include <QFile>
#include "model/market/ExCTypes.h"
#include "model/market/ExFtrDefs.h"
#include "common/Header.h"
#include "model/core/ProgramState.h"
#include "model/core/QELGlobals.h"
#include "common/Sinks.h"
#include "common/WenloIni.h"
#include "tests/support/TestMoney.h"

#include <QTemporaryDir>

namespace {

constexpr auto C = &Cur;

// The foreign lists filled from the fixture file, as the contract-file loader does.
class ExFtrFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tests count the sink's errors and search its lines, so nothing from an earlier test may
        // remain.
        DefaultSink().clear();
        QFile f(QStringLiteral(QEL_TEST_DATA "/foreign/MHSTB.txt"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        for (QByteArray line : f.readAll().split('\n')) {
            // Trimming drops the carriage return and also trailing blanks, so the constructors can
            // be given lines shorter than the full record.
            line = line.trimmed();
            // The first byte of the line decides whether it is filed as a future or an option; a
            // line with any other start is skipped.
            if (line.startsWith(MHSTB::FutureKind)) {
                ExFtrList->AddExFtr(std::make_unique<TExFtr>(line)); // a month already filed stays
            } else if (line.startsWith(MHSTB::OptionKind)) {
                ExOptList->AddExOpt(std::make_unique<TExOpt>(line));
            }
        }
        // The same product gets a different target in each map: ES with a blank exchange for the
        // message bus symbol, CME and S&P500 for the Pats request.
        ExFtrMapping->R62VYN.AddMapping("CME", "ES", "", "ES", "1", "1");
        ExFtrMapping->R62Pats.AddMapping("CME", "ES", "CME", "S&P500", "1", "1");
    }
    // Gives a pointer to the listed object itself, so a test that sets a price or tick changes the
    // entry that the finders return. A month that is not listed gives nullptr.
    TExFtr* Ftr(const char* id, const char* yyyymm) { return ExFtrList->FindExFtr(id, yyyymm); }

    // As a member it is constructed before SetUp runs and destroyed after the test body, so it
    // spans each use of the global lists.
    ScopedProgramState state_;
};

TEST_F(ExFtrFixture, FutureFieldsFromTheLine)
{
    ASSERT_EQ(ExFtrList->Count(), 6);
    TExFtr* es = Ftr("CMEES", "202612");
    ASSERT_NE(es, nullptr);
    EXPECT_EQ(es->Market(), mkFFtr);
    EXPECT_EQ(es->Mkt(), omExFtr);
    EXPECT_EQ(es->Id, "CMEES");
    // The key pads the id to 9 columns and appends the six-digit month: CMEES, four blanks,
    // 202612.
    EXPECT_EQ(es->IdYYYYMM, "CMEES    202612");
    EXPECT_EQ(es->YYMM, "2612");
    EXPECT_EQ(es->TDate, "20261218");
    EXPECT_EQ(es->Mcode, "USD");
    EXPECT_EQ(es->Otamt, "0000012000");
    EXPECT_EQ(es->TKPNT, C("0.25"));
    EXPECT_EQ(es->TKAMT, C("12.5"));
    EXPECT_EQ(es->PBase, 0);
    EXPECT_EQ(es->BDate, "20250920");
    EXPECT_EQ(es->EDate, "20261218");
    EXPECT_EQ(es->CeilPrice(), Currency(99999));
    EXPECT_EQ(es->RefPrice(), Currency());
    EXPECT_EQ(es->FullID(), "CMEES    202612");
    EXPECT_EQ(es->GetIDFormat1(), "CMEES-202612");

    TExFtr* zb = Ftr("CBTZB", "202603");
    ASSERT_NE(zb, nullptr);
    EXPECT_EQ(zb->PBase, 32);
    EXPECT_EQ(zb->TKPNT, Currency(1));

    // Unreadable numbers: a millionth (nothing in four decimals) and base 0.
    TExFtr* fdx = Ftr("EUXFDX", "202603");
    ASSERT_NE(fdx, nullptr);
    EXPECT_EQ(fdx->TKPNT, Currency());
    EXPECT_EQ(fdx->TKAMT, Currency());
    EXPECT_EQ(fdx->PBase, 0);
}

// Fields read from short lines and from lines with Big5 text in them, the
// numbers as their texts read.
TEST_F(ExFtrFixture, FieldsOfShortLinesAndOfBig5Bytes)
{
    // A future's line of blanks with the given bytes at their 1-based places.
    auto line = [](std::initializer_list<std::pair<int, QByteArray>> fields) {
        // The line is 97 bytes long, and pos - 1 turns the 1-based place into an offset. As many
        // bytes are replaced as are put in, so the later fields keep their places.
        QByteArray l = "1" + QByteArray(96, ' ');
        for (const auto& [pos, bytes] : fields) l.replace(pos - 1, bytes.size(), bytes);
        return l;
    };
    // Ticks and tick values carry six implied decimals: 250000 reads as 0.25 and 12500000 as 12.5.
    // A number with other characters inside it reads as 0, and so does a negative base. When the
    // month is missing, the key is the bare id without padding.
    const struct Row {
        QByteArray line;
        const char* id;
        const char* yyyymm;
        const char* key;
        const char* tick;
        const char* tickValue;
        int pbase;
    } rows[] = {
        {"1", "", "", "", "0", "0", 0},
        {"1CMEES", "CMEES", "", "CMEES", "0", "0", 0},
        {"1CMEES    2026", "CMEES", "2026", "CMEES    2026", "0", "0", 0},
        {line({{2, "CMEES"}, {11, "202612"}, {59, "  250000"}, {67, "    12500000"}, {79, " 32"}}), "CMEES", "202612",
         "CMEES    202612", "0.25", "12.5", 32},
        {line({{2, "CMEES"}, {11, "202612"}, {59, "-250000 "}, {67, "12500000    "}, {79, "-1 "}}), "CMEES", "202612",
         "CMEES    202612", "-0.25", "12.5", 0},
        // A Big5 blank around a number is trimmed as the text's is.
        {line({{2, "CMEES"}, {11, "202612"}, {59, "\xa1\x40" "250000"}, {79, "\xa1\x40" "3"}}), "CMEES", "202612",
         "CMEES    202612", "0.25", "0", 3},
        {line({{2, "CMEES"}, {11, "202612"}, {59, "25\xa4\xa4" "0000"}}), "CMEES", "202612", "CMEES    202612", "0", "0",
         0},
        // A lead byte at the end of the id: each field is read on its own.
        {line({{2, "CMEES   \xa4"}, {11, "\x40" "20261"}}), "CMEES   \xef\xbf\xbd", "@20261",
         "CMEES   \xef\xbf\xbd@20261", "0", "0", 0},
    };
    for (const Row& r : rows) {
        const TExFtr f(r.line);
        EXPECT_EQ(f.Id, QString::fromUtf8(r.id)) << r.line.constData();
        EXPECT_EQ(f.YYYYMM, QString::fromUtf8(r.yyyymm)) << r.line.constData();
        EXPECT_EQ(f.IdYYYYMM, QString::fromUtf8(r.key)) << r.line.constData();
        // The key taken straight from the line has to equal the one the constructor builds, also
        // for short lines and for a character split between two fields.
        EXPECT_EQ(TExFtr::KeyOfLine(r.line), QString::fromUtf8(r.key)) << r.line.constData();
        EXPECT_EQ(f.TKPNT, C(r.tick)) << r.line.constData();
        EXPECT_EQ(f.TKAMT, C(r.tickValue)) << r.line.constData();
        EXPECT_EQ(f.PBase, r.pbase) << r.line.constData();
    }
}

TEST_F(ExFtrFixture, PriceTextsOfTheProducts)
{
    TExFtr* zb = Ftr("CBTZB", "202603");
    TExFtr* zn = Ftr("CBTZN", "202606");
    TExFtr* es = Ftr("CMEES", "202612");
    // The digits after the point are a count of fractions, not decimals: 112.031 is 112 31/32, and
    // one tick more carries over to 113.
    EXPECT_EQ(zb->GetPriceByPtr(1, C("112.031")), "113'00");
    // Two ticks below 112 1/32 borrows from the whole part: 111 31/32.
    EXPECT_EQ(zb->GetPriceByPtr(-2, C("112.001")), "111'31");
    // ZN counts in 64ths but is shown in 32nds: 10/64 plus one tick is 11/64, which is 5.5 32nds.
    EXPECT_EQ(zn->GetPriceByPtr(1, C("112.010")), "112'05.5");
    EXPECT_EQ(es->GetPriceByPtr(3, C("4012.25")), "4013");
    // A zero price with no offset gives blank text, while one tick away from zero is shown as a
    // price.
    EXPECT_EQ(es->GetPriceByPtrDef(0, Currency()), "");
    EXPECT_EQ(es->GetPriceByPtrDef(1, Currency()), "0.25");
    // 112.01 is read as 112 and 10/32, hence 112.3125; without a base the price is used as it
    // stands.
    EXPECT_DOUBLE_EQ(zb->GetCalcPrice(C("112.01")), 112.3125);
    EXPECT_DOUBLE_EQ(es->GetCalcPrice(C("4012.25")), 4012.25);
}

// The half width h is twice the distance from reference to last, but at least a fifth of the
// reference. For 100 and 130 it is 60, so the rungs run from 100 - 60 + 0.25 to 100 + 60 + 0.25,
// which is 120 / 0.25 + 1 = 481. A last price of 70 gives the same range, since only the distance
// counts. With no trade, 6000 gives h = 1200.
TEST_F(ExFtrFixture, DecimalLadderAroundReferenceAndLast)
{
    // clang-format off
    const struct { const char* ref; const char* last; int count; const char* low; const char* high; } cases[] = {
        {"100", "130", 481, "40.25", "160.25"},
        {"100", "70", 481, "40.25", "160.25"},
        {"100", "110", 161, "80.25", "120.25"},
        // No trade yet: around the reference alone, never through 0.
        {"100", "0", 161, "80.25", "120.25"},
        {"6000", "0", 9601, "4800.25", "7200.25"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ref) + " " + c.last);
        TExFtr es("CMEES", "202612");
        es.TKPNT = C("0.25");
        es.SetRefPrice(C(c.ref));
        es.SetSalPrice(C(c.last));
        es.CheckPriceL();
        ASSERT_EQ(es.PriceList.Count(), c.count);
        EXPECT_EQ(es.PriceList.Price(0), C(c.low));
        EXPECT_EQ(es.PriceList.Price(c.count - 1), C(c.high));
    }
    EXPECT_TRUE(DefaultSink().errors().isEmpty());
}

// Built before the first trade, the ladder is built again once one came;
// a ladder built on a trade stays.
TEST_F(ExFtrFixture, ALadderBuiltBeforeTheFirstTradeIsBuiltAgainAfterIt)
{
    TExFtr* es = Ftr("CMEES", "202612");
    es->SetRefPrice(Currency(6000));
    es->CheckPriceL();
    // The counter tells a new build from an unchanged ladder, so the checks below compare with
    // this starting value.
    const int first = es->LadderBuilds();
    EXPECT_FALSE(es->RebuildLadderAfterFirstTrade()) << "no trade yet";
    es->SetSalPrice(Currency(7500));
    EXPECT_TRUE(es->RebuildLadderAfterFirstTrade());
    EXPECT_EQ(es->LadderBuilds(), first + 1);
    // h = 2 x 1500.
    EXPECT_EQ(es->PriceList.Price(0), C("3000.25"));
    EXPECT_EQ(es->PriceList.Price(es->PriceList.Count() - 1), C("9000.25"));
    EXPECT_GE(es->PriceList.IndexOf(Currency(7500)), 0);
    // 9500 lies above the top rung of 9000.25, yet the ladder stays: only the first trade after a
    // build without one causes a rebuild here.
    es->SetSalPrice(Currency(9500));
    EXPECT_FALSE(es->RebuildLadderAfterFirstTrade());
    EXPECT_EQ(es->LadderBuilds(), first + 1);

    // A first trade too far for any ladder of the tick: none, and still a new build.
    TExFtr far("CMEES", "202603");
    far.TKPNT = C("0.25");
    far.SetRefPrice(Currency(6000));
    far.CheckPriceL();
    const int before = far.LadderBuilds();
    // h would be 2 x 894000 = 1788000, over 14 million rungs at 0.25. The ladder comes out empty,
    // but the call still returns true and the build is still counted.
    far.SetSalPrice(Currency(900000));
    EXPECT_TRUE(far.RebuildLadderAfterFirstTrade());
    EXPECT_TRUE(far.PriceList.IsEmpty());
    EXPECT_EQ(far.LadderBuilds(), before + 1);
}

TEST_F(ExFtrFixture, DecimalLadderRoundsTheReferenceToTheTick)
{
    TExFtr* es = Ftr("CMEES", "202603");
    es->SetRefPrice(C("100.1"));
    es->SetSalPrice(C("100.1"));
    es->CreatePriceList();
    // Building the ladder changes the stored reference itself: 100.1 is 400.4 ticks, which rounds
    // to 400 ticks, or 100. The log line keeps the old value.
    EXPECT_EQ(es->RefPrice(), Currency(100));
    EXPECT_TRUE(DefaultSink().lines().contains("TExFtr.CreatePriceList CMEES Old = 100.1 TKPNT = 0.25 New = 100"));
    // h = 20: from 80.25 to 120.25.
    EXPECT_EQ(es->PriceList.Price(0), C("80.25"));
    EXPECT_EQ(es->PriceList.Price(es->PriceList.Count() - 1), C("120.25"));
}

TEST_F(ExFtrFixture, FractionLadderIsCentredOnReference)
{
    TExFtr* zb = Ftr("CBTZB", "202603");
    zb->SetRefPrice(C("112.031"));
    zb->CheckPriceL();
    // There are 1000 rungs on each side of the reference and the reference itself. 1000/32 is 31
    // 8/32, so from 112 31/32 the ladder reaches down to 81 23/32 and up to 144 7/32.
    ASSERT_EQ(zb->PriceList.Count(), 2001);
    EXPECT_EQ(zb->PriceList.Price(0), C("81.023")); // 1000/32 lower
    EXPECT_EQ(zb->PriceList.Price(2000), C("144.007"));
    EXPECT_GE(zb->PriceList.IndexOf(C("112.031")), 0);
    EXPECT_GE(zb->PriceList.IndexOf(C("113")), 0);
    // After 31/32 comes the next whole number, so 112.032 has no rung and the index is negative.
    EXPECT_LT(zb->PriceList.IndexOf(C("112.032")), 0); // not a 32nd
}

TEST_F(ExFtrFixture, UnusableTickGivesNoLadderButKeepsTheInstrument)
{
    struct Row {
        const char* id;
        const char* ym;
        const char* tick;
        int pBase;
        const char* ref;
    };
    const Row rows[] = {
        {"SGXNK", "202603", nullptr, 0, "38000"},   // zero tick from the file
        {"EUXFDX", "202603", nullptr, 0, "18000"},  // empty tick field
        {"CMEES", "202603", "0.0001", 0, "100000"}, // a billion rungs
        {"CBTZB", "202603", "0.5", 32, "112"},      // below one fraction
    };
    for (const auto& r : rows) {
        // Cleared for each row, so that the count of one error below belongs to this instrument
        // alone.
        DefaultSink().clear();
        TExFtr* f = Ftr(r.id, r.ym);
        ASSERT_NE(f, nullptr) << r.id;
        // A null tick in the row means that the value read from the file is kept.
        if (r.tick) f->TKPNT = C(r.tick);
        f->SetRefPrice(C(r.ref));
        f->CheckPriceL();
        // The second call must add no error: once refused, the ladder is not reported again.
        f->CheckPriceL();
        EXPECT_TRUE(f->PriceList.IsEmpty()) << r.id;
        EXPECT_TRUE(f->LadderRefused()) << r.id;
        ASSERT_EQ(DefaultSink().errors().size(), 1) << r.id; // once, not at every look
        EXPECT_TRUE(DefaultSink().errors().first().contains(r.id)) << r.id;
        // Reports and positions still find it.
        EXPECT_EQ(FindQuote(f->IdYYYYMM), f) << r.id;
        EXPECT_EQ(ExFtrList->FindExFtr(r.id, r.ym), f) << r.id;
    }
}

TEST_F(ExFtrFixture, TracedLadderIsLogged)
{
    auto made = std::make_unique<TExFtr>("CMEECM", "202603");
    made->TKPNT = C("0.5");
    made->SetRefPrice(Currency(50));
    // The list takes ownership and made is empty afterwards, so the test goes on with the pointer
    // that AddExFtr returns.
    TExFtr* ftr = ExFtrList->AddExFtr(std::move(made));
    ftr->CreatePriceList();
    // For this product the build logs the reference price and the tick, 50 and 0.5, separated by a
    // semicolon.
    EXPECT_TRUE(DefaultSink().lines().contains("CreatePriceList CMEECM 50;0.5"));
}

TEST_F(ExFtrFixture, MessageBusSymbolAndPatsContract)
{
    // The symbol is the mapped commodity, the month letter and the last digit of the year: ES, Z
    // for December, 6 for 2026. H stands for March.
    EXPECT_EQ(Ftr("CMEES", "202612")->GetVYNID(), "ESZ6");
    EXPECT_EQ(Ftr("CMEES", "202603")->GetVYNID(), "ESH6");
    EXPECT_EQ(Ftr("CBTZB", "202603")->GetVYNID(), "H6"); // no map row
    EXPECT_EQ(Ftr("CMEES", "202603")->GetPatsContract(), "MAR26");
    EXPECT_EQ(Ftr("CMEES", "202612")->GetPatsContract(), "DEC26");

    EXPECT_EQ(ExFtrList->FindVYNID("ESZ6"), Ftr("CMEES", "202612"));
    EXPECT_EQ(ExFtrList->FindVYNID("NQZ6"), nullptr);

    // Rows loaded or changed later are seen by the next look-up.
    ExFtrMapping->R62VYN.AddMapping("CBT", "ZB", "", "ZB", "1", "1");
    EXPECT_EQ(ExFtrList->FindVYNID("ZBH6"), Ftr("CBTZB", "202603"));
    // Adding a row for a known key renames its target, so the old symbol must stop answering and
    // the new one take over.
    ExFtrMapping->R62VYN.AddMapping("CME", "ES", "", "ES2", "1", "1");
    EXPECT_EQ(ExFtrList->FindVYNID("ESZ6"), nullptr);
    EXPECT_EQ(ExFtrList->FindVYNID("ES2Z6"), Ftr("CMEES", "202612"));
    // A map row alone is not enough: HSIH6 is found only once a future for it is listed.
    ExFtrMapping->R62VYN.AddMapping("HKF", "HSI", "", "HSI", "1", "1");
    EXPECT_EQ(ExFtrList->FindVYNID("HSIH6"), nullptr);
    TExFtr* later = ExFtrList->AddExFtr(std::make_unique<TExFtr>("HKFHSI", "202603"));
    EXPECT_EQ(ExFtrList->FindVYNID("HSIH6"), later);
    // Unmapped futures share the bare month symbol: the first in key order answers.
    EXPECT_EQ(ExFtrList->FindVYNID("H6"), Ftr("EUXFDX", "202603"));
}

QByteArray Expected009(const QByteArray& acc, const QByteArray& pw, const QByteArray& body)
{
    // Between the start and end bytes stand a header of 62 bytes (2 + 8 + 3 + 15 + 20 + 3 + 6 + 5)
    // and the body. The last five header digits give the body length of 70. leftJustified pads but
    // does not cut, so a longer account or password would shift the fields after it.
    return "\x02" + QByteArray("QK") + QByteArray(8, ' ') + QByteArray(3, ' ') + acc.leftJustified(15, ' ')
           + pw.leftJustified(20, ' ') + "009" + "000000" + "00070" + body + "\x03";
}

TEST_F(ExFtrFixture, PatsRequestFrameBytes)
{
    // The body has fixed widths: 10 for the exchange, 10 for the commodity and 50 for the contract
    // month.
    const QByteArray body = QByteArray("CME       ") + "S&P500    " + QByteArray("DEC26").leftJustified(50, ' ');
    const QByteArray frame = Ftr("CMEES", "202612")->Get009ReqPats();
    EXPECT_EQ(frame.size(), 1 + 62 + 70 + 1);
    EXPECT_EQ(frame, Expected009("admin", "27390958", body));

    // Without a map row the exchange and commodity are blank.
    const QByteArray blank = QByteArray(20, ' ') + QByteArray("MAR26").leftJustified(50, ' ');
    EXPECT_EQ(Ftr("CBTZB", "202603")->Get009ReqPats(), Expected009("admin", "27390958", blank));

    // The account and password are settings, and neither reaches the log.
    PatsReqAccNo = "pats1";
    PatsReqPW = "s3cret";
    EXPECT_EQ(Ftr("CMEES", "202612")->Get009ReqPats(), Expected009("pats1", "s3cret", body));
    // The sink still holds each line since SetUp, so this covers the frames built before and after
    // the settings changed.
    for (const QString& line : DefaultSink().lines()) {
        EXPECT_FALSE(line.contains("s3cret"));
        EXPECT_FALSE(line.contains("27390958"));
    }
}

TEST_F(ExFtrFixture, Finders)
{
    EXPECT_EQ(ExFtrList->FindExFtr("CMEES    202612"), Ftr("CMEES", "202612"));
    EXPECT_EQ(ExFtrList->FindExFtr("CMEES", "202701"), nullptr);
    // An id wider than its 9 columns finds nothing, even though it begins with a listed one.
    EXPECT_EQ(ExFtrList->FindExFtr("CMEESXXXXXX", "202612"), nullptr);

    // The short name is matched against the id without its three-letter exchange, and a name that
    // no future has comes back unchanged.
    EXPECT_EQ(ExFtrList->FindPID("ES"), "CMEES");
    EXPECT_EQ(ExFtrList->FindPID("ZB"), "CBTZB");
    EXPECT_EQ(ExFtrList->FindPID("QQ"), "QQ");
    EXPECT_EQ(ExFtrList->FindPID("FDX"), "EUXFDX");

    // An exchange counts as found only if a listed future's id begins with it; blank text finds
    // none.
    EXPECT_TRUE(ExFtrList->FindExchange("CME"));
    EXPECT_TRUE(ExFtrList->FindExchange("SGX"));
    EXPECT_FALSE(ExFtrList->FindExchange("HKF"));
    EXPECT_FALSE(ExFtrList->FindExchange(""));

    // The old entry shows that the call replaces the contents of the list instead of adding to
    // them. The id is trimmed before the search.
    QStringList months{"stale"};
    ExFtrList->GetYYMMById(" CMEES ", months);
    EXPECT_EQ(months, QStringList({"2603", "2612"}));
}

TEST_F(ExFtrFixture, FutureFromIdTakesTheFirstMonthsTick)
{
    // Month 202609 is not in the file, so tick and tick value come from the first listed month of
    // the product, 202603. An id with no listed month keeps zeros.
    TExFtr made("CMEES ", "202609");
    EXPECT_EQ(made.Market(), mkFFtr);
    EXPECT_EQ(made.IdYYYYMM, "CMEES    202609");
    EXPECT_EQ(made.YYMM, "2609");
    EXPECT_EQ(made.TKPNT, C("0.25"));
    EXPECT_EQ(made.TKAMT, C("12.5"));

    TExFtr unknown("HKFHSI", "202609");
    EXPECT_EQ(unknown.TKPNT, Currency());
    EXPECT_EQ(unknown.PBase, 0);
}

TEST_F(ExFtrFixture, Options)
{
    ASSERT_EQ(ExOptList->Count(), 4);
    TExOpt* call = ExOptList->FindExOpt("CMEES", "202612", Currency(5000), cpCall);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->Market(), mkFOpt);
    EXPECT_NE(call->Market(), mkFFtr);
    // The strike takes ten digits with four implied decimals, so 5000 is 0050000000, and the last
    // letter tells call from put.
    EXPECT_EQ(call->Key, "CMEES    2026120050000000C");
    EXPECT_EQ(call->CPStr(), "C");
    EXPECT_EQ(call->SPriceStr, "5000");
    EXPECT_EQ(call->TKPNT, C("0.25"));
    EXPECT_EQ(ExOptList->FindExOpt("CMEES", "202612", Currency(5000), cpPut), nullptr);

    TExOpt* put = ExOptList->FindExOpt("CMEES", "202612", C("980.5"), cpPut);
    ASSERT_NE(put, nullptr);
    EXPECT_EQ(put->SPrice, C("980.5"));
    EXPECT_EQ(put->SPriceStr, "980.5");
    EXPECT_EQ(put->CP, cpPut);

    QStringList strikes;
    ExOptList->GetSPriceById("CMEES", "2612", strikes);
    // Strikes are ordered by value; as text, 980.5 would come after 5000.
    EXPECT_EQ(strikes, QStringList({"980.5", "4950", "5000"}));
    QStringList months;
    ExOptList->GetYYMMById("CMEES", months);
    EXPECT_EQ(months, QStringList({"2603", "2612"}));

    // A second line with the same key is not filed again.
    EXPECT_EQ(ExOptList->AddExOpt(std::make_unique<TExOpt>(QByteArray("2CMEES    2026120050000000C"))), nullptr);
}

TEST_F(ExFtrFixture, ExchangesOnlyWithListedFutures)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("QELGlobals.ini");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Exchange]\r\nCME=Chicago\r\nHKF=Hong Kong\r\nSGX=Singapore\r\n");
    // Closing writes out the buffered text before TWenloIni opens the same path.
    f.close();
    TWenloIni ini(path);
    TExchanges list;
    // The result counts the three keys read, while only CME and SGX are filed, because no listed
    // future belongs to HKF.
    EXPECT_EQ(FillExchanges(list, ini, *ExFtrList), 3);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.FindExchangeById("cme")->Caption(), "Chicago");
    EXPECT_EQ(list.FindExchangeById("HKF"), nullptr);
}

} // namespace
