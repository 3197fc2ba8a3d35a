// "保證金查詢": the statement's layouts (accepted lines, currencies, the value
// column, the derived rows, the account's figures), and the window on an
// injected clock: the reload, the countdown of the re-query, the one-key
// combination and its delay, the automatic query and the day roll.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include "common/Clock.h"
#include "common/WenloIni.h"
#include "model/core/QELGlobals.h"
#include "model/trading/AccDefs.h"
#include "shell/settings/SiteSettings.h"
#include "tests/support/TestSupport.h"
#include "tests/support/shell/OdrTestKit.h"
#include "views/positions/FormRTXHolds.h"
#include "views/margin/FormXPL.h"
#include "views/ViewsModule.h"
#include "views/ViewsServices.h"
#include "views/margin/XPLStatement.h"

namespace {

// A statement line of len characters: the code at its place, then each
// field (1-based position, width, integer text) written over spaces.
struct TField {
    int Pos;
    // Counts the sign: a negative value leaves Width - 1 places for its digits.
    int Width;
    qint64 Value;
};

// Pos - 1 turns the 1-based place into a string index: {4, 14, 85000000} writes 00000085000000
// over indexes 3 to 16. rightJustified pads but never cuts, so a value with more digits than Width
// would lengthen the line and move all that follows, changing the very length that decides
// acceptance.
QString Line(const QString& code, int codePos, int len, std::initializer_list<TField> fields)
{
    QString s(len, u' ');
    s.replace(codePos - 1, code.size(), code);
    for (const TField& f : fields) {
        // The sign goes in front of the padding: width 5 and -12 give -0012, not 00-12.
        const QString text = f.Value < 0 ? u'-' + QString::number(-f.Value).rightJustified(f.Width - 1, u'0')
                                         : QString::number(f.Value).rightJustified(f.Width, u'0');
        s.replace(f.Pos - 1, f.Width, text);
    }
    return s;
}

// A 225 line in B1's places; amounts in cents, fee and tax in thousandths.
QString B1Line(const QString& code, qint64 transferField = 0)
{
    // An empty code leaves the first three places blank, which makes this the total line in layout
    // 225. Length 300 is accepted under the open-ended rule from 294 up. The 18400000 at place 18
    // does not survive the replace below: without a transferField that field reads 0.
    return Line(code, 1, 300,
                {{4, 14, 85000000},
                 {18, 14, 18400000},
                 {32, 14, 14100000},
                 {74, 14, 100500000},
                 {88, 14, 54500},
                 {116, 14, 100000000},
                 {130, 14, 650000},
                 {144, 14, 1200000},
                 {158, 12, 1500000},
                 {198, 14, 300000},
                 {268, 12, 1000000},
                 {280, 12, 500000}})
        .replace(18, 12, transferField ? QString::number(transferField).rightJustified(12, u'0') : QString(12, u'0'));
}

TEST(XPLStatement, OnlyTheStatementLengthsAreAccepted)
{
    // Neighbours of the accepted lengths are included, so a loosened comparison shows up: 209 and
    // 211 around 210, 233 before 234, 266 before 267, and 292 and 293 between the last single
    // length and the open range.
    for (int len : {209, 210, 211, 233, 234, 266, 267, 270, 281, 291, 292, 293, 294, 400}) {
        const bool accepted = len == 210 || len == 234 || len == 267 || len == 270 || len == 281 || len == 291
                              || len >= 294;
        EXPECT_EQ(IsStatementLength(len), accepted) << len;
        // Zeros alone are enough here: a line is kept or dropped by its length, not by what its
        // fields hold.
        EXPECT_EQ(AcceptedLines({QString(len, u'0')}).size(), accepted ? 1 : 0) << len;
    }
    // Lengths count the code page's bytes: two-byte characters count twice.
    EXPECT_EQ(AcceptedLines({QStringLiteral("台") + QString(232, u'0')}).size(), 1);
}

TEST(XPLStatement, TheDemoLineOf218ShowsNtdAtTwoPlaces)
{
    const QList<QByteArray> lines = AcceptedLines(DemoStatement());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].size(), 234);
    // The same bytes give NTD under 218 and TIM under 225. The code's place depends on the layout,
    // so a line must be read with the layout number it was sent for.
    EXPECT_EQ(CurrencyCode(lines[0], 218), QStringLiteral("NTD"));
    EXPECT_EQ(CurrencyCode(lines[0], 225), QStringLiteral("TIM"));
    TPLOptions o;
    o.XPLfun = 218;
    const TPLCurrencyView ntd = CurrencyView(lines, QStringLiteral("NTD"), TPLTable::A, o);
    // An ASSERT because the indexes below go up to 19; a shorter list has to end the test before
    // they are used.
    ASSERT_EQ(ntd.Values.size(), 22);
    EXPECT_EQ(ntd.Values[0], QStringLiteral("300.00"));
    EXPECT_EQ(ntd.Values[1], QStringLiteral("400.00"));
    EXPECT_EQ(ntd.Values[7], QStringLiteral("1,000.00"));
    EXPECT_EQ(ntd.Values[18], QStringLiteral("2,100.00"));
    // The line ends there: what lies past it reads 0.
    EXPECT_EQ(ntd.Values[19], QStringLiteral("0.00"));
    EXPECT_EQ(ntd.Note, QStringLiteral("國內台幣商品"));
    const TPLCurrencyView usd = CurrencyView(lines, QStringLiteral("USD"), TPLTable::A, o);
    EXPECT_EQ(usd.Values[0], QStringLiteral("3.00"));
    EXPECT_EQ(usd.Note, QStringLiteral("美元計價商品"));
    // Same line, same table: the edition flag alone takes the note away.
    o.Edition99 = true;
    EXPECT_TRUE(CurrencyView(lines, QStringLiteral("USD"), TPLTable::A, o).Note.isEmpty());
}

