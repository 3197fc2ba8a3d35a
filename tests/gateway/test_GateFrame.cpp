// Frames, their classes and their log copies, without a socket.
#include <QRandomGenerator>
#include <algorithm>

#include "tests/support/gateway/ComuTestKit.h"
#include "common/LogUtil.h"
#include "gateway/link/GateFunc.h"
#include "gateway/link/SessionHeader.h"

using namespace comutest;

namespace {
// The cut as the plain description reads, erasing from the front; the
// cutter must give the same frames for any split of the same bytes.
QByteArrayList ReferenceCut(const QByteArrayList& pieces)
{
    // Bytes left over from one piece stay in buf and join the next, so a frame may begin in one
    // piece and end in another. Each pass of the inner loop takes out a frame, drops leading
    // bytes, or stops until more bytes come.
    QByteArray buf;
    QByteArrayList frames;
    for (const QByteArray& piece : pieces) {
        buf += piece;
        for (;;) {
            const qsizetype stx = buf.indexOf(GateFrame::STX);
            if (stx < 0) {
                buf.clear();
                break;
            }
            // The search starts at the front of buf, not at stx, so a stray ETX ahead of the STX
            // is found first. For z, ETX, y, STX, B22, ETX the values are etx 1 and stx 3: the
            // else branch drops three bytes and the next pass cuts the frame from position 0.
            const qsizetype etx = buf.indexOf(GateFrame::ETX);
            if (etx < 0) break;
            if (stx < etx) {
                frames.append(buf.mid(stx, etx - stx + 1));
                buf.remove(0, etx + 1);
            } else {
                buf.remove(0, stx);
            }
        }
    }
    return frames;
}

// Drains the cutter after each piece until Next() returns nothing. What Pending() reports
// afterwards is then just the unfinished tail, which the table test relies on.
QByteArrayList Cut(TFrameCutter& cutter, const QByteArrayList& pieces)
{
    QByteArrayList frames;
    for (const QByteArray& piece : pieces) {
        cutter.Append(piece);
        while (auto f = cutter.Next()) frames.append(*f);
    }
    return frames;
}

// One row of the table: the reads in order, the frames they must give, and the bytes still held
// after the last read. A whole frame followed by the first three bytes of another gives one frame
// and a pending count of 3.
struct CutCase {
    const char* name;
    QByteArrayList pieces;
    QByteArrayList frames;
    qsizetype pending;
};
} // namespace

TEST(TFrameCutter, CutsFramesOutOfTheStream)
{
    const QByteArray a = Frame("A1"), b = Frame("B22"), c = Frame("C333");
    const CutCase cases[] = {
        {"one frame", {a}, {a}, 0},
        {"half a frame waits for the rest", {a.left(2), a.mid(2)}, {a}, 0},
        {"the rest not yet there", {a + b.left(3)}, {a}, 3},
        {"three in one read, LF between", {a + "\n" + b + "\n" + c + "\n"}, {a, b, c}, 0},
        {"garbage before the first STX", {"xx\x7f" + a}, {a}, 0},
        {"no STX at all is cleared", {"garbage\x03", a}, {a}, 0},
        {"ETX before STX drops up to the STX", {"z\x03y" + b}, {b}, 0},
        {"a second STX inside belongs to the frame", {"\x02x" + a}, {"\x02x" + a}, 0},
        {"an ETX split off its frame", {a.chopped(1), a.right(1) + b}, {a, b}, 0},
    };
    for (const CutCase& cc : cases) {
        SCOPED_TRACE(cc.name);
        TFrameCutter cutter;
        EXPECT_EQ(Cut(cutter, cc.pieces), cc.frames);
        EXPECT_EQ(cutter.Pending(), cc.pending);
    }
}

TEST(TFrameCutter, AnySplitGivesTheFramesOfTheWhole)
{
    // Each turn adds junk holding a stray ETX, then a frame, then an LF between frames. Payloads
    // grow by seven bytes a turn, from empty at i = 0 to 273 bytes at i = 39, so frames both
    // shorter and longer than a piece occur.
    QByteArray stream;
    for (int i = 0; i < 40; ++i) {
        stream += "junk" + QByteArray::number(i) + "\x03";
        stream += Frame(QByteArray(i * 7, char('a' + i % 26))) + "\n";
    }
    const QByteArrayList whole = ReferenceCut({stream});
    // Pins the reference itself first; without this, two cutters that both found nothing would
    // agree in every round.
    ASSERT_EQ(whole.size(), 40);
    // The fixed seed makes the splits the same in each run, so a failing round number can be
    // reproduced.
    QRandomGenerator rng(7);
    for (int round = 0; round < 200; ++round) {
        QByteArrayList pieces;
        for (qsizetype at = 0; at < stream.size();) {
            // Odd rounds cut pieces of 1 to 5 bytes, even rounds 1 to 300. The added 1 keeps a
            // piece from being empty, which would leave the position standing still; mid()
            // shortens the last piece at the end of the stream.
            const qsizetype n = 1 + rng.bounded(round % 2 ? 5 : 300);
            pieces.append(stream.mid(at, n));
            at += n;
        }
        TFrameCutter cutter;
        ASSERT_EQ(Cut(cutter, pieces), whole) << "round " << round;
    }
}

