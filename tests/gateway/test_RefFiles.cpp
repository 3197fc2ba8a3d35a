// The reference files of the login step list: the requests on the wire,
// where each loader looks, what each file's lines set in the instrument
// lists, and how a reply moves the step list.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "common/AnsiCodec.h"
#include "common/Errors.h"
#include "common/LogUtil.h"
#include "model/market/Contracts.h"
#include "model/market/ExCTypes.h"
#include "model/market/ExFtrDefs.h"
#include "model/market/FtrDefs.h"
#include "model/core/QELGlobals.h"
#include "gateway/reffiles/RefFiles.h"
#include "model/market/RefFileLists.h"
#include "tests/support/gateway/SessionTestKit.h"
#include "tests/support/gateway/ComuTestView.h"
#include "tests/support/TestSupport.h"
#include "gateway/GatewayServices.h"
#include "model/core/Services.h"

using namespace comutest;

namespace {
// Root of the recorded fixture lines. QEL_TEST_DATA is a string literal from the build, joined to
// "/reffiles/" at compile time, so it has to be defined for this target.
const QString kData = QStringLiteral(QEL_TEST_DATA "/reffiles/");

// Reads a fixture as raw bytes without decoding it, since the T30, P08 and P09 tests count byte
// positions. Callers index the result directly, so the order of lines in a data file is part of
// these tests: inserting a line shifts the indexes used below.
QByteArrayList Fixture(const char* name)
{
    QByteArrayList lines;
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot stand
    // in a function that returns a list.
    EXPECT_TRUE(ReadRefLines(kData + QLatin1String(name), lines)) << name;
    while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    // Blank lines are cut only at the end of the file. One in the middle stays and keeps its
    // index.
    return lines;
}

// A gateway reply: STX, the header of the function with its return code, the body, ETX.
QByteArray Reply(const char* func, const QByteArray& body, const char* ret = "000000")
{
    // The fixed part is 13 + 15 + 20 = 48 bytes, then three of function, six of return code and
    // five of body length. With STX in front the function stands at offset 49, where the router
    // test reads it. The length counts bytes, so a 12-byte body gives "00012".
    const QByteArray h = "QK99999999000" + QByteArray(15, ' ') + QByteArray(20, ' ') + func + ret
                         + QByteArray::number(body.size()).rightJustified(5, '0');
    return Frame(h + body);
}

// A 119 body: the date line, the lines, and the one character the parser drops.
QByteArray FileBody(const QByteArray& date, const QByteArrayList& lines, bool trailing = true)
{
    // With trailing set, the last line feed is the character that gets dropped and the lines
    // survive whole. The TSE T30 tests pass false and still expect the copy to equal the fixture,
    // so that reply must lose nothing at its end.
    return date + "1000\n" + lines.join('\n') + (trailing ? "\n" : "");
}

} // namespace

// Puts a TRefFiles on top of the session of the kit and freezes the time. Most tests take one of
// three ways in: a static Apply call for one line, GetLocal for a file in the Tmp folder, or
// ProcReply for a framed gateway reply. The last two are judged by the step list that WaitingList
// prepares and MovedOn or State reads.
class RefFiles : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // The clock, the host date and the market time all fall on 2026-12-14, the market time at
        // 10:00 - 5:30 = 04:30. File names dated by any of them therefore agree until a test moves
        // one on its own.
        FixClock(EncodeDate(2026, 12, 14) + EncodeTime(10, 0, 0, 0));
        HostDate = EncodeDate(2026, 12, 14) + EncodeTime(10, 0, 0, 0);
        MktDateTime = HostDate - EncodeTime(5, 30, 0, 0);
        settings.OldGetFile = true;
        settings.EnStk = true;
        Renew();
        MakeRefs();
        // These values differ from one another so that the request headers show which was used:
        // 9A9 and PXACC appear when PROXY is on, 8B8 in the 006 request when it is off.
        comu->proxyBranchID = QStringLiteral("9A9");
        comu->proxyAccNo = QStringLiteral("PXACC");
        comu->Identity.BranchID = QStringLiteral("8B8");
    }
    void TearDown() override
    {
        // The object goes before the base tears down, because its destruction puts back the
        // service providers it took over, and those belong to the base fixture.
        refs.reset();
        // The clock source is global. An empty one brings back the real time, so that the frozen
        // clock does not reach the next test.
        SetClockSource({});
        SessionTest::TearDown();
    }
    // Builds the object from the present comu and rs. A test that changes rs calls this again
    // afterwards, so that the object is made with the new values.
    void MakeRefs()
    {
        // The old object is destroyed first, so the new one is not built while the old is still
        // registered as service provider.
        refs.reset();
        refs = std::make_unique<TRefFiles>(*comu, rs);
        refs->Register();
    }
    // Starts over with a renewed session, used after a change to settings, Product_NO or IsDemo.
    // The proxy identity is set again here but Identity.BranchID is not, so a test that needs it
    // sets it after this call.
    void NewForm()
    {
        // Must come before Renew: the object was built on the comu that Renew replaces, and has to
        // hand its services back while the old providers stand.
        refs.reset();
        Renew();
        MakeRefs();
        comu->proxyBranchID = QStringLiteral("9A9");
        comu->proxyAccNo = QStringLiteral("PXACC");
    }
    // The program clock stands at a time of day in UTC+8.
    static void FixClock(TDateTime utc8)
    {
        // The conversion reads the value as UTC, so eight hours come off: 10:00 in UTC+8 becomes
        // 02:00 UTC. The lambda holds the result by value, which makes the clock stand still and
        // not run on from there.
        const int64_t ms = DateTimeToUnixMs(utc8) - 8 * 3600 * 1000LL;
        SetClockSource([ms] { return ms; });
    }
    // A step list waiting on the step of a file's parser.
    TSubRet State() const { return comu->ExeLoginList() ? comu->ExeLoginList()->MState : srErr; }
    // Puts a fresh login list into the waiting state and notes its main step. It is needed again
    // before a further reply in the same test, since MovedOn compares with the step noted here.
    void WaitingList()
    {
        comu->CreateExeLogin01();
        comu->NextState(srWait);
        waitingStep = comu->ExeLoginList()->MRunInx;
    }
    // The step that waited has finished: the list goes on with the next.
    bool MovedOn() const
    {
        // Moving on means three things at once: the state asks for a next step, the main index is
        // one past the noted step, and the sub index is back at 1. Without a list the answer is
        // false.
        const TExeLoginList* l = comu->ExeLoginList();
        return l && l->MState == srSNext && l->MRunInx == waitingStep + 1 && l->SRunInx == 1;
    }
    // Places a file where GetLocal looks, replacing one of the same name. Lines are joined and
    // ended with CR LF, unlike the bare line feeds of most reply bodies here, so both line ends
    // get read.
    void WriteTmp(const QString& name, const QByteArrayList& lines)
    {
        QFile f(settings.TmpDir + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(lines.join("\r\n") + "\r\n");
    }
    // Fills the market with the stocks most later tests build on: 2330, 2317 and 00632R from the
    // first file, 6488 from the second. T40, SASTCT, SADNPER and the alarms only flag stocks that
    // exist, so this has to run before them.
    void ApplyT30()
    {
        // The try stands inside the loop, so the one line with a malformed price is passed over
        // and the lines after it still load. The OTC fixture has no such line and needs no catch.
        for (const QByteArray& l : Fixture("T30T.txt")) try {
                TRefFiles::ApplyT30Line(l, smTse);
            } catch (const EQelError&) {
            }
        for (const QByteArray& l : Fixture("T30O.txt")) TRefFiles::ApplyT30Line(l, smOtc);
    }
    // Gives null for an unknown id. The tests use that to prove a line was not filed, and assert
    // on the pointer before they read its fields.
    static TStk* Stk(const char* id) { return GlobalMarket()->FindStk(QLatin1String(id)); }

    // Main step index at the last WaitingList call; MovedOn expects the list to stand one beyond
    // it.
    int waitingStep = 0;
    TRefFileSettings rs;
    std::unique_ptr<TRefFiles> refs;
};

// ---- Requests ----------------------------------------------------------------------

TEST_F(RefFiles, The119RequestOfEachFileAndEdition)
{
    // A code means nothing without its edition: "0J" is T32 in edition 1 but Err in edition 2, and
    // in edition 2 "0K" serves both T32 and EStk. Where the table has both, editions 3 and 4 take
    // the code of edition 0 (P09F, Err).
    const struct {
        TRefFile file;
        int edition;
        QByteArray code;
    } cases[] = {
        {TRefFile::TseT30, 0, "0A"},  {TRefFile::OtcT30, 2, "1A"}, {TRefFile::T32, 1, "0J"},
        {TRefFile::T32, 2, "0K"},     {TRefFile::EStk, 2, "0K"},   {TRefFile::Err, 0, "0N"},
        {TRefFile::Err, 2, "0J"},     {TRefFile::P09F, 0, "1U"},   {TRefFile::P09F, 1, "1S"},
        {TRefFile::P09F, 2, "0W"},    {TRefFile::P09O, 2, "0X"},   {TRefFile::RAHSTB, 2, "0X"},
        {TRefFile::P08F, 1, "1N"},    {TRefFile::P08O, 2, "0V"},   {TRefFile::P09F, 3, "1U"},
        {TRefFile::P08O, 4, "1R"},    {TRefFile::Err, 4, "0N"},    {TRefFile::T32, 3, "0J"},
        {TRefFile::RAHRPC, 0, "0Z"},  {TRefFile::TseT40, 0, "0B"}, {TRefFile::T45, 0, "0I"},
        {TRefFile::SADNPER, 0, "0M"},
    };
    for (const auto& c : cases) {
        // The trace packs both keys into one number; its last digit is the edition, the digits
        // before it the file.
        SCOPED_TRACE(int(c.file) * 10 + c.edition);
        Product_NO = c.edition;
        settings.PROXY = false;
        NewForm();
        // "11900000000002" reads as function 119, return code 000000 and body length 00002, the
        // body being the two-character code. Without the proxy the branch place holds 000 and the
        // 35 bytes after it are blank.
        EXPECT_EQ(refs->Req119(c.file),
                  "\x02QK99999999000" + QByteArray(35, ' ') + "11900000000002" + c.code + "\x03\n");
        settings.PROXY = true;
        NewForm();
        // The five-character account takes the first of those 35 bytes and leaves 30 blanks, so
        // the function keeps its offset with or without the proxy.
        EXPECT_EQ(refs->Req119(c.file),
                  "\x02QK999999999A9PXACC" + QByteArray(30, ' ') + "11900000000002" + c.code + "\x03\n");
    }
}