TEST(XPLStatement, B2WorksOutTheTransferWhateverTheLineHoldsThere)
{
    // B2: 本日餘額 1,005,000; 前日餘額 1,000,000; fees and tax 1,500;
    // closed 6,500; premium 0 => 存提 0, even with 777 in its field.
    const QList<QByteArray> lines = AcceptedLines({B1Line(QStringLiteral("NTD"), 77700)});
    TPLOptions o;
    const TPLCurrencyView v = CurrencyView(lines, QStringLiteral("NTD"), TPLTable::B2, o);
    ASSERT_EQ(v.Values.size(), 18);
    EXPECT_EQ(v.Values[0], QStringLiteral("1,000,000"));
    // B2 has one row for both charges: 1000000 and 500000 thousandths are 1,000 + 500.
    EXPECT_EQ(v.Values[2], QStringLiteral("1,500"));
    EXPECT_EQ(v.Values[5], QStringLiteral("1,005,000"));
    // Worked out from the other rows as 1,005,000 - 1,000,000 + 1,500 - 6,500 - 0 = 0. Had the
    // line's own field been shown, this would not be 0.
    EXPECT_EQ(v.Values[1], QStringLiteral("0"));
    // 權益總值 = 本日餘額 + futures floating + options value; the risk row at two places.
    EXPECT_EQ(v.Values[16], QStringLiteral("1,020,000"));
    // 54500 hundredths, shown with its decimals while the amounts above are rounded to whole
    // units.
    EXPECT_EQ(v.Values[17], QStringLiteral("545.00"));
    // The XML gateway's figure stands as sent.
    o.EnDMA = true;
    // Shows only that the sum of 1,020,000 is no longer put in this row; the figure that replaces
    // it is not pinned down.
    EXPECT_NE(CurrencyView(lines, QStringLiteral("NTD"), TPLTable::B2, o).Values[16], QStringLiteral("1,020,000"));

    // B1 keeps fee and tax apart: 1,005,000 - 1,000,000 + 1,000 + 500 - 6,500 - 0.
    const TPLCurrencyView b1 = CurrencyView(lines, QStringLiteral("NTD"), TPLTable::B1, TPLOptions{});
    EXPECT_EQ(b1.Values[1], QStringLiteral("0"));
    EXPECT_EQ(b1.Values[2], QStringLiteral("1,000"));
    EXPECT_EQ(b1.Values[3], QStringLiteral("500"));
    // Fee and tax take two rows in B1, so the rows after them sit one further down than in B2: the
    // total moves from 16 to 17 and the risk row from 17 to 18.
    EXPECT_EQ(b1.Values[17], QStringLiteral("1,020,000"));
    EXPECT_EQ(b1.Values[18], QStringLiteral("545.00"));
}