TEST(TFrameCutter, BoundOfAnIncompleteFrame)
{
    TFrameCutter small(1000);
    // STX and 999 filler bytes make exactly 1000, which the bound still admits. The single byte
    // added below is the 1001st and tips it over.
    small.Append("\x02" + QByteArray(999, 'x'));
    EXPECT_FALSE(small.Next());
    EXPECT_FALSE(small.Overflowed());
    small.Append("y");
    EXPECT_FALSE(small.Next());
    EXPECT_TRUE(small.Overflowed());

    // A whole reference file of several MB in network-sized pieces is far
    // inside the default bound.
    TFrameCutter cutter;
    const QByteArray file = FixedFrame("119", QByteArray(8 * 1024 * 1024, 'F'));
    int frames = 0;
    for (qsizetype at = 0; at < file.size(); at += 65536) {
        // The last piece is shorter than 65536 bytes, and sliced() must not reach past the end of
        // the view, hence the min.
        cutter.Append(QByteArrayView(file).sliced(at, std::min<qsizetype>(65536, file.size() - at)));
        while (auto f = cutter.Next()) {
            EXPECT_EQ(*f, file);
            ++frames;
        }
        // Checked after each piece, because the pending bytes grow until the closing ETX arrives
        // with the last one.
        EXPECT_FALSE(cutter.Overflowed());
    }
    EXPECT_EQ(frames, 1);
    EXPECT_GT(TFrameCutter::kDefaultMaxPending, file.size() * 4);
}

TEST(DelLastLF, OnlyOneTrailingLF)
{
    EXPECT_EQ(DelLastLF("\x02x\x03\n"), "\x02x\x03");
    EXPECT_EQ(DelLastLF("\x02x\x03"), "\x02x\x03");
    EXPECT_EQ(DelLastLF("a\n\n"), "a\n");
    EXPECT_EQ(DelLastLF(""), "");
}

TEST(GateFrameMake, RequestsEndInLFAnswersDoNot)
{
    using enum GateFrame::TEnd;
    const struct {
        QByteArray payload, frame;
        GateFrame::TEnd end;
    } cases[] = {
        {"<helloret/>", "\x02<helloret/>\x03\n", ETXLF},
        {"<cmd n='1'/>", "\x02<cmd n='1'/>\x03", ETX},
        {"OK", GateFrame::kOK, ETX},
        {"", "\x02\x03\n", ETXLF},
        // The payload's bytes as they are, a code-page text included.
        {"\xa4\xa4\n1", "\x02\xa4\xa4\n1\x03", ETX},
    };
    for (const auto& c : cases) EXPECT_EQ(GateFrame::Make(c.payload, c.end), c.frame) << c.payload.toStdString();
    EXPECT_EQ(GateFrame::Make("x"), "\x02x\x03\n"); // a request by default
}