TEST_F(RefFiles, TheQueries005And006)
{
    // A stock that is never put into the market: Req005 gets it by pointer, and only its id shows
    // in the request.
    TStk stk(smTse, QStringLiteral("2330"), QStringLiteral("N"), Currency(), Currency(), Currency(), QString(),
             QString(), false, '0', Currency(), Currency(), QString(), QString(), mdN);
    const QByteArray head = "\x02QK999999999A9PXACC" + QByteArray(30, ' ');
    // Both bodies are seven bytes: a six-wide id field and one closing digit. No stock gives six
    // blanks and "2"; stock 2330 gives "2330", two blanks and "3".
    EXPECT_EQ(refs->Req005(nullptr), head + "00500000000007      2\x03\n");
    EXPECT_EQ(refs->Req005(&stk), head + "005000000000072330  3\x03\n");
    EXPECT_EQ(refs->Req006(), head + "00600000000002 1\x03\n");
    settings.PROXY = false;
    NewForm();
    comu->Identity.BranchID = QStringLiteral("8B8");
    EXPECT_EQ(refs->Req006(), "\x02QK999999998B8" + QByteArray(35, ' ') + "00600000000002 1\x03\n");
}

TEST_F(RefFiles, TheRouterBuildsBy119FileAndTheSessionGoesOn)
{
    // GWProXY(10119) picks the file by FTX0, and for 30 by the market in FTX0Mkt as well, which
    // here gives the OTC code 1A.
    comu->FTX0 = 30;
    comu->FTX0Mkt = smOtc;
    comu->GWProXY(10119);
    comu->FTX0 = 380;
    comu->GWProXY(10119);
    comu->FTX0 = 12345;
    comu->GWProXY(10119);
    ASSERT_EQ(TComuTestView(comu).SendQueue().size(), 3);
    EXPECT_TRUE(TComuTestView(comu).SendQueue()[0].endsWith("1A\x03\n"));
    EXPECT_TRUE(TComuTestView(comu).SendQueue()[1].endsWith("1R\x03\n"));
    // An FTX0 that names no file still queues an entry, but an empty one. That is why the queue
    // holds three.
    EXPECT_TRUE(TComuTestView(comu).SendQueue()[2].isEmpty());
    // What the files do not build, the session still does.
    comu->GWProXY(10000);
    // Offset 49 is one STX plus the 48 bytes that stand before the function field.
    EXPECT_EQ(TComuTestView(comu).SendQueue().last().mid(49, 3), "000");
}

// Registering puts this object in front of the earlier providers, which it keeps. A step it does
// not serve is passed to them, and its destruction puts them back, so objects stacked this way
// have to go in reverse order.
TEST_F(RefFiles, WhatItDoesNotServeGoesOnToWhatItTookOver)
{
    EXPECT_EQ(GatewayServices().FileSteps.Get(), refs.get());
    EXPECT_EQ(GatewayServices().Session.Get(), refs.get());
    WaitingList();
    // The step runner of the kit only records what reaches it, so one entry in runs shows that the
    // step was handed on, and handed on once.
    refs->RunFileStep(TFileStep::GetZip01, {});
    ASSERT_EQ(files.runs.size(), 1);
    EXPECT_TRUE(files.runs[0] == TFileStep::GetZip01);
    EXPECT_TRUE(refs->HasFileStep(TFileStep::UnzipWZIP));
    refs.reset();
    EXPECT_EQ(GatewayServices().FileSteps.Get(), &files);
    EXPECT_EQ(GatewayServices().Session.Get(), gws.get());
}

// ---- Where the loaders look ------------------------------------------------------------