TEST(XPLStatement, TheAccountFiguresOfBothLayouts)
{
    // 225: B1's places of the total line.
    const QList<QByteArray> lines225 = AcceptedLines({B1Line(QStringLiteral("NTD")), B1Line(QString())});
    // The total line is the one with the blank code, here after the NTD line. ASSERT guards the
    // index used next.
    ASSERT_EQ(TotalLineIndex(lines225, 225), 1);
    const TPLFigures f = ReadFigures(lines225[1], 225);
    EXPECT_EQ(f.ClosePL, Currency(6500));
    EXPECT_EQ(f.Fee, Currency(1000));
    EXPECT_EQ(f.Tax, Currency(500));
    EXPECT_EQ(f.Ku, Currency(850000));
    // No field of the line holds 1,020,000. It is the 1,005,000 balance plus 15,000 of floating
    // and options value, as in the table's total row.
    EXPECT_EQ(f.Ce, Currency(1020000));

    // 218: table A's rows of the same meaning, not B1's places.
    const QString a = Line(QStringLiteral("001   "), 1, 270,
                           {{55, 12, 650000}, {67, 12, 100000}, {79, 12, 50000}, {175, 12, 102000000},
                            {235, 12, 85000000}});
    const QList<QByteArray> lines218 = AcceptedLines({a});
    // In 218 the total line carries the code 001 instead of a blank one, so the search also
    // depends on the layout.
    ASSERT_EQ(TotalLineIndex(lines218, 218), 0);
    const TPLFigures g = ReadFigures(lines218[0], 218);
    EXPECT_EQ(g.ClosePL, Currency(6500));
    // Fee and tax are in hundredths in this layout: 100000 gives 1,000, where B1 needs 1000000 for
    // the same figure. Reading one layout with the other's scale would be wrong by a factor of
    // ten.
    EXPECT_EQ(g.Fee, Currency(1000));
    EXPECT_EQ(g.Tax, Currency(500));
    EXPECT_EQ(g.Ku, Currency(850000));
    EXPECT_EQ(g.Ce, Currency(1020000));
    // A statement with currency lines only has no total: the result is -1, to be tested before it
    // is used as an index.
    EXPECT_EQ(TotalLineIndex(AcceptedLines({B1Line(QStringLiteral("NTD"))}), 225), -1);
}