TEST(SessionHeader, TheFixedPartOfEverySessionRequest)
{
    // The blanks stand for the 15-byte and 20-byte fields that follow the ten fixed characters and
    // the three-character field. After them come the function padded with zeros to nine digits and
    // a five-digit number, so 9 is written as 00009.
    const QByteArray blank15(15, ' '), blank20(20, ' ');
    const struct {
        THeader header;
        QByteArray data;
    } cases[] = {
        // Who asks left blank, as the position queries send it without an account.
        {SessionHeader(QStringLiteral("213"), 0), "QK99999999   " + blank15 + blank20 + "213000000" + "00000"},
        {SessionHeader(QStringLiteral("004"), 9, QStringLiteral("9A9"), QStringLiteral("0012345"),
                       QStringLiteral("pw")),
         "QK99999999"
         "9A9"
             + QByteArray("0012345").leftJustified(15, ' ') + QByteArray("pw").leftJustified(20, ' ')
             + "004000000"
               "00009"},
        {SessionHeader(QStringLiteral("119"), 2, QStringLiteral("000"), QString()),
         "QK99999999000" + blank15 + blank20 + "119000000" + "00002"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.header.Data().toLatin1(), c.data);
    // A field of the wrong width refuses as the header's own writer does.
    EXPECT_THROW(SessionHeader(QStringLiteral("000"), 0, QString(), QString()), EHeaderError);
}

TEST(SessionReq, AnXmlRequestWithTheSessionNumber)
{
    TReq req = SessionReq(QStringLiteral("077"));
    EXPECT_EQ(req.xmldata(), QStringLiteral("<req sys_code='QK' request_no='99999999' gate_func='077' />"));
    // The expected text lists these attributes in the order the calls set them, after the three
    // that SessionReq writes itself.
    req.set_cust_id(QStringLiteral("A1"));
    req.addXMLBody(QStringLiteral("login_type"), QStringLiteral("0"));
    EXPECT_EQ(GateFrame::Make(req.xmldata().toLatin1()),
              "\x02<req sys_code='QK' request_no='99999999' gate_func='077' cust_id='A1' login_type='0' />\x03\n");
}

TEST(GetGateFunc, ClassifiesByTheFirstRuleThatMatches)
{
    // Recognised tags give negative codes, a numeric function gives 10000 plus its value (077
    // becomes 10077), and 9999 means that no rule matched. Function 000 gives 10000 and so stays
    // distinct from 9999. Rows holding two matches, such as hcmdret before cmdret, pin the order
    // of the rules.
    const struct {
        const char* name;
        QByteArray frame;
        int func;
    } cases[] = {
        {"hcmdret", Frame("<hcmdret a='1'/><cmdret/>"), -106},
        {"cmdret", Frame("<root><cmdret status='OK'/></root>"), -105},
        {"hello", Frame("<hello time='1' />"), -104},
        {"ackend", Frame("<ackend n='1' />"), -103},
        {"ack", Frame("<ack kind='ACK' />"), -102},
        {"ack without its closing mark", Frame("<ack kind='ACK' >"), 9999},
        {"ordret", Frame("<ordret a='1'/>"), -101},
        {"root before the prolog rule", Frame("<?xml version='1.0'?><root><req gate_func='077'/></root>"), -100},
        {"prolog: the req's gate_func",
         Frame("<?xml version='1.0' encoding='big5'?><apgw><req gate_func='077'/><ret retcode='000000'/></apgw>"),
         10077},
        {"prolog without a number", Frame("<?xml version='1.0'?><apgw><req gate_func='x'/></apgw>"), 9999},
        {"fixed form: the header's function", FixedFrame("101"), 10101},
        {"fixed form, function 000", FixedFrame("000"), 10000},
        {"fixed form, letters", FixedFrame("AB1"), 9999},
        {"fixed form, blanks", FixedFrame(" 13"), 9999},
        {"too short for a function", Frame("abc"), 9999},
    };
    for (const auto& c : cases) EXPECT_EQ(GetGateFunc(c.frame), c.func) << c.name;
}

TEST_F(ComuTest, GetGateFuncLogsAReplyThatDoesNotLoad)
{
    // The document breaks off inside the req tag, so it cannot be parsed. The failure must be
    // logged with the reply's text, yet without the password value in it.
    EXPECT_EQ(GetGateFunc(Frame("<?xml version='1.0'?><apgw><req cust_pass='sec' gate_func='1'")), 9999);
    EXPECT_TRUE(LogHas("GetGateFunc Error: XML Format Fail=["));
    EXPECT_FALSE(Everything().contains("sec'"));
}

TEST(PassMark, MasksPasswordsOfLogCopies)
{
    // The force flag matters for the fixed form: with it the whole 20-byte password field becomes
    // asterisks, without it the text comes back as it was. A cust_pass value is masked either way,
    // and its four asterisks do not reveal its length.
    const struct {
        const char* name;
        QByteArray text;
        bool force;
        QByteArray masked;
    } cases[] = {
        {"cust_pass value, whatever its length",
         "<req sys_code='QK' cust_id='A1' cust_pass='p&amp;ss word' login_type='0' />", false,
         "<req sys_code='QK' cust_id='A1' cust_pass='****' login_type='0' />"},
        {"every cust_pass", "cust_pass='a' x cust_pass=\"bb\"", false, "cust_pass='****' x cust_pass=\"****\""},
        {"empty value", "<req cust_pass='' />", true, "<req cust_pass='****' />"},
        {"no closing quote: nothing after", "<req cust_pass='abc", false, "<req cust_pass='****"},
        {"forced: the header's password field", FixedFrame("001", "BODY", "SECRETPW"), true,
         FixedFrame("001", "BODY", QByteArray(20, '*'))},
        {"not forced: unchanged", FixedFrame("001", "BODY", "SECRETPW"), false, FixedFrame("001", "BODY", "SECRETPW")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PassMark(c.text, c.force), c.masked) << c.name;
        // Runs the same row through the text overload, which must mask exactly as the byte one
        // does.
        EXPECT_EQ(PassMark(FromAnsi(c.text), c.force), FromAnsi(c.masked)) << c.name;
    }
    // Masking switches do not unmask: the developer switch only reaches the
    // developer window's copy.
    IsDemo2 = true;
    EXPECT_EQ(PassMark(QByteArray("cust_pass='x'"), false), "cust_pass='****'");
    EXPECT_EQ(DevLogCopy("raw", "masked"), "raw");
    // The switch is global, so it is put back before the last check and for the tests that run
    // afterwards.
    IsDemo2 = false;
    EXPECT_EQ(DevLogCopy("raw", "masked"), "masked");
}

TEST(TLogMask, APasswordSplitAnywhereIsStillMasked)
{
    const QByteArray xml = Frame("<?xml version='1.0'?><apgw><req cust_pass='HUSH1234' gate_func='077'/></apgw>");
    const QByteArray fixed = FixedFrame("001", "0127.0.0.1", "HUSH5678");
    // A fixed frame comes after the XML one as well, so the scan must return to the fixed form
    // once an XML frame has ended.
    const QByteArray stream = fixed + "\n" + xml + fixed;
    const QByteArray whole = MaskForLog(QByteArrayView(stream));
    // Checks the unsplit result on its own first, since the loops below only compare against it.
    EXPECT_FALSE(whole.contains("HUSH"));
    EXPECT_TRUE(whole.contains("cust_pass='****' gate_func='077'"));
    EXPECT_TRUE(whole.contains(QByteArray(20, '*') + "001000000"));
    // Two cuts make three reads. The second cut starts at the first, so the middle read is
    // sometimes empty and must change nothing.
    for (qsizetype cut1 = 1; cut1 < stream.size(); cut1 += 3)
        for (qsizetype cut2 = cut1; cut2 < stream.size(); cut2 += 17) {
            // A new mask for each split, because the object carries its place in the stream from
            // one call to the next.
            TLogMask mask;
            QByteArray out = mask.Mask(QByteArrayView(stream).first(cut1));
            out += mask.Mask(QByteArrayView(stream).sliced(cut1, cut2 - cut1));
            out += mask.Mask(QByteArrayView(stream).sliced(cut2));
            ASSERT_EQ(out, whole) << cut1 << " " << cut2;
        }
}

TEST(TLogMask, WhatIsNotShownStillMovesTheScan)
{
    // A password split over two reads, the first read shown only in part.
    const QByteArray stream = FixedFrame("001", QByteArray(5000, 'B'), "HUSH5678")
                              + Frame("<req pad='" + QByteArray(5000, 'x') + "' cust_pass='HUSH1234' />");
    // The last cut falls inside the second password: the final eight bytes are 234, the quote, a
    // blank, the slash, the bracket and ETX, so the first read ends after HUSH1.
    for (const qsizetype cut : {qsizetype(20), qsizetype(5100), stream.size() - 8}) {
        SCOPED_TRACE(cut);
        for (const qsizetype keep : {qsizetype(0), qsizetype(10), kLogFrameBytes}) {
            TLogMask shown, whole;
            const QByteArrayView first = QByteArrayView(stream).first(cut), rest = QByteArrayView(stream).sliced(cut);
            // The second argument limits what is returned, not what is scanned. The min keeps
            // first() within the view when the limit is larger than the read.
            EXPECT_EQ(shown.Mask(first, keep), TLogMask().Mask(first.first(std::min(keep, cut))));
            // The output is dropped on purpose; the call moves this mask past the first read, so
            // that both objects must then treat the rest alike.
            whole.Mask(first);
            EXPECT_EQ(shown.Mask(rest), whole.Mask(rest));
        }
    }
    // The log copy of a frame: whole up to the limit, else its start and length.
    const QByteArray small = FixedFrame("001", "BODY", "HUSH5678");
    EXPECT_EQ(FrameLogCopy(small), FromAnsi(MaskForLog(QByteArrayView(small))));
    const QString big = FrameLogCopy(stream);
    EXPECT_EQ(big, FromAnsi(MaskForLog(QByteArrayView(stream).first(kLogFrameBytes)))
                       + QStringLiteral("...||len:%1").arg(stream.size()));
    EXPECT_FALSE(big.contains("HUSH"));
}

TEST(TLogMask, AValueEndsWithItsFrame)
{
    // An unclosed value must not swallow the next frame from the log.
    const QByteArray out = MaskForLog(QByteArrayView(Frame("<x cust_pass='abc") + Frame("<ok a='1'/>")));
    // The first value runs into its frame's ETX without a closing quote. Masking stops there, and
    // that ETX and the following frame come through unchanged.
    EXPECT_EQ(out, Frame("<x cust_pass='****") + Frame("<ok a='1'/>"));
}