TEST_F(RefFiles, TheLocalFileOfEachLoader)
{
    const QString tmp = settings.TmpDir;
    const QString now = QStringLiteral("20261214"), mkt = QStringLiteral("20261214");
    // Creates an empty dated copy of the TSE file alone. The temporary QFile closes at the end of
    // the statement; only the existence of the file matters, because with archive and demo both on
    // the demo name is chosen when the dated copy is there.
    QFile(tmp + QStringLiteral("T30T.") + now).open(QIODevice::WriteOnly);
    // An empty expected name means there is no local file to read and the loader turns to the
    // gateway. Both dates are the same day in this test, so "now" and "mkt" only record which one
    // applies; the next test pulls them apart.
    const struct {
        TRefFile file;
        bool zip, demo;
        QString expected;
    } cases[] = {
        {TRefFile::TseT30, true, false, tmp + "T30T." + now},
        {TRefFile::TseT30, true, true, tmp + "T30T.tmp"},    // the dated copy is there
        {TRefFile::OtcT30, true, true, tmp + "T30O." + now}, // it is not: no demo file
        // Without the archive the copy in Tmp/ is gone: the gateway is asked.
        {TRefFile::TseT30, false, false, QString()},
        {TRefFile::TseT40, false, false, QString()},
        {TRefFile::P09F, false, false, QString()},
        {TRefFile::P08O, false, false, QString()},
        {TRefFile::SASTCT, false, false, QString()},
        {TRefFile::TseT30, false, true, tmp + "T30T.tmp"},
        {TRefFile::P09F, true, true, tmp + "P09F." + now},
        {TRefFile::P09F, false, true, tmp + "P09F.tmp"},
        {TRefFile::P08F, true, false, tmp + "P08F." + mkt},
        {TRefFile::RAHSTB, true, false, tmp + "RAHSTB." + mkt},
        {TRefFile::RAHSTB, false, false, tmp + "RAHSTB." + now},
        {TRefFile::MHSTB, false, true, tmp + "MHSTB.tmp"},
        {TRefFile::MHSTB, true, true, tmp + "MHSTB." + mkt},
        {TRefFile::Err, false, false, tmp + "ERRCODE." + now},
        {TRefFile::EStk, true, true, tmp + "EStk.tmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((QString::number(int(c.file)) + (c.zip ? " zip" : "") + (c.demo ? " demo" : "")).toStdString());
        // Both switches are set before NewForm, so that the object under test is made with them
        // already in place.
        settings.LoadZip = c.zip;
        IsDemo = c.demo;
        NewForm();
        EXPECT_EQ(refs->LocalFileName(c.file), c.expected);
    }
}

TEST_F(RefFiles, TheForeignFilesAreDatedByTheMarketDayWithTheArchive)
{
    // Before the reset time the market day is still the previous one.
    MktDateTime = EncodeDate(2026, 12, 13) + EncodeTime(22, 0, 0, 0);
    // The market day is now the 13th while the clock stays on the 14th. P08F follows the market
    // day together with the foreign files, whereas P09F keeps the day of the clock.
    settings.LoadZip = true;
    NewForm();
    EXPECT_TRUE(refs->LocalFileName(TRefFile::RAHRPC).endsWith(QStringLiteral("RAHRPC.20261213")));
    EXPECT_TRUE(refs->LocalFileName(TRefFile::P08F).endsWith(QStringLiteral("P08F.20261213")));
    EXPECT_TRUE(refs->LocalFileName(TRefFile::P09F).endsWith(QStringLiteral("P09F.20261214")));
}

// ---- T30 ---------------------------------------------------------------------------------

TEST_F(RefFiles, T30LinesByBytePosition)
{
    // ApplyT30Line has three outcomes: true for a stock filed, false for a line too short to use,
    // an exception for a malformed field. The limit depends on the market: 63 bytes pass for TSE
    // and 62 do not, while for OTC even 64 are too few.
    const QByteArrayList tse = Fixture("T30T.txt");
    EXPECT_TRUE(TRefFiles::ApplyT30Line(tse[0], smTse));
    EXPECT_TRUE(TRefFiles::ApplyT30Line(tse[1], smTse));
    EXPECT_TRUE(TRefFiles::ApplyT30Line(tse[2], smTse));             // 63 bytes
    EXPECT_THROW(TRefFiles::ApplyT30Line(tse[3], smTse), EQelError); // a blank inside a price
    EXPECT_FALSE(TRefFiles::ApplyT30Line(tse[4], smTse));            // 62 bytes
    EXPECT_FALSE(TRefFiles::ApplyT30Line(tse[4], smOtc));
    EXPECT_FALSE(TRefFiles::ApplyT30Line(tse[2], smOtc)); // 63 bytes: too short for OTC
    const QByteArrayList otc = Fixture("T30O.txt");
    EXPECT_TRUE(TRefFiles::ApplyT30Line(otc[0], smOtc));
    EXPECT_FALSE(TRefFiles::ApplyT30Line(otc[1], smOtc)); // 64 bytes

    TStk* tsmc = Stk("2330");
    ASSERT_TRUE(tsmc);
    EXPECT_EQ(tsmc->CeilPrice(), Currency::fromDouble(11.5));
    EXPECT_EQ(tsmc->RefPrice(), Currency::fromDouble(10.5));
    EXPECT_EQ(tsmc->FloorPrice(), Currency::fromDouble(9.5));
    EXPECT_EQ(tsmc->RawName(), QStringLiteral("台積電"));
    EXPECT_EQ(tsmc->MarkDayTrade, mdY);
    EXPECT_TRUE(tsmc->MarkM);
    EXPECT_EQ(tsmc->MarkP, QStringLiteral("Y"));
    EXPECT_EQ(tsmc->IndustryId, QStringLiteral("24"));
    EXPECT_EQ(tsmc->MktType, smTse);
    // Trimmed beyond 70 bytes: a 16-byte name and the mark 10 bytes on.
    TStk* etf = Stk("00632R");
    ASSERT_TRUE(etf);
    EXPECT_EQ(etf->RawName(), QStringLiteral("ABCDEFGHIJKLMNOP"));
    EXPECT_EQ(etf->MarkDayTrade, mdX);
    ASSERT_TRUE(Stk("2317"));
    EXPECT_EQ(Stk("2317")->MarkDayTrade, mdN);
    // Neither the short lines nor the one that raised left a stock behind.
    EXPECT_FALSE(Stk("1101"));
    EXPECT_FALSE(Stk("9999"));
    // The OTC mark stands one byte further on.
    ASSERT_TRUE(Stk("6488"));
    EXPECT_EQ(Stk("6488")->MarkDayTrade, mdY);
    EXPECT_EQ(Stk("6488")->MktType, smOtc);
    EXPECT_EQ(Stk("6488")->CeilPrice(), Currency::fromDouble(5.5));

    // A second file updates the stock it found.
    QByteArray newer = tse[0];
    // Bytes 12 to 17 hold the reference price with two implied decimals, so "001100" is 11.00.
    newer.replace(12, 6, "001100");
    TRefFiles::ApplyT30Line(newer, smTse);
    // The pointer has to stay the same, because futures keep a pointer to their stock (cd->Stk
    // further down). Replacing the object on a reload would leave them with the old one.
    EXPECT_EQ(Stk("2330"), tsmc);
    EXPECT_EQ(tsmc->RefPrice(), Currency(11));
}

TEST_F(RefFiles, T30ReplyOfTheHostDayLoadsAndMovesOn)
{
    // With a permissive umask the modes 0700 and 0600 checked below can only come from the code
    // that creates the folder and the file.
    PermissiveUmask umask;
    WaitingList();
    sink.clear();
    // In a reply a malformed line is skipped and the rest loads. The same line in an archive file
    // ends the local load instead, as the archive test below shows.
    refs->ProcReply(TGwProc::ProcGetTseT30, Reply("119", FileBody("20261214", Fixture("T30T.txt"), false)));
    EXPECT_TRUE(MovedOn());
    ASSERT_TRUE(Stk("2330"));
    EXPECT_TRUE(Stk("00632R"));
    EXPECT_FALSE(Stk("1101")); // skipped, the rest loaded
    EXPECT_EQ(sshell.okMarks, 1);
    QByteArrayList copy;
    ASSERT_TRUE(ReadRefLines(settings.TmpDir + QStringLiteral("TseT30.tmp"), copy));
    // The copy holds all lines of the reply, also those that were not filed. Its name TseT30.tmp
    // differs from the demo file T30T.tmp, so the two do not meet.
    EXPECT_EQ(copy, Fixture("T30T.txt"));
    // The copy holds no account, but "Tmp/" is the user's alone whatever it holds.
    EXPECT_EQ(ModeOf(settings.TmpDir), 0700);
    EXPECT_EQ(ModeOf(settings.TmpDir + QStringLiteral("TseT30.tmp")), 0600);
    // The T30 parser logs nothing of the lines.
    EXPECT_FALSE(LogHas(QStringLiteral("ABCDEFGHIJKLMNOP")));
}

// The folder has to be made again when a copy is written, not just once per run, and again with
// access for the user alone.
TEST_F(RefFiles, AReplyCopyIsWrittenAgainAfterItsFolderWasRemoved)
{
    WaitingList();
    refs->ProcReply(TGwProc::ProcGetTseT30, Reply("119", FileBody("20261214", Fixture("T30T.txt"), false)));
    ASSERT_TRUE(QFileInfo::exists(settings.TmpDir + QStringLiteral("TseT30.tmp")));
    ASSERT_TRUE(QDir(settings.TmpDir).removeRecursively());
    // The first reply moved the list on, so a new waiting list is needed before MovedOn can judge
    // the second one.
    WaitingList();
    refs->ProcReply(TGwProc::ProcGetTseT30, Reply("119", FileBody("20261214", Fixture("T30T.txt"), false)));
    EXPECT_TRUE(MovedOn());
    QByteArrayList copy;
    ASSERT_TRUE(ReadRefLines(settings.TmpDir + QStringLiteral("TseT30.tmp"), copy));
    EXPECT_EQ(copy, Fixture("T30T.txt"));
    EXPECT_EQ(ModeOf(settings.TmpDir), 0700);
}

// The copy keeps the body's lines as the reply cut them, each ended by CR LF.
TEST_F(RefFiles, TheReplyCopyHoldsEachLineOfTheBody)
{
    // Lines are cut at LF, and one CR before the cut goes with it. "a\n" yields "a" and an empty
    // line, hence two line ends in the copy; "a\r\r\nb\n" loses a single CR and keeps the other.
    // An empty body writes no line at all.
    const struct Row {
        QByteArray lines; // after the date line, before the character the parser drops
        QByteArray copy;
    } rows[] = {
        {"", ""},
        {"a", "a\r\n"},
        {"a\n", "a\r\n\r\n"},
        {"a\r\nb", "a\r\nb\r\n"},
        {"\n\n", "\r\n\r\n\r\n"},
        {"a\r", "a\r\n"},
        {"a\r\r\nb\n", "a\r\r\nb\r\n\r\n"},
    };
    for (const Row& r : rows) {
        // The "X" is the character the parser drops, so the row itself arrives complete. The date
        // line before it does not reach the copy.
        refs->ProcReply(TGwProc::ProcGet119T32, Reply("119", "202612141000\n" + r.lines + "X"));
        QFile copy(settings.TmpDir + QStringLiteral("T32.tmp"));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << r.lines.constData();
        // The row is shown in hex when this fails, since CR and LF could not be told apart in
        // plain output.
        EXPECT_EQ(copy.readAll(), r.copy) << r.lines.toHex().constData();
    }
}

// "1e300" is a valid double but lies far beyond what Currency can hold, so the conversion of the
// strike must not let the range error out. The line is built field by field to keep the fixed
// columns visible.
TEST_F(RefFiles, ARAHRPCStrikePastTheMoneyRangeIsNoStrike)
{
    const QString line = QStringLiteral("00000000") + u'2' + QStringLiteral("CMENQ    ") + QStringLiteral("202603")
                         + QStringLiteral("1e300      ") + u'C' + QStringLiteral("00000012345");
    EXPECT_NO_THROW(TRefFiles::ApplyRAHRPCLine(line, true));
}

TEST_F(RefFiles, T30ReplyOfAnotherDayWarnsOnceAndLoads)
{
    WaitingList();
    // A T30 file of another day is still used: the date gives one warning in the status line, not
    // a login error, and the step goes on as usual.
    refs->ProcReply(TGwProc::ProcGetOtcT30, Reply("119", "20261213100\n" + Fixture("T30O.txt").join('\n') + "\n"));
    EXPECT_TRUE(MovedOn());
    EXPECT_TRUE(sshell.loginErrs.isEmpty());
    EXPECT_EQ(shell.statusErrs, QStringList{QStringLiteral("OTC T30 股票檔案日期(2026/12/13)錯誤!!!")});
    EXPECT_TRUE(Stk("6488"));
}

// A return code other than 000000 turns the body into the reason. It arrives in the ANSI code page
// and is appended to the message; the run stops in srErr and no step is marked as done.
TEST_F(RefFiles, T30RefusalEndsTheRunWithItsText)
{
    WaitingList();
    refs->ProcReply(TGwProc::ProcGetTseT30, Reply("119", ToAnsi(QStringLiteral("無資料")), "000099"));
    EXPECT_EQ(State(), srErr);
    EXPECT_EQ(sshell.loginErrs, QStringList{QStringLiteral("TSE T30 股票檔下載失敗!! 原因: 無資料")});
    EXPECT_EQ(sshell.okMarks, 0);
}

// GetLocal answers srMNext when the local file settled the step and srSNext when the next
// sub-step, the gateway request, has to follow.
TEST_F(RefFiles, T30ArchiveOfTooFewLinesGoesToTheGateway)
{
    settings.LoadZip = true;
    NewForm();
    QByteArrayList lines = Fixture("T30T.txt").mid(0, 3);
    WriteTmp(QStringLiteral("T30T.20261214"), lines);
    WaitingList();
    sink.clear();
    EXPECT_EQ(refs->GetLocal(TRefFile::TseT30), srSNext);
    EXPECT_TRUE(LogHas(QStringLiteral("下載 TSE T30 股票檔失敗，嘗試從 APGW 取得...")));
    // The count is checked before the first line is applied, so a file cut short leaves the market
    // untouched.
    EXPECT_FALSE(Stk("2330"));

    // Enough lines: applied and finished; each line logged.
    const QByteArray filler = Fixture("T30T.txt")[2];
    while (lines.size() < TRefFiles::kMinT30Lines) lines.append(filler);
    WriteTmp(QStringLiteral("T30T.20261214"), lines);
    EXPECT_EQ(refs->GetLocal(TRefFile::TseT30), srMNext);
    EXPECT_TRUE(Stk("2330"));
    EXPECT_EQ(sshell.progress.last(), QStringLiteral("下載 TSE T30 股票檔 ....."));
    // Only the load that succeeded is marked; the attempt before it added nothing.
    EXPECT_EQ(sshell.okMarks, 1);

    // A line that raises hands over; what came before it stays.
    lines.insert(2, Fixture("T30T.txt")[3]);
    // The first line gets a price of 12.00 and the malformed line stands at index 2. The price is
    // found afterwards, which shows that nothing is rolled back when the archive is given up and
    // that the gateway reply has to load over it.
    lines[0].replace(12, 6, "001200");
    WriteTmp(QStringLiteral("T30T.20261214"), lines);
    EXPECT_EQ(refs->GetLocal(TRefFile::TseT30), srSNext);
    EXPECT_EQ(Stk("2330")->RefPrice(), Currency(12));
}

TEST_F(RefFiles, WithoutTheArchiveTheLoaderAsksTheGateway)
{
    settings.LoadZip = false;
    NewForm();
    // The archive copy of another run lies there: it is not read.
    QByteArrayList lines = Fixture("T30T.txt").mid(0, 1);
    while (lines.size() < TRefFiles::kMinT30Lines) lines.append(lines[0]);
    // The file is long enough and dated today, so LoadZip being off is the only reason it goes
    // unread. It is also left in place, as the last check shows.
    WriteTmp(QStringLiteral("T30T.20261214"), lines);
    WriteTmp(QStringLiteral("P09F.20261214"), Fixture("P09F.txt"));
    WaitingList();
    EXPECT_EQ(refs->GetLocal(TRefFile::TseT30), srSNext);
    EXPECT_EQ(refs->GetLocal(TRefFile::P09F), srSNext);
    EXPECT_FALSE(Stk("2330"));
    EXPECT_EQ(RefFileLists()->P09Count(), 0);
    EXPECT_TRUE(QFile::exists(settings.TmpDir + QStringLiteral("T30T.20261214")));
}

// ---- The other stock files ----------------------------------------------------------------

TEST_F(RefFiles, AFileIsNeverLoggedWhole)
{
    // Some 2 MB of lines, from the gateway and from the archive.
    const QByteArrayList usable = Fixture("SASTCT.txt");
    QByteArrayList many;
    // The usable lines are repeated in turn until there are 40000 and padded with 20 blanks, which
    // makes the file big enough to tell a cut log entry from a whole one.
    for (int i = 0; many.size() < 40000; ++i) many << usable[i % usable.size()] + QByteArray(20, ' ');
    const qsizetype fileBytes = many.join("\r\n").size();
    settings.LoadZip = true;
    NewForm();
    ApplyT30();
    struct Case {
        const char* name;
        std::function<void()> load;
    };
    const Case cases[] = {
        {"a SADNPER reply",
         [&] {
             WaitingList();
             refs->ProcReply(TGwProc::ProcGetSADNPER, Reply("119", "20261214" + many.join('\n')));
         }},
        {"a SASTCT archive",
         [&] {
             WaitingList();
             WriteTmp(QStringLiteral("SASTCT.20261214"), many);
             refs->GetLocal(TRefFile::SASTCT);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that the sums below count only what that load wrote.
        sink.clear();
        c.load();
        qsizetype longest = 0, total = 0;
        for (const QString& l : sink.lines()) {
            longest = std::max(longest, l.size());
            total += l.size();
        }
        // The shown part with its line ends escaped, and its label.
        EXPECT_LE(longest, 2 * kLogFrameBytes);
        EXPECT_LT(total, fileBytes / 10);
        // The first two checks would also pass if nothing were logged. The length label proves
        // that the content was logged, and cut.
        EXPECT_TRUE(LogHas(QStringLiteral("...||len:")));
    }
}

// T40 only sets flags on stocks that T30 filed; an unknown id gives false and creates nothing.
// These lines are decoded first, so the 62 counts characters where T30 counts bytes.
TEST_F(RefFiles, T40FlagsOfTheStocksThatExist)
{
    ApplyT30();
    const QByteArrayList lines = Fixture("T40.txt");
    EXPECT_TRUE(TRefFiles::ApplyT40Line(FromAnsi(lines[0])));
    EXPECT_TRUE(TRefFiles::ApplyT40Line(FromAnsi(lines[1])));
    EXPECT_FALSE(TRefFiles::ApplyT40Line(FromAnsi(lines[2]))); // no such stock
    EXPECT_FALSE(TRefFiles::ApplyT40Line(FromAnsi(lines[3]))); // 62 characters
    TStk* a = Stk("2330");
    EXPECT_TRUE(a->deratio && a->CrD && a->DbD && a->CanCrDb);
    EXPECT_FALSE(a->CrStop || a->DbStop);
    TStk* b = Stk("6488");
    EXPECT_TRUE(b->CrStop && b->DbStop && b->CanCrDb);
    EXPECT_FALSE(b->CrD || b->DbD || b->deratio);
}

TEST_F(RefFiles, T40ReplyOfAnotherDayOnlyWarns)
{
    WaitingList();
    refs->ProcReply(TGwProc::ProcGetTseT40, Reply("119", FileBody("20261201", Fixture("T40.txt"))));
    // Unlike T30, a T40 file of another day does not move the list: the warning is given and the
    // step keeps waiting.
    EXPECT_EQ(State(), srWait);
    EXPECT_EQ(shell.statusErrs, QStringList{QStringLiteral("TSE T40 股票檔案日期(2026/12/01)錯誤!!!")});
    EXPECT_TRUE(sshell.loginErrs.isEmpty());
}

TEST_F(RefFiles, SASTCTQuotasAndLastCoverDate)
{
    ApplyT30();
    // A marker value. The second line carries no cover date, and finding the marker afterwards
    // proves that the field was left alone and not cleared.
    Stk("6488")->LastBackDay = QStringLiteral("earlier");
    const QByteArrayList lines = Fixture("SASTCT.txt");
    EXPECT_TRUE(TRefFiles::ApplySASTCTLine(FromAnsi(lines[0])));
    EXPECT_TRUE(TRefFiles::ApplySASTCTLine(FromAnsi(lines[1])));
    EXPECT_FALSE(TRefFiles::ApplySASTCTLine(FromAnsi(lines[2])));
    TStk* a = Stk("2330");
    EXPECT_EQ(a->LastBackDay, QStringLiteral("【3/15回補】 "));
    EXPECT_TRUE(a->CrStop);
    EXPECT_FALSE(a->DbStop);
    EXPECT_EQ(a->CrQty, 1000);
    EXPECT_EQ(a->DbQty, 500);
    EXPECT_EQ(a->CrRatio, 60);
    EXPECT_EQ(a->DbRatio, 90);
    EXPECT_TRUE(a->CanCrDb);
    TStk* b = Stk("6488");
    EXPECT_EQ(b->LastBackDay, QStringLiteral("earlier"));
    EXPECT_TRUE(b->DbStop);
    EXPECT_EQ(b->DbQty, 20);
}

// Each line kind has a quiet form that returns a TLineResult and a form that raises. They have to
// agree on any line: true is Used, false is Unused, an exception is Bad.
TEST_F(RefFiles, TheQuietFormsReadEveryLineAsTheRaisingOnes)
{
    ApplyT30();
    using R = TRefFiles::TLineResult;
    // What the raising form made of the line: Bad where it raised.
    auto raised = [](auto apply) {
        try {
            return apply() ? R::Used : R::Unused;
        } catch (const EQelError&) {
            return R::Bad;
        }
    };
    const QByteArrayList tse = Fixture("T30T.txt"), otc = Fixture("T30O.txt");
    const QByteArrayList sastct = Fixture("SASTCT.txt"), t32 = Fixture("T32.txt");
    QByteArray badQuota = sastct[1];
    // Bytes 12 to 19 are the credit quota, and a letter inside makes it no number. For the ratio
    // at byte 32 a blank between the digits is enough.
    badQuota.replace(12, 8, "0000x000");
    QByteArray badRatio = sastct[0];
    badRatio.replace(32, 4, " 9 0");
    const struct {
        const char* what;
        QByteArray line;
        TStkMktType mkt; // T30 only
        int file;        // 0 T30, 1 SASTCT, 2 T32
        R expected;
    } cases[] = {
        {"T30 TSE", tse[0], smTse, 0, R::Used},         {"T30 63 bytes", tse[2], smTse, 0, R::Used},
        {"T30 blank in a price", tse[3], smTse, 0, R::Bad}, {"T30 62 bytes", tse[4], smTse, 0, R::Unused},
        {"T30 short for OTC", tse[2], smOtc, 0, R::Unused}, {"T30 OTC", otc[0], smOtc, 0, R::Used},
        {"SASTCT", sastct[0], smTse, 1, R::Used},       {"SASTCT no stock", sastct[2], smTse, 1, R::Unused},
        {"SASTCT bad quota", badQuota, smTse, 1, R::Bad}, {"SASTCT bad ratio", badRatio, smTse, 1, R::Bad},
        {"T32", t32[0], smTse, 2, R::Used},             {"T32 bad unit", t32[2], smTse, 2, R::Bad},
        {"T32 short", t32[3], smTse, 2, R::Unused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString text = FromAnsi(c.line);
        R quiet = R::Unused, loud = R::Unused;
        switch (c.file) {
        case 0:
            // Both forms run on the same line, the quiet one first, so the raising one meets a
            // stock that is already filed. The outcome must not depend on that.
            quiet = TRefFiles::TryT30Line(c.line, c.mkt);
            loud = raised([&] { return TRefFiles::ApplyT30Line(c.line, c.mkt); });
            break;
        case 1:
            quiet = TRefFiles::TrySASTCTLine(text);
            loud = raised([&] { return TRefFiles::ApplySASTCTLine(text); });
            break;
        default:
            quiet = TRefFiles::TryT32Line(text);
            loud = raised([&] { return TRefFiles::ApplyT32Line(text); });
            break;
        }
        EXPECT_EQ(quiet, c.expected);
        EXPECT_EQ(loud, c.expected);
    }
    // A quota that is no number leaves the fields before it filed.
    TStk* b = Stk("6488");
    // -1 is a value the file would not give here. The first quota is valid (7) and the second is
    // not, so CrQty must change while DbQty keeps the marker: fields are filed in order up to the
    // bad one.
    b->DbQty = -1;
    QByteArray partial = sastct[1];
    partial.replace(12, 8, "00000007");
    partial.replace(20, 8, "0000x000");
    EXPECT_EQ(TRefFiles::TrySASTCTLine(FromAnsi(partial)), R::Bad);
    EXPECT_EQ(b->CrQty, 7);
    EXPECT_EQ(b->DbQty, -1);
}

TEST_F(RefFiles, SASTCTArchiveFinishesOnlyWithUsableLines)
{
    settings.LoadZip = true;
    NewForm();
    ApplyT30();
    const QByteArrayList lines = Fixture("SASTCT.txt");
    WaitingList();
    // Nothing usable: the gateway is asked.
    WriteTmp(QStringLiteral("SASTCT.20261214"), {lines[2]});
    EXPECT_EQ(refs->GetLocal(TRefFile::SASTCT), srSNext);
    // A line that raises ends the file the same way.
    QByteArray bad = lines[1];
    bad.replace(12, 8, "0000x000");
    // The good line in front does not save the file: one malformed line hands the step to the
    // gateway.
    WriteTmp(QStringLiteral("SASTCT.20261214"), {lines[0], bad});
    EXPECT_EQ(refs->GetLocal(TRefFile::SASTCT), srSNext);
    EXPECT_TRUE(LogHas(QStringLiteral("下載 SASTCT 股票檔失敗，嘗試從 APGW 取得...")));
    // The full fixture still holds the line with the unknown stock. Such a line does no harm as
    // long as others are usable.
    WriteTmp(QStringLiteral("SASTCT.20261214"), lines);
    EXPECT_EQ(refs->GetLocal(TRefFile::SASTCT), srMNext);
    EXPECT_EQ(Stk("6488")->DbQty, 20);
}

TEST_F(RefFiles, The005ReplyForEveryStockAndForOne)
{
    ApplyT30();
    // Outside a login run the list is not wanted.
    refs->ProcReply(TGwProc::ProcGetSASTCT, Reply("005", "0000" + Fixture("SASTCT.txt").join('\n')));
    EXPECT_EQ(Stk("2330")->CrQty, 0);
    // The list is accepted once the status display shows and a login list waits. The same reply
    // was ignored just before, when neither was set up.
    shell.statusShowing = true;
    WaitingList();
    refs->ProcReply(TGwProc::ProcGetSASTCT, Reply("005", "0000" + Fixture("SASTCT.txt").join('\n')));
    EXPECT_EQ(Stk("2330")->CrQty, 1000);
    EXPECT_EQ(State(), srWait); // the 005 reply moves no step
    refs->ProcReply(TGwProc::ProcGetSASTCT, Reply("005", "0000" + Fixture("SASTCT.txt")[2]));
    EXPECT_EQ(shell.statusErrs, QStringList{QStringLiteral("SASTCT 下載失敗!!")});

    // One stock: its quota box, values at their body positions.
    QByteArray body(120, '0');
    // Positions are counted from 1 as in a record layout, hence pos - 1. Each value is eight
    // digits wide, and the last one at 113 ends exactly at byte 120.
    auto put = [&](int pos, int v) { body.replace(pos - 1, 8, QByteArray::number(v).rightJustified(8, '0')); };
    put(80, 100);
    put(88, 30);
    put(96, 7);
    put(105, 250);
    put(113, 45);
    // ComuStk decides how a 005 reply is read: with a stock set it is the answer for that stock,
    // with null it is the whole list.
    comu->ComuStk = Stk("2330");
    refs->ProcReply(TGwProc::ProcGetSASTCT, Reply("005", body));
    ASSERT_EQ(shell.messages.size(), 1);
    // The balances are differences: 250 - 100 = 150 for credit and 45 - 30 = 15 for debit. The
    // day-trade quota 7 is shown as it came.
    EXPECT_EQ(shell.messages[0],
              Stk("2330")->Id6 + QStringLiteral(" ") + Stk("2330")->Name()
                  + QStringLiteral("\r\n  融資餘額（張） : 150\r\n  融券餘額（張） : 15\r\n  現沖配額（張） : 7"));
    EXPECT_EQ(comu->ComuStk, nullptr);
    comu->ComuStk = Stk("2330");
    refs->ProcReply(TGwProc::ProcGetSASTCT, Reply("005", "x", "000001"));
    EXPECT_TRUE(sink.errors().contains(QStringLiteral(" 資券查詢失敗 ")));
    // Cleared after a refusal as well as after an answer. If it stayed set, the next list reply
    // would be taken for an answer about this one stock.
    EXPECT_EQ(comu->ComuStk, nullptr);
}

TEST_F(RefFiles, SADNPERT32AndT45)
{
    ApplyT30();
    const QByteArrayList sad = Fixture("SADNPER.txt");
    EXPECT_TRUE(TRefFiles::ApplySADNPERLine(FromAnsi(sad[0])));
    EXPECT_TRUE(TRefFiles::ApplySADNPERLine(FromAnsi(sad[1])));
    EXPECT_FALSE(TRefFiles::ApplySADNPERLine(FromAnsi(sad[2])));
    EXPECT_FALSE(TRefFiles::ApplySADNPERLine(FromAnsi(sad[3])));
    EXPECT_TRUE(Stk("2330")->dnper && Stk("2330")->incr && !Stk("2330")->indb);
    EXPECT_TRUE(!Stk("6488")->dnper && !Stk("6488")->incr && Stk("6488")->indb);

    const QByteArrayList t32 = Fixture("T32.txt");
    EXPECT_TRUE(TRefFiles::ApplyT32Line(FromAnsi(t32[0])));
    EXPECT_TRUE(TRefFiles::ApplyT32Line(FromAnsi(t32[1])));
    EXPECT_THROW(TRefFiles::ApplyT32Line(FromAnsi(t32[2])), EQelError);
    EXPECT_FALSE(TRefFiles::ApplyT32Line(FromAnsi(t32[3])));
    // T32 can create a stock, unlike T40 and SADNPER: 9103 was not in the T30 files. For 2330,
    // which was, it only fills in the currency. The lines with a bad unit or too few characters
    // leave no 9104.
    TStk* made = Stk("9103");
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->ForeignStock);
    EXPECT_EQ(made->ExUnit(), 100);
    EXPECT_EQ(made->ExMoneyNo, QStringLiteral("USD"));
    EXPECT_EQ(Stk("2330")->ExMoneyNo, QStringLiteral("JPY"));
    EXPECT_FALSE(Stk("9104"));

    // The exclusion list comes from rs, so the object is rebuilt after the change. ApplyT45Line is
    // called on the object for that reason, where the other calls in this test are static.
    rs.extt45 = QStringLiteral(" 00632R ");
    MakeRefs();
    sink.clear();
    for (const QByteArray& l : Fixture("T45.txt")) refs->ApplyT45Line(FromAnsi(l));
    EXPECT_TRUE(Stk("2330")->isT45);
    EXPECT_FALSE(Stk("6488")->isT45);
    EXPECT_FALSE(Stk("00632R")->isT45); // the excluded one
    EXPECT_TRUE(LogHas(QStringLiteral("T45 not in Stk 7777")));
    EXPECT_TRUE(LogHas(QStringLiteral("T45 2330 Y")));
}

TEST_F(RefFiles, EmergingStocksAndTheirMarketMakers)
{
    ApplyT30();
    // With 9B00 as the broker's own code, IsMyEStk becomes true for a stock as soon as one of its
    // lines names that market maker.
    rs.EStkComp = QStringLiteral("9B00");
    MakeRefs();
    // A stock has one line per market maker. Repeated ids add to the same TStk, so 7001 ends up
    // with both 9A00 and 9B00 in Comps, and the chooser list keeps its entry for the whole market
    // in front.
    for (const QByteArray& l : Fixture("EStk.txt")) refs->ApplyEStkLine(FromAnsi(l));
    TRefFileLists* lists = RefFileLists();
    EXPECT_EQ(lists->EStkComps, (QStringList{QStringLiteral("空白:全市場"), QStringLiteral("9A00:元大證券"),
                                             QStringLiteral("9B00:凱基證券"), QStringLiteral("9C00:")}));
    TStk* a = lists->FindEStk(QStringLiteral("7001"));
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->IsEstk);
    EXPECT_TRUE(a->IsMyEStk);      // the second line is the broker's own
    EXPECT_EQ(a->ChkEQTY(), 1000); // an empty unit
    EXPECT_EQ(a->RefPrice(), Currency::fromDouble(25.6));
    EXPECT_EQ(a->EKind, QStringLiteral("F"));
    EXPECT_TRUE(a->Comps.contains(QStringLiteral("9A00")) && a->Comps.contains(QStringLiteral("9B00")));
    TStk* b = lists->FindEStk(QStringLiteral("7002"));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->EKind, QString()); // no comma after the last field
    EXPECT_EQ(b->ChkEQTY(), 2000);
    EXPECT_FALSE(b->IsMyEStk);
    // A stock that is already listed is not filed a second time as an emerging one.
    EXPECT_FALSE(lists->FindEStk(QStringLiteral("2330"))); // listed
    EXPECT_FALSE(lists->FindEStk(QStringLiteral("7003"))); // short
    // The session finds them for the order side.
    EXPECT_EQ(GwFindEStk(QStringLiteral("7002")), b);
}

TEST_F(RefFiles, EmergingStockWithAPriceOutOfRangeFilesNothing)
{
    ApplyT30();
    MakeRefs();
    TRefFileLists* lists = RefFileLists();
    // A snapshot for comparison. The price has to be converted before anything is filed, or the
    // unknown maker 9D00 would stay in the chooser list after the exception.
    const QStringList comps = lists->EStkComps;
    EXPECT_THROW(refs->ApplyEStkLine(QStringLiteral("7009,Name,9D00,Maker,1e300,1000,F,")), EConvertError);
    EXPECT_FALSE(lists->FindEStk(QStringLiteral("7009")));
    EXPECT_EQ(lists->EStkComps, comps);
}

TEST_F(RefFiles, AlarmsOnlySetFlagsAndAlwaysMoveOn)
{
    ApplyT30();
    // Alarms also reach emerging stocks, so these are loaded first; otherwise 7001 could not be
    // found below.
    for (const QByteArray& l : Fixture("EStk.txt")) refs->ApplyEStkLine(FromAnsi(l));
    WaitingList();
    refs->ProcReply(TGwProc::ProcGet006, Reply("006", "0000" + Fixture("006.txt").join('\n')));
    EXPECT_TRUE(MovedOn());
    EXPECT_TRUE(Stk("2330")->IsTseAlarm);
    EXPECT_FALSE(Stk("2330")->IsSelfAlarm || Stk("2330")->IsBLAlarm); // kind 5 does nothing
    EXPECT_TRUE(Stk("6488")->IsSelfAlarm);
    EXPECT_FALSE(Stk("6488")->IsTseAlarm);
    EXPECT_TRUE(RefFileLists()->FindEStk(QStringLiteral("7001"))->IsTseAlarm);
    EXPECT_TRUE(LogHas(QStringLiteral("Alarm 2330.1")));
    WaitingList();
    // A refused 006 is logged and the list still goes on, so the login does not depend on the
    // alarms. Compare the refused error texts below, where the step keeps waiting.
    refs->ProcReply(TGwProc::ProcGet006, Reply("006", "", "000123"));
    EXPECT_TRUE(MovedOn());
    EXPECT_TRUE(LogHas(QStringLiteral("006資買A資料查詢失敗: 000123")));
}

TEST_F(RefFiles, ErrorTextsFromTheReplyAndFromTheArchive)
{
    WaitingList();
    refs->ProcReply(TGwProc::ProcGet119Err, Reply("119", FileBody("20261214", Fixture("ERRCODE.txt"))));
    EXPECT_TRUE(MovedOn());
    EXPECT_EQ(Services().Gateway.Get()->ErrText(QStringLiteral("E48")), QStringLiteral("委託價格超過漲跌停"));
    EXPECT_TRUE(QFile::exists(settings.TmpDir + QStringLiteral("errcode.tmp")));

    // The archive replaces the list whole.
    WriteTmp(QStringLiteral("ERRCODE.20261214"), {ToAnsi(QStringLiteral("E10:另一個"))});
    WaitingList();
    EXPECT_EQ(refs->GetLocal(TRefFile::Err), srMNext);
    EXPECT_EQ(RefFileLists()->ErrText(QStringLiteral("E10")), QStringLiteral("另一個"));
    EXPECT_EQ(RefFileLists()->ErrText(QStringLiteral("E48")), QString());
    // A refusal is only logged; the step waits.
    WaitingList();
    refs->ProcReply(TGwProc::ProcGet119Err, Reply("119", "NO", "000001"));
    EXPECT_EQ(State(), srWait);
    EXPECT_TRUE(LogHas(QStringLiteral("ErrCode 資料檔下載失敗!! 原因: NO")));
}

// ---- Derivative files ------------------------------------------------------------------------

TEST_F(RefFiles, ProductRecordsThenSeriesGetNamesStocksAndSizes)
{
    ApplyT30();
    const QByteArrayList p09f = Fixture("P09F.txt"), p09o = Fixture("P09O.txt");
    // The product records go in before the series, because a series takes its name, its stock and
    // its contract size from them at the moment it is filed. The second argument marks the first
    // line of a file, the third tells options from futures.
    for (int i = 0; i < p09f.size(); ++i) TRefFiles::ApplyP09Line(p09f[i], i == 0, false, false);
    for (int i = 0; i < p09o.size(); ++i) TRefFiles::ApplyP09Line(p09o[i], i == 0, true, false);
    EXPECT_EQ(RefFileLists()->P09Count(), 4); // the repeated code and the short line left out
    EXPECT_EQ(RefFileLists()->FindP09(QStringLiteral("TXF"))->Name, QStringLiteral("臺股期貨"));

    const QByteArrayList p08f = Fixture("P08F.txt");
    sink.clear();
    for (int i = 0; i < 4; ++i) TRefFiles::ApplyP08FLine(p08f[i], i == 0, true);
    TFtr* tx = FtrList->FindFtr(QStringLiteral("FITX"), QStringLiteral("202612"));
    ASSERT_TRUE(tx);
    EXPECT_EQ(tx->RawName(), QStringLiteral("臺股期貨"));
    // Its last trading day is the business day: loaded.
    TFtr* cd = FtrList->FindFtr(NewId3ToId(QStringLiteral("CDF")).trimmed(), QStringLiteral("202612"));
    ASSERT_TRUE(cd);
    // The same object as in the market, not a copy, so later changes to the stock are seen through
    // the future.
    EXPECT_EQ(cd->Stk, Stk("2330"));
    EXPECT_EQ(cd->StkId(), QStringLiteral("2330"));
    ASSERT_TRUE(cd->Contract());
    EXPECT_EQ(cd->Contract()->ratio, RefFileLists()->FindP09(QStringLiteral("CDF"))->ContractSize);
    // A day earlier: left out with its line.
    EXPECT_FALSE(FtrList->FindFtr(QStringLiteral("FITX"), QStringLiteral("202611")));
    EXPECT_TRUE(LogHas(QStringLiteral("20261213<20261214")));
    // A code not among the records takes the record of its first two letters + "F".
    TFtr* weekly = FtrList->FindFtr(NewId3ToId(QStringLiteral("TX1")).trimmed(), QStringLiteral("202612"));
    ASSERT_TRUE(weekly);
    // TX1 has no record of its own, so TXF is used: its name with the third character of the code
    // appended.
    EXPECT_EQ(weekly->RawName(), QStringLiteral("臺股期貨1"));

    const QByteArrayList p08o = Fixture("P08O.txt");
    for (int i = 0; i < p08o.size(); ++i) TRefFiles::ApplyP08OLine(p08o[i], i == 0, true);
    EXPECT_EQ(OptList->Count(), 3);
    TOpt* call = OptList->FindOpt(QStringLiteral("TXO"), QStringLiteral("202612"), Currency(23000), cpCall);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->RawName(), QStringLiteral("臺指選擇權"));
    // Both kinds of derivative mark the stock once each.
    EXPECT_EQ(Stk("2330")->ftropt, QStringLiteral(" [股期] [個權]"));
    // Applied a second time, the lines must not append their marks again, so reloading a file
    // during the day leaves the text as it is.
    TRefFiles::ApplyP08FLine(p08f[1], false, true);
    TRefFiles::ApplyP08OLine(p08o[2], false, true);
    EXPECT_EQ(Stk("2330")->ftropt, QStringLiteral(" [股期] [個權]"));
}