TEST(XPLStatement, FieldsAndNumbers)
{
    // Counted from 1, "12x" stands at 5 to 7, the signed number at 10 to 23 and blanks at 24 to
    // 26. Each field below is given as place, width and scale; text that is no number, a place
    // past the end and blanks all read 0 instead of failing.
    const QByteArray line = "NTD 12x  -0000000001250   ";
    EXPECT_EQ(ReadPLValue(line, {0, 5, 3, 0.01, u"", u""}), Currency());         // "12x"
    // The scale is applied after the sign and the leading zeros are read: -1250 x 0.01 = -12.50.
    EXPECT_EQ(ReadPLValue(line, {0, 10, 14, 0.01, u"", u""}), Currency(-1250) / 100);
    EXPECT_EQ(ReadPLValue(line, {0, 200, 12, 0.01, u"", u""}), Currency());       // past the end
    // Width 12 from place 24 also runs past the 26 characters, so a field cut off by the line's
    // end is covered too.
    EXPECT_EQ(ReadPLValue(line, {0, 24, 12, 0.01, u"", u""}), Currency());        // blank

    // Halves round away from zero on both sides: 999.5 becomes 1,000 and -1234567.5 becomes
    // -1,234,568. A negative value that rounds to nothing loses its sign, so -0.4 shows as 0 and
    // not as -0.
    const std::pair<const char*, QString> cases[] = {
        {"0", QStringLiteral("0")},           {"999.5", QStringLiteral("1,000")},
        {"-1234567.5", QStringLiteral("-1,234,568")}, {"-0.4", QStringLiteral("0")},
        {"123456789", QStringLiteral("123,456,789")},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(FormatN(Cur(in), 0), out) << in;
    EXPECT_EQ(FormatN(Cur("-1234.565"), 2), QStringLiteral("-1,234.57"));
    EXPECT_EQ(FormatN(Cur("0.5"), 2), QStringLiteral("0.50"));
    // ShownValue goes the other way from FormatN: it drops the grouping commas, keeps the sign and
    // turns text that is no number into 0.
    EXPECT_EQ(ShownValue(QStringLiteral("-1,234,568")), Currency(-1234568));
    EXPECT_EQ(ShownValue(QStringLiteral("abc")), Currency());
}

TEST(XPLStatement, WhichCurrencyIsChosen)
{
    // A remembered index wins while it lies inside the list. With -1, or 5 in a list of three, NTD
    // is looked for; TWD counts as the local currency under 218 but not under 225, where the first
    // entry is taken. An empty list gives -1.
    const QStringList three{QStringLiteral("USD"), QStringLiteral("NTD"), QStringLiteral("JPY")};
    const QStringList twd{QStringLiteral("USD"), QStringLiteral("TWD")};
    struct Case {
        QStringList codes;
        int remembered;
        int xplFun;
        int chosen;
    } cases[] = {
        {three, 1, 225, 1},  {three, 2, 225, 2}, {three, -1, 225, 1}, {three, 5, 225, 1},
        {twd, -1, 218, 1},   {twd, -1, 225, 0},  {{QStringLiteral("JPY")}, -1, 225, 0},
        {{}, -1, 225, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseCurrency(c.codes, c.remembered, c.xplFun), c.chosen) << c.codes.join(u',').toStdString();
}

TEST(XPLStatement, TheAutomaticQueryMatchesAccountNumbersInTheSetting)
{
    // The empty account number needs its own refusal: a plain text search finds an empty string in
    // every setting, so such an account would otherwise be asked each time.
    struct Case {
        const char* setting;
        const char* accNo;
        bool asked;
    } cases[] = {
        {"0005678", "0005678", true},   {"0005678,0001111", "0001111", true}, {"0005678;0001111", "0005678", true},
        {"", "0005678", false},         {"0005678", "0001111", false},        {"0005678", "", false},
        // Matched as a piece of the text: a longer number holds a shorter one.
        {"10005678", "0005678", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AutoXPLMatches(QString::fromLatin1(c.setting), QString::fromLatin1(c.accNo)), c.asked)
            << c.setting << " / " << c.accNo;
}

TEST(XPLStatement, PlainFileNamesOnly)
{
    // Both kinds of slash are refused on every platform, as are the empty name, ".." and a line
    // break. A dot inside a name is fine, as "user.1" shows.
    for (const char* bad : {"", "../x", "a/b", "a\\b", "..", "a\nb"})
        EXPECT_FALSE(IsPlainFileName(QString::fromLatin1(bad))) << bad;
    for (const char* good : {"A123456789", "user.1"}) EXPECT_TRUE(IsPlainFileName(QString::fromLatin1(good))) << good;
}

TEST(XPLStatement, TheCountdownInWholeSeconds)
{
    // Milliseconds are cut down, not rounded: 19999 shows 19. Below one full second the text is
    // empty, so "0" is never shown, and a due time already passed gives no negative count.
    EXPECT_EQ(CountdownText(20000), QStringLiteral("倒數 20 秒後自動查詢"));
    EXPECT_EQ(CountdownText(19999), QStringLiteral("倒數 19 秒後自動查詢"));
    EXPECT_EQ(CountdownText(1000), QStringLiteral("倒數 1 秒後自動查詢"));
    EXPECT_TRUE(CountdownText(999).isEmpty());
    EXPECT_TRUE(CountdownText(-5).isEmpty());
}

// Runs the window without its real timer or real time. Tests move clockMs with Advance() and then
// call the timer handlers themselves, while the window's callbacks write into queried, sent233 and
// signs for checking.
class XPLWindow : public OdrWorld {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestApp());
        OdrWorld::SetUp();
        // Taken before the two globals are overwritten; TearDown puts them back so that later
        // tests do not inherit layout 225.
        saved_ = {XPLfun, IsDemo};
        XPLfun = 225;
        IsDemo = false;
        a1 = Account("F03", "0007777", "007777", QStringLiteral("陳大文"));
        other = Account("F03", "0001111", "001111", QStringLiteral("林小華"));
        ini = std::make_unique<TWenloIni>(folder_.Path(QStringLiteral("Client.ini")));
        // The clock counts UTC milliseconds while the window shows UTC+8, so eight hours come off:
        // 02:11:12 UTC is the 10:11:12 expected in the compact view and in the signed text.
        clockMs = DateTimeToUnixMs(EncodeDate(2026, 12, 15) + EncodeTime(10, 11, 12, 0)) - 8 * 3600 * 1000LL;
        // The lambda reads the member on each call, so Advance() takes effect at once without a
        // new ScopedClock.
        clock = std::make_unique<ScopedClock>([this] { return clockMs; });
        // Built last, once the layout number, the settings and the clock it works with are in
        // place.
        MakeWindow();
    }
    void TearDown() override
    {
        // The window goes first, while the injected clock and the ini it holds by plain pointer
        // still exist.
        w.reset();
        clock.reset();
        std::tie(XPLfun, IsDemo) = saved_;
        OdrWorld::TearDown();
    }
    void MakeWindow()
    {
        // Assigning alone would construct the new window before destroying the old one. With the
        // reset, two windows never share the ini at the same time, which matters when a test
        // rebuilds the window to see what was stored.
        w.reset();
        w = std::make_unique<TfrmXPL>(nullptr, ini.get(), QString());
        // A tick now happens only when a test calls Timer1Timer(), so counts such as one reply a
        // tick are exact.
        w->Timer1.stop();
        w->GetXPL = [this](TXAcc* a, TDateTime) { queried << a; };
        w->Get233 = [this](TXAcc* a) { sent233 << a; };
        w->SignCA = [this](TXAcc*, const QString& text) { signs << text; };
        w->CompanyID = [] { return QStringLiteral("C01"); };
        // Reads the fixture's flag when asked, so a test can switch the requirement on after the
        // window is built. Logined below works the same way.
        w->CertRequired = [this] { return certRequired; };
        // A fixed text that does not follow Advance(): it marks what comes from this callback, as
        // opposed to times taken from the clock.
        w->ClockText = [] { return QStringLiteral("10\n11"); };
        w->Logined = [this] { return logined; };
    }
    TXAcc* Account(const char* branch, const char* accNo, const char* accNo6, const QString& name)
    {
        auto* a = new TXAcc();
        a->BranchID = QString::fromLatin1(branch);
        a->AccNo = QString::fromLatin1(accNo);
        a->AccNo6 = QString::fromLatin1(accNo6);
        a->SetName(name);
        // A reply names its account by the six-digit number, and Timer1Timer() can only switch to
        // an account that this list knows.
        XAccList()->AddXAcc(a);
        return a;
    }
    // Moves the time only. Nothing in the window reacts until the next Timer1Timer() call.
    void Advance(int64_t ms) { clockMs += ms; }
    QString Value(int row) const { return w->gridModel.Cell(row, TXPLGridModel::colValue); }

    std::unique_ptr<TWenloIni> ini;
    std::unique_ptr<TfrmXPL> w;
    std::unique_ptr<ScopedClock> clock;
    int64_t clockMs = 0;
    TXAcc* a1 = nullptr;
    TXAcc* other = nullptr;
    QList<TXAcc*> queried, sent233;
    QStringList signs;
    bool certRequired = false;
    bool logined = true;

private:
    std::tuple<int, bool> saved_;
};

TEST_F(XPLWindow, AReplyTakenOnATickSwitchesTheAccountAndStoresItsFigures)
{
    EXPECT_FALSE(w->btn218->isEnabled());
    EXPECT_FALSE(w->cbxCurrency->isEnabled()) << "鎖住幣別 is checked at first";
    w->CBxLock->setChecked(false);
    EXPECT_TRUE(w->cbxCurrency->isEnabled());

    // Separates the account number from the statement in a reply; the statement's own lines are
    // split at the line ends.
    const QChar sep(0xF8F8);
    w->AddXPL(QStringLiteral("007777") + sep + B1Line(QStringLiteral("NTD")) + QStringLiteral("\r\n") + B1Line(QString()));
    w->AddXPL(QStringLiteral("001111") + sep + B1Line(QStringLiteral("USD")));
    w->Timer1Timer();
    // No WriteXAcc() came before: the reply itself selects the account by its number.
    EXPECT_EQ(w->XAcc(), a1);
    EXPECT_EQ(w->XPLLists.size(), 1) << "one reply a tick";
    EXPECT_TRUE(w->btn218->isEnabled());
    EXPECT_EQ(w->lbXPLName->text(), a1->AccNoName());
    EXPECT_EQ(w->cbxCurrency->currentText(), QStringLiteral("NTD"));
    EXPECT_EQ(w->lbUpdateTime->text(), QStringLiteral("10\n11"));
    EXPECT_EQ(Value(0), QStringLiteral("1,000,000"));
    // Stored from the second line, the one with the blank code. The NTD line fills the grid.
    EXPECT_EQ(a1->XPLClosePL, Currency(6500));
    EXPECT_EQ(a1->XPLku, Currency(850000));
    EXPECT_EQ(a1->XPLce, Currency(1020000));
    // The compact view by meaning in this layout.
    EXPECT_EQ(w->sumModel.Cell(0, 1), QStringLiteral("12,000"));
    EXPECT_EQ(w->sumModel.Cell(1, 1), QStringLiteral("6,500"));
    // The sum of the two rows above it: 12,000 + 6,500.
    EXPECT_EQ(w->sumModel.Cell(2, 1), QStringLiteral("18,500"));
    EXPECT_EQ(w->sumModel.Cell(4, 1), QStringLiteral("850,000"));
    EXPECT_EQ(w->sumModel.Cell(5, 1), QStringLiteral("1,500"));
    EXPECT_EQ(w->sumModel.Cell(8, 1), QStringLiteral("10:11:12"));

    // A locked reply is not taken; an unknown account is dropped and logged.
    w->LockLoad = true;
    w->Timer1Timer();
    // The reply stays in the queue while locked, and the first tick after the release takes it.
    EXPECT_EQ(w->XPLLists.size(), 1);
    w->LockLoad = false;
    w->Timer1Timer();
    EXPECT_EQ(w->XAcc(), other);
    EXPECT_EQ(w->lbCurrency->text(), QStringLiteral("美元計價商品"));
    EXPECT_EQ(a1->XPLku, Currency(850000)) << "no total line: figures untouched";
    w->AddXPL(QStringLiteral("999999") + sep + B1Line(QString()));
    w->Timer1Timer();
    EXPECT_EQ(w->XAcc(), other);
    // The unknown account's reply still leaves the queue; otherwise it would hold up the replies
    // behind it.
    EXPECT_TRUE(w->XPLLists.isEmpty());
}

TEST_F(XPLWindow, TheChosenCurrencyStaysOverTheNextReload)
{
    w->WriteXAcc(a1);
    const QStringList three{B1Line(QStringLiteral("USD")), B1Line(QStringLiteral("NTD")), B1Line(QStringLiteral("JPY"))};
    w->ReloadGridXPL(three);
    EXPECT_EQ(w->cbxCurrency->count(), 3);
    // Nothing is remembered yet, so NTD is picked although USD comes first.
    EXPECT_EQ(w->cbxCurrency->currentText(), QStringLiteral("NTD"));
    w->cbxCurrency->setCurrentIndex(2);
    w->cbxCurrencyChange();
    EXPECT_EQ(w->cbxCurrency->currentText(), QStringLiteral("JPY"));
    w->ReloadGridXPL(three);
    EXPECT_EQ(w->cbxCurrency->currentIndex(), 2);
    // The change handler is not called here: the index set in the box must be enough for the
    // reload to keep USD instead of falling back to NTD.
    w->cbxCurrency->setCurrentIndex(0);
    w->ReloadGridXPL(three);
    EXPECT_EQ(w->cbxCurrency->currentText(), QStringLiteral("USD"));
    // Nothing accepted: captions stay, values empty.
    w->ReloadGridXPL({QStringLiteral("short")});
    EXPECT_EQ(w->cbxCurrency->count(), 0);
    EXPECT_TRUE(Value(0).isEmpty());
    // The first column keeps its text so that the table does not collapse when a statement has no
    // usable line.
    EXPECT_EQ(w->gridModel.Cell(0, 0), QStringLiteral("前日餘額"));
}

TEST_F(XPLWindow, TheTwentySecondCountdownAndItsQuery)
{
    // isVisible() would be false for a window that is never shown; isVisibleTo() tells whether the
    // box would appear with it.
    ASSERT_TRUE(w->cbReQuery->isVisibleTo(w.get()));
    w->WriteXAcc(a1);
    w->cbReQuery->setCurrentIndex(1);
    w->cbReQueryChange();
    EXPECT_EQ(ini->ReadInteger(QStringLiteral("frmXPL"), QStringLiteral("ReQuery"), 0), 1);
    QStringList seen;
    // 80 steps of 250 ms make exactly 20 s. The ticks in the loop run from 0 to 19,750 ms, so none
    // of them may send the query; the tick after the loop falls on 20,000 ms.
    for (int step = 0; step < 80; ++step) {
        w->Timer1Timer();
        const QString text = w->LReQuery->text();
        // Keeps a text only when it differs from the last one, as most seconds are seen by four
        // ticks. A skipped or repeated number would still show in the list.
        if (seen.isEmpty() || seen.last() != text) seen << text;
        EXPECT_TRUE(queried.isEmpty()) << step;
        Advance(250);
    }
    QStringList expected;
    for (int n = 20; n >= 1; --n) expected << QStringLiteral("倒數 %1 秒後自動查詢").arg(n);
    // The last ticks, from 19,250 ms on, have less than a second left and show an empty text.
    expected << QString();
    EXPECT_EQ(seen, expected);
    // 20 s after the change: the query goes out and the count starts again.
    w->Timer1Timer();
    EXPECT_EQ(queried, QList<TXAcc*>{a1});
    EXPECT_EQ(w->LReQuery->text(), QStringLiteral("倒數 20 秒後自動查詢"));
    // "手動" stops it and shows no count.
    w->cbReQuery->setCurrentIndex(0);
    w->cbReQueryChange();
    // Longer than the old interval, so a countdown still running would send a second query.
    Advance(30000);
    w->Timer1Timer();
    EXPECT_EQ(queried.size(), 1);
    EXPECT_TRUE(w->LReQuery->text().isEmpty());
}

TEST_F(XPLWindow, OneKeyCombinationIsSentSignedAndHeldForItsDelay)
{
    // In seconds: the button is still off after 4,900 ms and on again at 5,000 ms, once a tick has
    // looked at the clock.
    w->Delay233 = 5;
    w->WriteXAcc(a1);
    ASSERT_TRUE(w->btn233->isEnabled());
    w->btn233Click();
    EXPECT_EQ(prompts.questions.size(), 1) << "asked first while nothing says otherwise";
    EXPECT_EQ(sent233, QList<TXAcc*>{a1});
    // The branch in the signed text comes from the CompanyID callback, not from the account's own
    // F03, and the time from the injected clock.
    EXPECT_EQ(signs, QStringList{QStringLiteral("func=233|branch=C01|acc=0007777|DateTime=20261215-101112")});
    EXPECT_FALSE(w->btn233->isEnabled());
    Advance(4900);
    w->Timer1Timer();
    EXPECT_FALSE(w->btn233->isEnabled());
    Advance(100);
    w->Timer1Timer();
    EXPECT_TRUE(w->btn233->isEnabled());

    // A refused question sends nothing and keeps the button.
    prompts.answer = false;
    w->btn233Click();
    EXPECT_EQ(sent233.size(), 1);
    EXPECT_TRUE(w->btn233->isEnabled());

    // With certificates required, the account's certificate and password first.
    prompts.answer = true;
    certRequired = true;
    // Each refusal is provoked alone: first no certificate, then a certificate without a verified
    // password. Neither click may send, and the errors must appear in this order.
    a1->ekeyed = false;
    w->btn233Click();
    a1->ekeyed = true;
    a1->logined = false;
    w->btn233Click();
    EXPECT_EQ(sent233.size(), 1);
    EXPECT_EQ(DefaultSink().errors(),
              (QStringList{QStringLiteral("此帳號 ") + a1->AccNoName() + QStringLiteral(" 尚未設定憑證，不可一鍵最佳化 !"),
                           QStringLiteral("此帳號 ") + a1->AccNoName()
                               + QStringLiteral(" 尚未驗證電子密碼，不可一鍵最佳化 !")}));
    // The account's own flag for its password, separate from the fixture's logined, which stands
    // for the whole program's login.
    a1->logined = true;
    w->btn233Click();
    EXPECT_EQ(sent233.size(), 2);
}

TEST_F(XPLWindow, TheAutomaticQueryAsksTheAccountsNamed)
{
    // With two accounts named, other is expected before a1, although a1 was added and named first;
    // the comparison is by order, so a change in how the list is walked shows here. Without a
    // login nobody is asked, whatever the setting says.
    struct Case {
        const char* setting;
        bool logined;
        QList<TXAcc*> asked;
    } cases[] = {
        {"0007777", true, {a1}},
        {"0007777,0001111", true, {other, a1}},
        {"", true, {}},
        {"0007777", false, {}},
    };
    for (const Case& c : cases) {
        // One window serves all the cases, so what an earlier case asked for must be cleared.
        queried.clear();
        w->AutoXPLID = QString::fromLatin1(c.setting);
        logined = c.logined;
        w->tmr_AutoXPLTimer();
        // As vectors: comparing two empty lists hands memcmp a null pointer.
        EXPECT_EQ(std::vector<TXAcc*>(queried.begin(), queried.end()), std::vector<TXAcc*>(c.asked.begin(), c.asked.end()))
            << c.setting;
    }
}

TEST_F(XPLWindow, DemoStatementAndTheStoredView)
{
    IsDemo = true;
    XPLfun = 218;
    // SetUp() built its window for layout 225 outside demo mode; this one is built after both
    // globals changed.
    MakeWindow();
    w->btn218Click();
    EXPECT_EQ(w->cbxCurrency->currentText(), QStringLiteral("NTD"));
    EXPECT_EQ(Value(0), QStringLiteral("300.00"));
    EXPECT_EQ(Value(1), QStringLiteral("400.00"));
    EXPECT_EQ(w->gridModel.rowCount(), 22);

    w->cbxDisp->setCurrentIndex(1);
    w->cbxDispChange();
    EXPECT_EQ(w->NB->currentIndex(), 1);
    const int size = w->GridXPL->font().pointSize();
    w->Zoom(1);
    EXPECT_EQ(w->GridXPL->font().pointSize(), size + 1);
    MakeWindow();
    // Nothing was set on this new window: the view and the font size come from the ini that both
    // windows share.
    EXPECT_EQ(w->cbxDisp->currentIndex(), 1);
    EXPECT_EQ(w->NB->currentIndex(), 1);
    EXPECT_EQ(w->GridXPL->font().pointSize(), size + 1);
    for (int i = 0; i < 40; ++i) w->Zoom(-1);
    // Forty steps down would go far below this, so 8 points is the lower limit of Zoom().
    EXPECT_EQ(w->GridXPL->font().pointSize(), 8);
}

TEST_F(XPLWindow, TheFiguresReachThePositionsWindowAndTheQuickTradeWindows)
{
    struct TQuickTrade : IQuickTradeXPL {
        void UpdateXPL(TXAcc* acc) override { seen << acc; }
        QList<TXAcc*> seen;
    } quickTrade;
    // Declared after quickTrade and therefore destroyed before it, so the registration never
    // outlives the object it points to.
    const TRegistration reg(ViewsServices().QuickTradeXPL, &quickTrade);
    TfrmRTXHolds positions(nullptr, nullptr);
    positions.Logined = [] { return true; };
    positions.WriteXAcc(a1);
    const TRegistration view(Services().RTXHoldsView, static_cast<IRTXHoldsView*>(&positions));
    w->WriteXAcc(a1);
    w->ReloadGridXPL({B1Line(QStringLiteral("NTD")), B1Line(QString())});
    EXPECT_EQ(quickTrade.seen, QList<TXAcc*>{a1});
    // Closed result less fee and tax: 6,500 - 1,000 - 500. Unlike the two fields below, this one
    // is shown with a comma.
    EXPECT_EQ(positions.ed_XPL1->text(), QStringLiteral("5,000"));
    EXPECT_EQ(positions.ed_XPL2->text(), QStringLiteral("850000"));
    EXPECT_EQ(positions.ed_XPL3->text(), QStringLiteral("1020000"));
}

TEST(XPLDayRoll, YesterdaysFigureIsKeptWhenTheDayChanged)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("A1損益.ini"));
    {
        TWenloIni ini(file);
        // Noon of the 14th: the time of day is there to show that only the date counts.
        ini.WriteTime(QStringLiteral("FtrOptsPL"), QStringLiteral("CurPLDate"), EncodeDate(2026, 12, 14) + 0.5);
        ini.WriteString(QStringLiteral("FtrOptsPL"), QStringLiteral("CurPL"), QStringLiteral("-1234.5"));
        ini.SaveToFile();
    }
    // Later on the same day: the call succeeds but must not move CurPL to LastPL.
    ASSERT_TRUE(TfrmXPL::RollPLDay(file, EncodeDate(2026, 12, 14) + 0.9));
    EXPECT_EQ(TWenloIni(file).ReadString(QStringLiteral("FtrOptsPL"), QStringLiteral("LastPL"), QString()), QString());
    // Only 0.6 of a day after the stored time, yet the date has changed, so the figure rolls over.
    ASSERT_TRUE(TfrmXPL::RollPLDay(file, EncodeDate(2026, 12, 15) + 0.1));
    const TWenloIni after(file);
    EXPECT_EQ(after.ReadString(QStringLiteral("FtrOptsPL"), QStringLiteral("LastPL"), QString()), QStringLiteral("-1234.5"));
    // The date is kept without the noon part that was written with CurPLDate.
    EXPECT_EQ(after.ReadTime(QStringLiteral("FtrOptsPL"), QStringLiteral("LastPLDate"), 0), EncodeDate(2026, 12, 14));
    // A new file stays as it is: today is its date.
    EXPECT_TRUE(TfrmXPL::RollPLDay(dir.filePath(QStringLiteral("B2損益.ini")), EncodeDate(2026, 12, 15)));
}

} // namespace
