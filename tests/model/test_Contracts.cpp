/*
 * Loads product, futures and options records into the global lists and checks the instruments,
 * contract families and option chains that result. BaseFiles plays the loader: the flow groups are
 * set up first, then the product records, then the futures and options, which take their names,
 * underlying ids and contract sizes from the product records. The later tests alter single byte
 * ranges of valid lines to see which fields are refused, then cover updates, flow groups and
 * foreign families. Apart from the flow group list made locally in one test, the state is global
 * and belongs to the fixture's scope.
 */
#include <gtest/gtest.h>
#include <QFile>
#include "common/Clock.h"
#include "model/market/Contracts.h"
#include "model/market/FtrDefs.h"
#include "model/core/ProgramState.h"
#include "model/core/QELGlobals.h"
#include "common/Sinks.h"
#include "tests/model/test_FtrKit.h"

namespace {

using ftrkit::Cur;

// Lines stay raw bytes because the records are read by byte offset. A trailing carriage return is
// removed and empty lines are dropped, so indexes into the result count non-empty lines only.
QList<QByteArray> ReadLines(const char* name)
{
    QFile f(QStringLiteral(QEL_TEST_DATA "/deriv/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    QList<QByteArray> lines;
    for (QByteArray l : f.readAll().split('\n')) {
        if (l.endsWith('\r')) l.chop(1);
        if (!l.isEmpty()) lines << l;
    }
    return lines;
}

// The steps the reference-data loader takes with each record and line, in
// the program state of the test.
class BaseFiles {
public:
    BaseFiles()
    {
        // What the trading-day reply leaves.
        FlowGroups = new TFlowGroups();
        // Sorting is switched off before the first add, so the groups keep the order of the reply.
        // They must exist before any future is loaded, because a TFtr looks up its group while it
        // is being built.
        FlowGroups->SetSorted(false);
        FlowGroups->AddFlowGroup(std::make_unique<TFlowGroup>("01", "R;0845;1345;20260115"));
        FlowGroups->AddFlowGroup(std::make_unique<TFlowGroup>("02", "P;1500;0500;20260116"));
    }
    void LoadP09(const char* name)
    {
        for (const QByteArray& r : ReadLines(name)) {
            // Short records are skipped before construction, since the TFtrOptP09 constructor
            // throws on them.
            if (r.size() < TFtrOptP09::RecordLen) continue;
            auto rec = std::make_unique<TFtrOptP09>(r);
            const QString code = rec->Id3;
            if (!p09.Find(code)) p09.AddItem(code, std::move(rec));
        }
    }
    void LoadFutures(const char* name)
    {
        for (const QByteArray& l : ReadLines(name)) {
            auto f = std::make_unique<TFtr>(l);
            // The first three bytes of a futures line are the product code. A code without a
            // product record still loads, but gets no name, underlying or ratio from here.
            const TFtrOptP09* rec = p09.Find(QString::fromLatin1(l.left(3)).trimmed());
            if (rec) {
                f->SetName(rec->Name);
                f->SetStkId(rec->StkId);
            }
            // The family is linked through the raw pointer before ownership passes to FtrList
            // below; after the move f would be empty.
            TContract* c = Contracts->AddFtr(f.get());
            if (rec) c->ratio = rec->ContractSize;
            FtrList->AddFtr(std::move(f));
        }
    }
    void LoadOptions(const char* name)
    {
        for (const QByteArray& l : ReadLines(name)) {
            auto o = std::make_unique<TOpt>(l);
            const TFtrOptP09* rec = p09.Find(o->Id);
            if (rec) {
                o->SetName(rec->Name);
                o->SetStkId(rec->StkId);
            }
            // The same order as for futures: link to the family first, then hand over the option.
            TContract* c = Contracts->AddOpt(o.get());
            if (rec) c->ratio = rec->ContractSize;
            OptList->AddOpt(std::move(o));
        }
    }
    TOwningInstrumentList<TFtrOptP09> p09{true, Duplicates::Ignore};
};

// Exact counts in these tests rely on the global lists starting empty, and the fixed clock at noon
// on 15 January 2026 keeps the results independent of the day they run.
class ContractsTest : public ::testing::Test {
protected:
    void SetUp() override { DefaultSink().clear(); }
    ScopedProgramState state_;
    ScopedClock clk_ = ScopedClock::atUtc8(EncodeDate(2026, 1, 15) + 0.5);
};

TEST_F(ContractsTest, P09Records)
{
    BaseFiles files;
    files.LoadP09("P09.txt");
    EXPECT_EQ(files.p09.Count(), 6); // the short record skipped, the repeated code ignored
    const TFtrOptP09* tx = files.p09.Find("TXF");
    ASSERT_NE(tx, nullptr);
    EXPECT_EQ(tx->Name, QString::fromUtf8("臺股期貨")); // the first record of the code
    EXPECT_EQ(tx->ContractSize, Cur("200"));
    const TFtrOptP09* cd = files.p09.Find("CDF");
    EXPECT_EQ(cd->Name, QString::fromUtf8("台積電期貨"));
    EXPECT_EQ(cd->StkId, "2330");
    EXPECT_EQ(cd->DecimalLocator, 2);
    EXPECT_EQ(cd->BeginDate, "20250101");
    const TFtrOptP09* te = files.p09.Find("TEO");
    EXPECT_EQ(te->SPDecimalLocator, 2);
    EXPECT_EQ(te->SubType, "O");
}

TEST_F(ContractsTest, P09BadFields)
{
    QByteArray r = ReadLines("P09.txt").first();
    QByteArray size20000 = r;
    // The contract size is 11 digits at offset 41 with four implied decimals, so 00000020000 means
    // 2.
    size20000.replace(41, 11, "00000020000");
    EXPECT_EQ(TFtrOptP09(size20000).ContractSize, Cur("2"));
    QByteArray badSize = r;
    badSize.replace(41, 11, "0000000X000");
    EXPECT_THROW(TFtrOptP09{badSize}, EParseError);
    QByteArray badLoc = r;
    // Offset 54 holds a decimal locator; a letter there must throw and not count as zero.
    badLoc[54] = 'x';
    EXPECT_THROW(TFtrOptP09{badLoc}, EParseError);
    EXPECT_THROW(TFtrOptP09{r.left(99)}, EParseError);
}

TEST_F(ContractsTest, FuturesFileGivesFuturesAndFamilies)
{
    BaseFiles files;
    files.LoadP09("P09.txt");
    files.LoadFutures("P08F.txt");
    EXPECT_EQ(FtrList->Count(), 6);
    EXPECT_EQ(Contracts->Count(), 4); // FITX, FIMTX, FITE, FICDF

    TFtr* jan = FtrList->FindFtrByNewId("TXFA6");
    ASSERT_NE(jan, nullptr);
    EXPECT_EQ(jan->Id, "FITX");
    EXPECT_EQ(jan->NewId3, "TXF");
    EXPECT_EQ(jan->IdYYYYMM, "FITX   202601");
    EXPECT_EQ(jan->YYMM, "2601");
    EXPECT_EQ(jan->CeilPrice(), Cur("18000")); // tier 3 over tiers 2 and 1
    EXPECT_EQ(jan->FloorPrice(), Cur("14000"));
    EXPECT_EQ(jan->RefPrice(), Cur("16000"));
    EXPECT_EQ(jan->RawName(), QString::fromUtf8("臺股期貨"));
    ASSERT_NE(jan->FlowGroup, nullptr);
    EXPECT_EQ(jan->FlowGroup->ID(), "01");

    TFtr* feb = FtrList->FindFtrByNewId("TXFB6");
    EXPECT_EQ(feb->CeilPrice(), Cur("17000")); // tiers 3 and 2 zero: tier 1
    EXPECT_EQ(FtrList->FindFtrByNewId("TXFC6")->DNTradingName(), QString::fromUtf8("盤後"));

    TFtr* ex = FtrList->FindFtrByNewId("EXFA6");
    // The locator shifts the decimal point two places to the left when the raw digits are read.
    EXPECT_EQ(ex->RefPrice(), Cur("1000")); // locator 2
    EXPECT_EQ(ex->PriceStep, Cur("0.05"));

    TFtr* cd = FtrList->FindFtrByNewId("CDFA6");
    EXPECT_EQ(cd->Id, "FICDF");
    EXPECT_EQ(cd->StkId(), "2330");
    // The price ladder is not there until it is asked for, so this call has to come before
    // PriceList is read.
    cd->CheckPriceL();
    // 900 .. 1000 by 1, then 1000 .. 1100 by 5.
    EXPECT_EQ(cd->PriceList.Count(), 100 + 21);
    // 1001 is not on the ladder, so the answer is the next valid price above it.
    EXPECT_EQ(cd->GetHigherValidPrice(Cur("1001")), Cur("1005"));

    TContract* tx = Contracts->FindContract("FITX");
    ASSERT_NE(tx, nullptr);
    EXPECT_TRUE(tx->IsFtr());
    EXPECT_EQ(tx->NewId3, "TXF");
    EXPECT_EQ(tx->ratio, Cur("200"));
    EXPECT_EQ(jan->Contract(), tx);
    // In place of a month code, "&" stands for the nearest month and "@" for the one after it.
    EXPECT_EQ(FtrList->FindFtrByNewId("TXF&"), jan);
    EXPECT_EQ(FtrList->FindFtrByNewId("TXF@"), feb);
}

TEST_F(ContractsTest, OptionsFileGivesChains)
{
    BaseFiles files;
    files.LoadP09("P09.txt");
    files.LoadOptions("P08O.txt");
    EXPECT_EQ(OptList->Count(), 10);
    EXPECT_EQ(Contracts->Count(), 2);

    TContract* txo = Contracts->FindContract("TXO");
    ASSERT_NE(txo, nullptr);
    EXPECT_FALSE(txo->IsFtr());
    EXPECT_EQ(txo->Count(), 8);
    EXPECT_EQ(txo->ratio, Cur("50"));
    ASSERT_TRUE(txo->YYYYMMs);
    // The family files its options by month and by strike: six of 202601 and two of 202603 make up
    // the eight.
    EXPECT_EQ(txo->YYYYMMs->Count(), 2);
    EXPECT_EQ(txo->YYYYMMs->YYYYMMOpts("202601")->Count(), 6);
    EXPECT_EQ(txo->YYMMs->YYMMOpts("2603")->Count(), 2);
    EXPECT_EQ(txo->SPrices->Count(), 3);
    EXPECT_EQ(txo->SPrices->Strings(0), "16400");
    EXPECT_EQ(txo->SPrices->SPriceOpts("16500")->Count(), 4);
    // The list over all families also holds the TEO strike, whose digits 12345 with locator 2 read
    // as 123.45.
    EXPECT_EQ(OptList->SPrices(), (QStringList{"123.45", "16400", "16500", "16600"}));

    TOpt* put = OptList->FindOptById10("TXO16500M6");
    ASSERT_NE(put, nullptr);
    EXPECT_EQ(put->CP, cpPut);
    EXPECT_EQ(put->SPrice(), Cur("16500"));
    EXPECT_EQ(put->RefPrice(), Cur("200"));
    EXPECT_EQ(put->CeilPrice(), Cur("1650"));
    EXPECT_EQ(put->Contract(), txo);
    EXPECT_EQ(txo->FindOpt("202601", cpPut, Cur("16500")), put);
    // Here "P" asks for a put and "@" for the second listed month, which is 202603 because this
    // chain has no 202602.
    EXPECT_EQ(OptList->FindOptById10("TXO16500P@")->YYYYMM, "202603");

    TContract* teo = Contracts->FindContract("TEO");
    EXPECT_EQ(teo->Count(), 2);
    TOpt* teoPut = OptList->FindOptById10("TEO12345M6"); // "X" at the kind: a put
    ASSERT_NE(teoPut, nullptr);
    EXPECT_EQ(teoPut->SPRice_locator(), "2");
    // The reverse of an option is the other kind at the same strike and month, so the put "M6"
    // leads to the call "A6".
    EXPECT_EQ(teoPut->RvrOpt(), OptList->FindOptById10("TEO12345A6"));

    // Ladder of a TXO option from 0.1 to 1650.
    put->CheckPriceL();
    EXPECT_EQ(put->PriceList.Strings(0), "0.1");
    // The step depends on the price: 10 above 1000, so 1001 goes up to 1010, and 0.5 just above
    // 10, so 10.3 goes down to 10.
    EXPECT_EQ(put->GetHigherValidPrice(Cur("1001")), Cur("1010"));
    EXPECT_EQ(put->GetLowerValidPrice(Cur("10.3")), Cur("10"));
}

TEST_F(ContractsTest, P08LineFields)
{
    QByteArray fut = ReadLines("P08F.txt").first();
    // Locator 2 turns the digits 1234 into 12.34.
    QByteArray loc2 = fut;
    // The nine digits at offset 42 are the first-tier ceiling.
    loc2.replace(42, 9, "000001234");
    // Clears the higher price tiers, which would otherwise take precedence over the ceiling just
    // written.
    loc2.replace(69, 27, QByteArray(27, '0'));
    loc2[107] = '2';
    TFtr f(loc2);
    EXPECT_EQ(f.CeilPrice(), Cur("12.34"));

    QByteArray bad = fut;
    // Offset 60 holds the reference price, where one bad character is enough to refuse the line.
    bad.replace(60, 9, "00001X000");
    EXPECT_THROW(TFtr{bad}, EParseError);
    QByteArray badCeil = fut;
    // For a future a blank limit is an error as well and is not read as zero.
    badCeil.replace(42, 9, "         ");
    EXPECT_THROW(TFtr{badCeil}, EParseError);

    // An option tolerates a bad limit (it counts as 0), not a bad reference.
    QByteArray opt = ReadLines("P08O.txt").first();
    QByteArray optBadLimit = opt;
    optBadLimit.replace(42, 9, "ABCDEFGHI");
    TOpt o(optBadLimit);
    EXPECT_EQ(o.CeilPrice(), Currency());
    QByteArray optBadRef = opt;
    optBadRef.replace(60, 9, "ABCDEFGHI");
    EXPECT_THROW(TOpt{optBadRef}, EParseError);

    // Without flow groups the future logs the miss.
    TFtr noGroups(fut);
    EXPECT_EQ(noGroups.FlowGroup, nullptr);
    EXPECT_TRUE(DefaultSink().lines().contains("FlowGroups nil :01"));
}

TEST_F(ContractsTest, UpdateP08)
{
    BaseFiles files;
    files.LoadFutures("P08F.txt");
    files.LoadOptions("P08O.txt");
    TFtr* feb = FtrList->FindFtrByNewId("TXFB6");
    // The ladder has to be built before the update, or there would be nothing to rebuild and no
    // count to compare with.
    feb->CheckPriceL();
    const int before = feb->PriceList.Count();

    QByteArray line = ReadLines("P08F.txt").at(1);
    line.replace(42, 9, "000017500"); // new ceiling
    // Offset 113 holds the two-character flow group, here moved from "01" to the after-hours group
    // "02".
    line.replace(113, 2, "02");
    IsDemo2 = true;
    feb->UpdateP08(line);
    EXPECT_EQ(feb->CeilPrice(), Cur("17500"));
    // The ceiling rises from 17000 to 17500 at a step of 1, which adds 500 prices.
    EXPECT_EQ(feb->PriceList.Count(), before + 500); // the built ladder is rebuilt
    EXPECT_EQ(feb->FlowGroup->ID(), "02");
    EXPECT_TRUE(DefaultSink().lines().contains("UpdateP08 FITX P"));

    // A bad field changes nothing.
    QByteArray bad = line;
    bad.replace(51, 9, "00000X000");
    // The fields must all be parsed before any is stored; otherwise a bad floor at offset 51 could
    // leave the future half updated.
    EXPECT_THROW(feb->UpdateP08(bad), EParseError);
    EXPECT_EQ(feb->CeilPrice(), Cur("17500"));
    EXPECT_EQ(feb->FlowGroup->ID(), "02");

    // Options refuse a bad limit in an update.
    TOpt* o = OptList->FindOptById10("TXO16500A6");
    QByteArray optLine = ReadLines("P08O.txt").at(2);
    QByteArray optBad = optLine;
    optBad.replace(42, 9, "ABCDEFGHI");
    // Stricter than the constructor, which accepts the same bad ceiling and counts it as 0.
    EXPECT_THROW(o->UpdateP08(optBad), EParseError);
    // Offset 123 is the locator of the strike price, which an update may change.
    optLine[123] = '3';
    optLine.replace(113, 2, "99");
    o->UpdateP08(optLine);
    EXPECT_EQ(o->SPRice_locator(), "3");
    EXPECT_EQ(o->FlowGroup, nullptr); // unknown group: reset
}

TEST_F(ContractsTest, FlowGroups)
{
    TFlowGroups groups;
    groups.SetSorted(false);
    // The blanks around the fields are there on purpose: each value is trimmed after the split at
    // the semicolons.
    groups.AddFlowGroup(std::make_unique<TFlowGroup>("02", " P ; 1500 ;0500; 20260116 "));
    groups.AddFlowGroup(std::make_unique<TFlowGroup>("01", "R;0845;1345;20260115"));
    groups.AddFlowGroup(std::make_unique<TFlowGroup>("02", "R;0000;0000;00000000"));
    // A repeated id is kept as a third entry here, but a search gives the first one, P and not R.
    EXPECT_EQ(groups.Count(), 3);
    TFlowGroup* g = groups.FindFlowGroupsById(" 02 ");
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->IsAfterHours());
    EXPECT_EQ(g->DNTrading(), "P");
    EXPECT_EQ(g->BTime(), "1500");
    EXPECT_EQ(g->SettleDate(), "20260116");
    EXPECT_EQ(groups.GetFlowGroup(0), g); // reply order kept
    EXPECT_EQ(groups.GetFlowGroup(3), nullptr);
    EXPECT_EQ(groups.FindFlowGroupsById("03"), nullptr);
}

TEST_F(ContractsTest, ForeignFamilies)
{
    QByteArray line = "1CME   ES F  " + QByteArray("E-mini S&P500") + QByteArray(20, ' ');
    // The id takes the first nine bytes, the type is at offset 10 and the name starts at offset
    // 13; here the name is padded to 18 bytes.
    line.replace(13, 18, "E-mini S&P500     ");
    TContract fam(line);
    EXPECT_EQ(fam.Id, "1CME   ES");
    EXPECT_EQ(fam.CType, "F");
    EXPECT_EQ(fam.Name, "E-mini"); // first word only
    EXPECT_TRUE(fam.IsFtr());
    EXPECT_FALSE(fam.YYYYMMs); // no chains for foreign families

    // The name is Big5 text. It ends at the first blank, so the character cut in half near the end
    // of the field never reaches the result.
    QByteArray big5 = QByteArray("2SGX   TW O  ") + QByteArray::fromHex("a578abfc20b4c1b3") + QByteArray(20, ' ');
    TContract fam2(big5);
    EXPECT_EQ(fam2.Name, QString::fromUtf8("台指"));
    EXPECT_FALSE(fam2.IsFtr());

    TContracts& ex = *ExContracts;
    TFtr stand("X", "202601");
    TContract* c = ex.AddExFtr(&stand, "1CME   NQ");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Name, QString::fromUtf8("不存在"));
    EXPECT_TRUE(c->IsFtr());
    EXPECT_EQ(stand.Contract(), c);
    EXPECT_EQ(ex.AddExFtr(&stand, "1CME   NQ"), c);
    ex.AddContract(std::make_unique<TContract>(line));
    // Adding a whole family twice throws, unlike AddExFtr, which returns the one already there.
    EXPECT_THROW(ex.AddContract(std::make_unique<TContract>(line)), EListDuplicate);
}

TEST_F(ContractsTest, ForeignFamiliesOfShortLines)
{
    // Lines may stop anywhere: fields past the end come out empty, and extra blanks before the
    // name are skipped. In the last row a Big5 character is cut in half and turns into the
    // replacement character U+FFFD.
    const struct Row {
        QByteArray line;
        const char* id;
        const char* ctype;
        const char* name;
    } rows[] = {
        {"", "", "", ""},
        {"1AB", "1AB", "", ""},
        {"1CME   ES F", "1CME   ES", "F", ""},
        {"1CME   ES F  E-mini", "1CME   ES", "F", "E-mini"},
        {"1CME   ES F   E-mini S&P", "1CME   ES", "F", "E-mini"},
        {"2SGX   TW O  \xa5\x78\xab\xfc", "2SGX   TW", "O", "台指"},
        {"2SGX   TW O  \xa5\x78\xab", "2SGX   TW", "O", "台\xef\xbf\xbd"},
    };
    for (const Row& r : rows) {
        const TContract fam(r.line);
        EXPECT_EQ(fam.Id, QString::fromUtf8(r.id)) << r.line.constData();
        // The static reader must agree with the constructor, so that an id taken from a line
        // matches the family built from it.
        EXPECT_EQ(TContract::IdOfLine(r.line), QString::fromUtf8(r.id)) << r.line.constData();
        EXPECT_EQ(fam.CType, QString::fromUtf8(r.ctype)) << r.line.constData();
        EXPECT_EQ(fam.Name, QString::fromUtf8(r.name)) << r.line.constData();
    }
}

TEST_F(ContractsTest, DomesticFamilyFlags)
{
    // Two ids that both end in "O" show that the flag does not follow from the option ending
    // alone.
    TContract sto("AAO", false, nullptr, false, "x");
    EXPECT_TRUE(sto.IsSTO);
    EXPECT_EQ(sto.ratio, Cur("1"));
    TContract idx("TXO", false, nullptr, false, "x");
    EXPECT_FALSE(idx.IsSTO);
    // Two separate objects with equal id, strike, kind and month, so the second add is recognised
    // by Id10 and not by address. It must stay out of the strike chain as well as the family.
    TOpt a("TXO", Cur("16500"), cpCall, "202601");
    TOpt b("TXO", Cur("16500"), cpCall, "202601");
    idx.AddOpt(&a);
    idx.AddOpt(&b); // the same Id10: nothing happens
    EXPECT_EQ(idx.Count(), 1);
    EXPECT_EQ(idx.SPrices->SPriceOpts("16500")->Count(), 1);
}

} // namespace