TEST_F(RefFiles, AP08FCodeWithASlashIsAFutureFoundByItsMonth)
{
    // Two such lines of other months: each is filed, under its own month.
    QByteArray near = Fixture("P08F.txt")[0], far = near;
    // Only the three code bytes change, so the rest of the line stays valid. Bytes 14 and 15 are
    // the month; the second line becomes 202611 with the same last trading day and is therefore
    // not dropped as expired.
    near.replace(0, 3, "/\tF");
    far.replace(0, 3, "/\tF");
    far.replace(14, 2, "11");
    TRefFiles::ApplyP08FLine(near, true, true);
    TRefFiles::ApplyP08FLine(far, false, true);
    ASSERT_EQ(FtrList->Count(), 2);
    for (int i = 0; i < FtrList->Count(); ++i) {
        const TFtr* f = FtrList->GetFtr(i);
        // Looking up each future by its own id and month must give back that very object. Two
        // futures filed under one key would fail for one of them.
        EXPECT_EQ(FtrList->FindFtr(f->Id, f->YYYYMM), f) << f->IdYYYYMM.toStdString();
    }
}

TEST_F(RefFiles, TheLoaderLeavesTheFallbackRecordAlone)
{
    for (const QByteArray& l : Fixture("P09F.txt")) TRefFiles::ApplyP09Line(l, false, false, false);
    // The third argument is false here. TX1 is still filed, but without the name drawn from the
    // TXF record, which the test above gets with true.
    TRefFiles::ApplyP08FLine(Fixture("P08F.txt")[3], true, false);
    TFtr* weekly = FtrList->FindFtr(NewId3ToId(QStringLiteral("TX1")).trimmed(), QStringLiteral("202612"));
    ASSERT_TRUE(weekly);
    EXPECT_NE(weekly->RawName(), QStringLiteral("臺股期貨1"));
}

