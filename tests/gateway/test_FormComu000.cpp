// Host time 000: the gateway clock, the market date and the local stock
// files that move it, and the time helpers.
#include <QFile>

#include "tests/support/gateway/SessionTestKit.h"

using namespace comutest;

namespace {
// Bytes 58 to 62 of the frame hold the body length as five digits. The default 00014 fits a
// yyyymmddhhnnss body; passing another value lets a test declare a different length.
QByteArray Reply000(const QByteArray& body, const QByteArray& bodyLen = "00014")
{
    QByteArray f = FixedFrame("000", body);
    f.replace(58, 5, bodyLen);
    return f;
}

TDateTime At(int y, int m, int d, int h = 0, int n = 0) { return EncodeDate(y, m, d) + EncodeTime(h, n, 0, 0); }
} // namespace

class FormComu000 : public SessionTest {
protected:
    // The name is joined straight to TmpDir, so TmpDir has to end with a separator. A failed
    // ASSERT leaves this helper but not the test that called it.
    void Touch(const char* name)
    {
        QFile f(settings.TmpDir + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    bool InTmp(const char* name) const { return QFile::exists(settings.TmpDir + QLatin1String(name)); }
    QString Ymd(TDateTime dt) const { return FormatDateTime(QStringLiteral("yyyymmdd hh:nn"), dt); }
};

TEST_F(FormComu000, TheRequestCarriesTheProxyIdentity)
{
    comu->proxyBranchID = QStringLiteral("9A9");
    comu->proxyAccNo = QStringLiteral("0012345");
    EXPECT_EQ(comu->Req000(), "\x02QK99999999"
                              "9A9"
                                  + QByteArray("0012345").leftJustified(15, ' ')
                                  + QByteArray("pw").leftJustified(20, ' ')
                                  + "000"
                                    "000000"
                                    "00000\x03\n");
    settings.PROXY = false;
    Renew();
    // STX and QK99999999 fill the first 11 bytes, so these 18 are the 3-byte branch and the
    // 15-byte account. Without the proxy they become 000 and the login ID.
    EXPECT_EQ(comu->Req000().mid(11, 18), "000A123456789     ");
}

TEST_F(FormComu000, AtLoginTheMarketDateFollowsResetTimeAndLocalFiles)
{
    // The market time is the clock less the reset time: 03:00 minus 5:30 gives 21:30 on 1 January.
    ScopedClock clock = ScopedClock::atUtc8(At(2024, 1, 2, 3, 0));
    shell.statusShowing = true;
    // T30V.2023 is too short for a date and T30V.20231399 has month 13; neither may win over
    // 20231229 in the caption.
    for (const char* f : {"T30V.20231229", "T30T.20231230.txt", "T30O.20240101", "T30V.2023", "T30V.20231399",
                          "P08.20240102.txt", "P08.20240101.txt", "x.20240102"})
        Touch(f);
    comu->Proc000(Reply000("20240102030000"));
    EXPECT_EQ(sshell.hostTime, EncodeTime(3, 0, 0, 0));
    EXPECT_EQ(TradingDate, EncodeDate(2024, 1, 2));
    EXPECT_EQ(sshell.gwDates, QStringList{QStringLiteral("APGW日期:2024/01/02")});
    EXPECT_TRUE(shell.statusErrs.isEmpty());
    // 03:00 is before the 05:30 reset: the market date is the day before.
    EXPECT_EQ(Ymd(MktDateTime), QStringLiteral("20240101 21:30"));
    // Not a trading day: the newest stock file of another day sets the date.
    EXPECT_EQ(Ymd(HostDate), QStringLiteral("20231230 00:00"));
    // The T30O file is dated later than the T30V and T30T files, yet HostDate stays at 20231230
    // and the caption leaves T30O out.
    EXPECT_EQ(comu->sT30O, 0);
    EXPECT_EQ(sshell.captions, QStringList{QStringLiteral("(T30V : 20231229,T30T : 20231230)")});
    EXPECT_TRUE(LogHas(QStringLiteral("MktDateTimeFile1 : 20240101")));
    EXPECT_TRUE(LogHas(QStringLiteral("MktDateTimeFile2 : 20231230,20240101")));
    // Today's temporary files go.
    EXPECT_FALSE(InTmp("P08.20240102.txt"));
    EXPECT_FALSE(InTmp("x.20240102"));
    EXPECT_TRUE(InTmp("P08.20240101.txt"));
    EXPECT_TRUE(InTmp("T30V.20231229"));
}

TEST_F(FormComu000, OnATradingDayTheClosingTimesDecideWhichFilesCount)
{
    // The two files carry different dates, so a caption shows which of them was counted.
    Touch("T30V.20231229");
    Touch("T30T.20231228");
    ConfigLoaded = true;
    TradingDayStatus = true;
    shell.statusShowing = true;
    const struct {
        int hour, minute;
        const char* caption;
    } cases[] = {
        {7, 30, "(T30V : 20231229,T30T : 20231228)"}, // before ClsBegin0
        {8, 0, "(T30T : 20231228)"},                  // before ClsBegin only
        {9, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hour * 100 + c.minute);
        ScopedClock clock = ScopedClock::atUtc8(At(2024, 1, 2, c.hour, c.minute));
        sshell.captions.clear();
        // Proc000 writes HostDate, so it is set again in each round to keep one case from deciding
        // the next.
        HostDate = EncodeDate(2024, 1, 2);
        // 7:30 gives 73000, padded to 073000. Without the padding the stamp would have 13 digits
        // against a declared 14.
        comu->Proc000(
            Reply000("20240102" + QByteArray::number(c.hour * 10000 + c.minute * 100).rightJustified(6, '0')));
        EXPECT_EQ(sshell.captions, c.caption ? QStringList{QString::fromUtf8(c.caption)} : QStringList());
    }
}

TEST_F(FormComu000, OutsideALoginTheTimeIsOnlyListed)
{
    ScopedClock clock = ScopedClock::atUtc8(At(2024, 1, 2, 10, 0));
    sshell.hostTime = 0;
    comu->Proc000(Reply000("20240103101112"));
    EXPECT_EQ(sink.errors(), QStringList{QStringLiteral("與中台對時成功 : 2024/01/03 10:11:12")});
    // HostDate follows the gateway's 3 January although the PC clock stands at 2 January, while
    // the market date stays unset.
    EXPECT_EQ(HostDate, EncodeDate(2024, 1, 3));
    EXPECT_EQ(MktDateTime, 0);
    // The offset is a fraction of a day: 10:11:12 less 10:00:00 is 0:11:12. The whole day between
    // the two dates is not part of it.
    EXPECT_NEAR(HostClockOffset, EncodeTime(0, 11, 12, 0), 1e-9);
}

TEST_F(FormComu000, ADifferentDateIsPointedOut)
{
    ScopedClock clock = ScopedClock::atUtc8(At(2024, 1, 2, 10, 0));
    shell.statusShowing = true;
    // The time of day equals the PC's, so the date alone causes the warning. TradingDate still
    // takes the gateway's date.
    comu->Proc000(Reply000("20240103100000"));
    EXPECT_EQ(shell.statusErrs, QStringList{QStringLiteral("交易主機日期與您的PC時間不同，請檢查..")});
    EXPECT_EQ(TradingDate, EncodeDate(2024, 1, 3));
}

TEST_F(FormComu000, AClockThatCannotBeReadChangesNothing)
{
    const QString text = QStringLiteral("系統登入失敗!! 原因: Gateway\u3000日期錯誤!!");
    // 7 is a marker value that none of these replies could produce, so any write to HostDate
    // shows.
    HostDate = 7;
    comu->Proc000(Reply000("2024010203000", "00013"));
    EXPECT_EQ(sshell.loginErrs, QStringList{text});
    // One stamp has a letter where the month starts, one has month 13 and one has hour 25. All
    // have 14 characters, so the length check cannot be what refuses them.
    for (const QByteArray& bad :
         {QByteArray("2024x102030000"), QByteArray("20241302030000"), QByteArray("20240102250000")}) {
        SCOPED_TRACE(bad.constData());
        sink.clear();
        comu->Proc000(Reply000(bad));
        EXPECT_EQ(sink.errors(), QStringList{text});
        EXPECT_EQ(HostDate, 7);
    }
    // The count is still the one from the 13-digit body: a bad value of the right length goes to
    // the error list and not to the login form.
    EXPECT_EQ(sshell.loginErrs.size(), 1);
}

TEST_F(FormComu000, ChkBeforeTime)
{
    // Unloaded settings give false even at 07:00. With settings loaded, a day without trading or a
    // host on another day gives true even at 09:00. Otherwise the clock decides, and 07:40 itself
    // no longer counts as before. The 05:00 in one host date shows that its time part is ignored.
    const struct {
        const char* name;
        bool loaded, status;
        TDateTime hostDate, now;
        bool before0740;
    } cases[] = {
        {"settings not loaded", false, true, EncodeDate(2024, 1, 2), At(2024, 1, 2, 7, 0), false},
        {"trading day, earlier", true, true, At(2024, 1, 2, 5, 0), At(2024, 1, 2, 7, 39), true},
        {"trading day, at the time", true, true, EncodeDate(2024, 1, 2), At(2024, 1, 2, 7, 40), false},
        {"no trading day", true, false, EncodeDate(2024, 1, 2), At(2024, 1, 2, 9, 0), true},
        {"the host on another day", true, true, EncodeDate(2024, 1, 1), At(2024, 1, 2, 9, 0), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedClock clock = ScopedClock::atUtc8(c.now);
        ConfigLoaded = c.loaded;
        TradingDayStatus = c.status;
        HostDate = c.hostDate;
        EXPECT_EQ(comu->ChkBeforeTime(QStringLiteral("0740")), c.before0740);
    }
}

TEST(HHNNToTime, ReadsHoursAndMinutesWithTheDefaultForNoTime)
{
    // The default steps in for digits outside the clock: 2561 gives 08:30 and 0960 gives 10:15.
    // Empty or non-numeric text gives 00:00 instead, and so does an unreadable default, as with
    // 2400 and bad!. Two digits are read as the hour.
    const struct {
        const char* text;
        const char* def;
        int hour, minute;
    } cases[] = {
        {"", "0830", 0, 0},    {"abcd", "0830", 0, 0},   {"2561", "0830", 8, 30}, {"0845", "0830", 8, 45},
        {"12", "0830", 12, 0}, {"2359", "0000", 23, 59}, {"2400", "bad!", 0, 0},  {"0960", "1015", 10, 15},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TfrmComu::HHNNToTime(QLatin1String(c.text), QLatin1String(c.def)), EncodeTime(c.hour, c.minute, 0, 0))
            << c.text << " / " << c.def;
}