// Only the first line is held to the full length: too short there means the file is broken and
// raises, while a short line further on is passed over. For P08F 159 bytes are already too few.
TEST_F(RefFiles, AShortFirstLineRaisesFromTheLoader)
{
    settings.LoadZip = true;
    NewForm();
    WriteTmp(QStringLiteral("P09O.20261214"), {"SHORT", Fixture("P09O.txt")[0]});
    WaitingList();
    // Written out instead of EXPECT_THROW because the text of the error is checked too.
    try {
        refs->GetLocal(TRefFile::P09O);
        FAIL() << "no exception";
    } catch (const EQelError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("下載選擇權基本資料檔 P09O 錯誤"));
    }
    // The valid second line was not applied: the error stops the load at the first line.
    EXPECT_EQ(RefFileLists()->P09Count(), 0);
    QByteArray shortP08 = Fixture("P08F.txt")[0].left(159);
    EXPECT_THROW(TRefFiles::ApplyP08FLine(shortP08, true, false), EQelError);
    EXPECT_NO_THROW(TRefFiles::ApplyP08FLine(shortP08, false, false));
}

TEST_F(RefFiles, P09ReplyIsKeptInTmpUnderANameOfItsOwn)
{
    const QString work = QDir::currentPath();
    // The working directory is moved into the test folder so that a copy written under a bare
    // relative name would be found there by the check further down.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    // Stands in for a demo file already present. The reply must write its copy under another name
    // and leave this one unchanged.
    WriteTmp(QStringLiteral("P09F.tmp"), {"DEMO FILE"});
    WaitingList();
    sink.clear();
    refs->ProcReply(TGwProc::ProcGetP09FT, Reply("119", FileBody("20261214", Fixture("P09F.txt"))));
    // Put back before the first assertion after the call, since a failing ASSERT would leave the
    // test and the process would stay in the test folder.
    QDir::setCurrent(work);
    EXPECT_TRUE(MovedOn());
    EXPECT_EQ(RefFileLists()->P09Count(), 2);
    EXPECT_TRUE(LogHas(QStringLiteral("P09F processed")));
    QByteArrayList copy, demo;
    ASSERT_TRUE(ReadRefLines(settings.TmpDir + QLatin1String(TRefFiles::Row(TRefFile::P09F).copy), copy));
    EXPECT_EQ(copy, Fixture("P09F.txt"));
    ASSERT_TRUE(ReadRefLines(settings.TmpDir + QStringLiteral("P09F.tmp"), demo));
    EXPECT_EQ(demo, QByteArrayList{"DEMO FILE"});
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/P09F.tmp")));
    // No copy of a derivative file takes a demo or archive name.
    for (TRefFile f : {TRefFile::P09F, TRefFile::P09O, TRefFile::P08F, TRefFile::P08O}) {
        const QString copyName = QLatin1String(TRefFiles::Row(f).copy);
        // Compared without regard to case, because on a file system that ignores case two such
        // names would be the same file. The next check rules out the start of a dated archive
        // name.
        EXPECT_NE(copyName.compare(QLatin1String(TRefFiles::Row(f).demo), Qt::CaseInsensitive), 0);
        EXPECT_FALSE(copyName.startsWith(QLatin1String(TRefFiles::Row(f).archive) + QStringLiteral("20")));
    }
}

// The refusal is reported twice with different prefixes, "(1)" as the login error and "(2)" in the
// log, and it also resets the timeout. No future is filed.
TEST_F(RefFiles, ARefusedP08FEndsTheRunWithItsText)
{
    WaitingList();
    refs->ProcReply(TGwProc::ProcGetP08FT, Reply("119", ToAnsi(QStringLiteral("檔案不存在")), "000077"));
    EXPECT_EQ(State(), srErr);
    EXPECT_EQ(sshell.loginErrs, QStringList{QStringLiteral("(1)P08F 期貨檔下載失敗!! 原因: 檔案不存在")});
    EXPECT_TRUE(LogHas(QStringLiteral("(2)P08F 期貨檔下載失敗!! 原因: 檔案不存在")));
    EXPECT_EQ(sshell.timeoutResets, 1);
    EXPECT_EQ(FtrList->Count(), 0);
}

TEST_F(RefFiles, AnOldP08ReplyAfterTheResetTimeWarnsAndLoads)
{
    // Records first, as the series need them; the flag for the first line is off, so no line can
    // raise for its length.
    for (const QByteArray& l : Fixture("P09F.txt")) TRefFiles::ApplyP09Line(l, false, false, false);
    WaitingList();
    refs->ProcReply(TGwProc::ProcGetP08FT, Reply("119", FileBody("20261213", Fixture("P08F.txt").mid(0, 2))));
    EXPECT_TRUE(MovedOn());
    // The message shows the date of the reply and the day that was expected. The file is loaded
    // all the same.
    EXPECT_EQ(shell.statusErrs, QStringList{QStringLiteral("(2)P08F 期貨檔案日期(2026/12/13,20261214)錯誤!!!")});
    EXPECT_EQ(FtrList->Count(), 2);
}

TEST_F(RefFiles, P08AfterMidnightComesFromTheGatewayInTheNightSession)
{
    // At 01:00 with lates_Enabled on, the archive is passed over although a file of the right name
    // and content is there, so the time and not the file decides.
    FixClock(EncodeDate(2026, 12, 14) + EncodeTime(1, 0, 0, 0));
    lates_Enabled = true;
    settings.LoadZip = true;
    NewForm();
    WriteTmp(QStringLiteral("P08F.20261214"), Fixture("P08F.txt"));
    WaitingList();
    EXPECT_EQ(refs->GetLocal(TRefFile::P08F), srSNext);
    EXPECT_EQ(FtrList->Count(), 0);
}

// ---- Foreign files -------------------------------------------------------------------------

TEST_F(RefFiles, ForeignFamiliesMonthsAndPrices)
{
    TExCTYPEs types;
    types.AddExCTYPE(std::make_unique<TExCTYPE>(QStringLiteral("A"), QStringLiteral("指數")));
    // The families read their type names through this callback. It refers to a local of the test,
    // so it is valid only until the test body ends.
    rs.ExCTYPEs = [&types] { return &types; };
    MakeRefs();
    int added = 0;
    // The order of the files matters: families from RAHSTB, then the months and options of MHSTB
    // under them, then the prices of RAHRPC, which only updates what is already filed and logs a
    // month it cannot find.
    for (const QByteArray& l : Fixture("RAHSTB.txt")) added += TRefFiles::ApplyRAHSTBLine(FromAnsi(l)) ? 1 : 0;
    EXPECT_EQ(added, 2);
    for (const QByteArray& l : Fixture("MHSTB.txt")) refs->ApplyMHSTBLine(FromAnsi(l));
    EXPECT_EQ(ExFtrList->Count(), 2);
    EXPECT_EQ(ExOptList->Count(), 1);
    TExFtr* es = ExFtrList->FindExFtr(QStringLiteral("CMEES"), QStringLiteral("202612"));
    ASSERT_TRUE(es);
    EXPECT_EQ(es->CTypeName, QStringLiteral("指數"));
    EXPECT_EQ(es->RawName(), QStringLiteral("E-mini"));
    TExFtr* zb = ExFtrList->FindExFtr(QStringLiteral("CBTZB"), QStringLiteral("202603"));
    ASSERT_TRUE(zb);
    // Asserted before the prices, because the base decides how the fraction in the price file is
    // read.
    ASSERT_EQ(zb->PBase, 32);

    sink.clear();
    for (const QByteArray& l : Fixture("RAHRPC.txt")) TRefFiles::ApplyRAHRPCLine(FromAnsi(l), false);
    EXPECT_EQ(es->RefPrice(), Currency::fromDouble(5000.25));
    EXPECT_EQ(zb->RefPrice(), Currency::fromDouble(101.016));
    TExOpt* opt = ExOptList->GetExOpt(0);
    EXPECT_EQ(opt->RefPrice(), Currency::fromDouble(12.5));
    EXPECT_TRUE(LogHas(QStringLiteral("not CMEES    -202609")));
}

TEST_F(RefFiles, AForeignLineFiledUnderItsOwnKeyIsNotFiledAgain)
{
    // Keys the look-up by the line's text misses while the line's code-page
    // bytes name what is filed: a month cut short, ids in Big5.
    const QString shortMonth = QStringLiteral("1CMEES");
    const QString big5Opt = QStringLiteral("2測試ES  2026120050000000C       00250000000012500000000");
    for (const QString& line : {shortMonth, big5Opt}) {
        SCOPED_TRACE(line.toStdString());
        const bool isFtr = line.startsWith(u'1');
        // The return type is spelled out because the two branches give different pointer types;
        // the cast brings them to the common base.
        auto first = [isFtr]() -> TFtrOpt* {
            return isFtr ? static_cast<TFtrOpt*>(ExFtrList->GetExFtr(0)) : ExOptList->GetExOpt(0);
        };
        // Filed while there are no families: the second filing makes its family.
        TContracts* families = ExContracts;
        // With the global list set to null the line is filed without a family. The pointer is put
        // back before the first assertion, so that a failure does not leave later tests without
        // their families.
        ExContracts = nullptr;
        refs->ApplyMHSTBLine(line);
        ExContracts = families;
        TFtrOpt* filed = first();
        ASSERT_TRUE(filed);
        // The two kinds have different family keys: a future's is "1" followed by its id, an
        // option's is the id alone.
        const QString familyId = isFtr ? u'1' + ExFtrList->GetExFtr(0)->Id : ExOptList->GetExOpt(0)->Id;
        ASSERT_FALSE(ExContracts->FindContract(familyId));
        const int ftrs = ExFtrList->Count(), opts = ExOptList->Count();
        // The second filing must find the entry by the key under which it was filed. Nothing is
        // added to either list; only the family is made, with a placeholder name because no record
        // describes it.
        refs->ApplyMHSTBLine(line);
        EXPECT_EQ(ExFtrList->Count(), ftrs);
        EXPECT_EQ(ExOptList->Count(), opts);
        EXPECT_EQ(first(), filed);
        TContract* family = ExContracts->FindContract(familyId);
        ASSERT_TRUE(family);
        EXPECT_EQ(family->Name, QStringLiteral("不存在"));
    }
    const QString big5Family = QStringLiteral("測試ES    A  E-mini");
    EXPECT_TRUE(TRefFiles::ApplyRAHSTBLine(big5Family));
    const int count = ExContracts->Count();
    EXPECT_FALSE(TRefFiles::ApplyRAHSTBLine(big5Family));
    EXPECT_EQ(ExContracts->Count(), count);
}

TEST_F(RefFiles, FractionPricesOfTheRAHRPCFile)
{
    // With a base of 32 the digits after the point count 32nds, stored as thousandths: 0016 gives
    // .016. A count that reaches the base carries over: 0040 is 32 + 8, so 101 becomes 102.008. A
    // base of 0 means a plain decimal, and text that is no number gives 0.
    const struct {
        const char* text;
        int pBase;
        double expected;
    } cases[] = {
        {"101.0016", 32, 101.016}, {"101.0040", 32, 102.008}, {"101", 32, 101},
        {"  99.0031", 32, 99.031}, {"5000.25", 0, 5000.25},   {"abc", 32, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TRefFiles::RAHRPCPrice(QLatin1String(c.text), c.pBase), Currency::fromDouble(c.expected));
    }
}

TEST_F(RefFiles, ForeignFilesThroughTheStepsEndWithTheChooserLists)
{
    settings.LoadZip = true;
    settings.EnForeign = true;
    NewForm();
    WriteTmp(QStringLiteral("RAHSTB.20261214"), Fixture("RAHSTB.txt"));
    WriteTmp(QStringLiteral("MHSTB.20261214"), Fixture("MHSTB.txt"));
    WaitingList();
    sink.clear();
    EXPECT_EQ(refs->GetLocal(TRefFile::RAHSTB), srMNext);
    // The log counts lines read and families added: three lines, two families. For MHSTB it is
    // five lines, two futures and one option.
    EXPECT_TRUE(LogHas(QStringLiteral("GetRAHSTBLocal processed 3;2")));
    EXPECT_EQ(refs->GetLocal(TRefFile::MHSTB), srMNext);
    EXPECT_TRUE(LogHas(QStringLiteral("GetMHSTBLocal processed 5;2;1")));
    EXPECT_GE(ExFtrList->IdNames.indexOf(QStringLiteral("CMEES E-mini")), 0);
    // RAHRPC has no archive: the fallback names the file it looked for.
    EXPECT_EQ(refs->GetLocal(TRefFile::RAHRPC), srSNext);
    EXPECT_TRUE(LogHas(QStringLiteral("下載資料檔 RAHRPC 失敗，嘗試從 APGW 取得...") + settings.TmpDir
                       + QStringLiteral("RAHRPC.20261214")));
    // Its request asks the gateway for code 0Z and waits.
    TComuTestView(comu).SendQueue().clear();
    EXPECT_EQ(refs->GetReq(TRefFile::RAHRPC), srWait);
    // GetReq leaves the number of the file in FTX0, the same field by which GWProXY chose the file
    // in the router test.
    EXPECT_EQ(comu->FTX0, 39);
    ASSERT_EQ(TComuTestView(comu).SendQueue().size(), 1);
    EXPECT_TRUE(TComuTestView(comu).SendQueue()[0].endsWith("0Z\x03\n"))
        << TComuTestView(comu).SendQueue()[0].toStdString();
    EXPECT_EQ(sshell.progress.last(), QStringLiteral("下載外期 RAHRPC 資料檔 from APGW....."));
}

TEST(RefFileListsTest, TXEntriesMoveToTheEnd)
{
    QStringList names{QStringLiteral("TX1"), QStringLiteral("A"), QStringLiteral("TX2"), QStringLiteral("B")};
    // Only the TX entries keep their order. The others may change places, as A and B do here, so a
    // caller cannot rely on a sorted list after this.
    MoveTXToEnd(names);
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("TX1"), QStringLiteral("TX2")}));
}

// ---- On the wire against the simulator -------------------------------------------------------

TEST_F(RefFiles, GatewayAnswers119005And006FromItsFiles)
{
    SetClockSource({}); // the simulator dates its files by the real day
    // The host date has to follow the real day as well, or the files of the simulator would count
    // as files of another day.
    HostDate = NowUtc8();
    const QByteArray serve = "serve " QEL_TEST_DATA "/reffiles/serve\n";
    for (int edition : {0, 1, 2}) {
        SCOPED_TRACE(edition);
        Product_NO = edition;
        NewForm();
        GwSim sim(serve);
        ASSERT_NE(sim.Port(), 0);
        WaitingList();
        // Requested before there is a connection: the request waits in the queue and goes out once
        // the session is connected.
        refs->GetReq(TRefFile::P09F);
        ConnectTo(*comu, sim);
        // What the simulator recorded ends with the ETX, although the request built by Req119 has
        // a line feed after it.
        const QByteArray expected = "\x02QK999999999A9PXACC" + QByteArray(30, ' ') + "11900000000002"
                                    + TRefFiles::FileCode(TRefFile::P09F, edition) + "\x03";
        EXPECT_TRUE(sim.WaitTranscript(expected.size()));
        EXPECT_TRUE(sim.WaitLine(QStringLiteral("SERVED 119")));
        // The reply arrives through the event loop, so the result is waited for and not read at
        // once.
        EXPECT_TRUE(WaitUntil([&] { return RefFileLists()->P09Count() == 2; }));
        // Compared as a whole after the reply was handled, so any further bytes sent in the
        // meantime would show up.
        EXPECT_EQ(sim.Transcript(), expected);
        EXPECT_TRUE(MovedOn());
    }
    // T30, the 005 list and the 006 alarms in one session.
    Product_NO = 0;
    NewForm();
    // The 005 list is ignored unless the status display shows, and the wait for CrQty would run
    // out.
    shell.statusShowing = true;
    GwSim sim(serve);
    ASSERT_NE(sim.Port(), 0);
    ConnectTo(*comu, sim);
    WaitingList();
    refs->GetReq(TRefFile::TseT30);
    ASSERT_TRUE(WaitUntil([&] { return Stk("2330") != nullptr; }));
    EXPECT_TRUE(MovedOn());
    refs->GetSASTCT(nullptr);
    EXPECT_TRUE(WaitUntil([&] { return Stk("2330")->CrQty == 1000; }));
    WaitingList();
    refs->Get006();
    EXPECT_TRUE(WaitUntil([&] { return Stk("2330")->IsTseAlarm; }));
    EXPECT_TRUE(MovedOn());
    // A refused P08F, edition 0.
    WaitingList();
    refs->GetReq(TRefFile::P08F);
    EXPECT_TRUE(WaitUntil([&] { return !sshell.loginErrs.isEmpty(); }));
    EXPECT_EQ(sshell.loginErrs.last(), QStringLiteral("(1)P08F 期貨檔下載失敗!! 原因: NO P08F TODAY"));
}
