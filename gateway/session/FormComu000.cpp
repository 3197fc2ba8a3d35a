// Host time 000: the gateway's date and clock, the market date that follows
// the daily reset time and the newest local stock reference files, and the
// purge of today's temporary files at login.
#include <QDir>
#include <QFile>
#include <cmath>

#include "common/AnsiCodec.h"
#include "common/Clock.h"
#include "common/DayText.h"
#include "gateway/link/FormComu.h"
#include "gateway/link/SessionHeader.h"
#include "model/market/QELDefs.h"
#include "gateway/session/SessionGlobals.h"
#include "common/LogUtil.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"

namespace {
const QString kGwDateError = QStringLiteral("系統登入失敗!! 原因: Gateway\u3000日期錯誤!!");
const QString kDateDiffers = QStringLiteral("交易主機日期與您的PC時間不同，請檢查..");
// Eight digits of date and six of time: yyyymmddhhnnss.
constexpr int kBodyLen000 = 14;

ISessionShell* SShell() { return GatewayServices().SessionShell.Get(); }

// An empty text fails, and so does a sign or a blank, so toInt afterwards sees digits only.
bool AllDigits(const QByteArray& text)
{
    if (text.isEmpty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The whole-day part, as a date-time counts it.
TDateTime WholeDay(TDateTime dt) { return std::floor(dt); }

QString Ymd(TDateTime dt) { return FormatDateTime(QStringLiteral("yyyymmdd"), dt); }
} // namespace

// The header alone is the request, hence the body length 0. On the proxy path the proxy's branch
// and account stand in for the login ID.
QByteArray TfrmComu::Req000()
{
    ISessionShell* s = SShell();
    const THeader h =
        SessionHeader(QStringLiteral("000"), 0, Settings.PROXY ? proxyBranchID : QStringLiteral("000"),
                      Settings.PROXY ? proxyAccNo : (s ? s->LoginID() : QString()), s ? s->LoginPW() : QString());
    return GateFrame::Make(ToAnsi(h.Data()));
}

// Checks the frame, sets the host clock, and during login also derives the market date. A wrong
// length field fails the login, while an unreadable body only adds an error.
void TfrmComu::Proc000(const QByteArray& aAns)
{
    // The body length, characters 58-62 of the header.
    const QByteArray lenText = aAns.mid(1 + 57, 5).trimmed();
    if (!AllDigits(lenText) || lenText.toInt() != kBodyLen000) {
        LoginErr(kGwDateError);
        return;
    }
    // STX and the 62-character header come before the body and ETX after it, so a good frame has
    // 64 + 14 = 78 bytes.
    const QByteArray body = aAns.mid(63, aAns.size() - 64);
    TDateTime hostDate = 0, hostTime = 0;
    bool readable = body.size() == kBodyLen000 && AllDigits(body);
    if (readable) {
        const int h = body.mid(8, 2).toInt(), mi = body.mid(10, 2).toInt(), sec = body.mid(12, 2).toInt();
        readable = ReadYmd(QString::fromLatin1(body.left(8)), &hostDate) && h < 24 && mi < 60 && sec < 60;
        if (readable) hostTime = EncodeTime(h, mi, sec, 0);
        else hostDate = 0;
    }
    if (!readable) {
        // A clock that cannot be read changes nothing.
        LogToMain(QStringLiteral("Proc000 Error: ") + EscapeControls(LogCut(QByteArrayView(body))));
        AddErr(kGwDateError);
        return;
    }

    ISessionShell* s = SShell();
    HostDate = hostDate;
    HostClockOffset = 0;
    if (s) s->SetHostTime(hostTime);
    const TDateTime shownTime = s ? s->HostTime() : hostTime;
    const TDateTime now = NowUtc8();
    // Only the times of day are compared, as a fraction of a day: a host 30 seconds ahead gives
    // 30/86400. A PC set to another day does not change the offset.
    HostClockOffset = (shownTime - WholeDay(shownTime)) - (now - WholeDay(now));

    IComuShell* comuShell = GatewayServices().ComuShell.Get();
    // Outside the login the work ends here: TradingDate, MktDateTime, the T30 dates and the
    // temporary files stay as they are.
    if (!comuShell || !comuShell->LoginStatusShowing()) {
        AddErr(QStringLiteral("與中台對時成功 : ")
               + FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), shownTime + HostDate));
        return;
    }
    if (WholeDay(now) != WholeDay(HostDate)) comuShell->LoginStatusAddErr(kDateDiffers);
    TradingDate = WholeDay(HostDate);
    const QString gwDate = QStringLiteral("APGW日期:") + FormatDateTime(QStringLiteral("yyyy/mm/dd"), HostDate);
    if (s) {
        s->SetGwDate(gwDate);
        s->LoginStatusAddOK();
    }
    LogToMain(gwDate);

    sT30V = sT30T = sT30O = 0;
    // Before the reset time the market date is still the day before.
    HostDate = shownTime + HostDate - GetResetTime();
    // Taken before ApplyT30Dates can move HostDate, so the two may differ from here on. With a
    // reset time of 05:00, the 10th at 03:00 becomes the 9th at 22:00.
    MktDateTime = HostDate;
    LogToMain(QStringLiteral("MktDateTimeFile1 : ") + Ymd(HostDate));

    bool caption = false;
    // Before ClsBegin0, or on a day without trading, all three file dates count. Between ClsBegin0
    // and ClsBegin sT30V is cleared again, but HostDate has by then followed the newest of the
    // three. Later than both, HostDate stays.
    if (ChkBeforeTime(Settings.ClsBegin0) || !TradingDayStatus) {
        ApplyT30Dates();
        caption = true;
    } else if (ChkBeforeTime(Settings.ClsBegin)) {
        ApplyT30Dates();
        sT30V = 0;
        caption = true;
    }
    if (caption) {
        QString suffix;
        const std::pair<const char*, TDateTime> dates[] = {{"T30V", sT30V}, {"T30T", sT30T}, {"T30O", sT30O}};
        for (const auto& [name, date] : dates)
            if (date != 0) suffix += QLatin1String(name) + QStringLiteral(" : ") + Ymd(date) + QLatin1Char(',');
        if (!suffix.isEmpty() && s) {
            suffix.chop(1);
            s->AppendCaption(QLatin1Char('(') + suffix + QLatin1Char(')'));
        }
    }
    LogToMain(QStringLiteral("MktDateTimeFile2 : ") + Ymd(HostDate) + QLatin1Char(',') + Ymd(MktDateTime));

    // Today's temporary files are fetched again.
    if (Settings.TmpDir.isEmpty()) return;
    // The day is the PC's, not the host's, and it may stand anywhere in the name after a dot.
    const QString today = QLatin1Char('.') + Ymd(now);
    QDir tmp(Settings.TmpDir);
    for (const QString& name : tmp.entryList(QDir::Files))
        if (name.contains(today)) QFile::remove(tmp.filePath(name));
}

// False until the 077 reply has set ConfigLoaded. True on a day without trading or when HostDate
// is another day, as it is between midnight and the reset time. Otherwise the times are compared
// as text, so aTime needs its leading zero: at 08:30 "0830" is no longer before.
bool TfrmComu::ChkBeforeTime(const QString& aTime) const
{
    if (!ConfigLoaded) return false;
    const TDateTime now = NowUtc8();
    if (WholeDay(now) == WholeDay(HostDate) && TradingDayStatus)
        return FormatDateTime(QStringLiteral("hhnn"), now) < aTime;
    return true;
}

// The default stands in only for a time out of range, such as "2460". An empty text reads as 00:00
// and does not reach it.
TDateTime TfrmComu::HHNNToTime(const QString& aText, const QString& aDefault)
{
    auto read = [](const QString& text, TDateTime& out) {
        const int h = text.mid(0, 2).toInt(); // a part that does not read counts 0
        const int m = text.mid(2, 2).toInt();
        if (h < 0 || h > 23 || m < 0 || m > 59) return false;
        out = EncodeTime(h, m, 0, 0);
        return true;
    };
    TDateTime t = 0;
    if (read(aText, t)) return t;
    if (read(aDefault, t)) return t;
    return 0;
}

// Gives 0 when there is no folder, no matching name or no readable date in the names.
TDateTime TfrmComu::MaxFileDate(const QString& aKey) const
{
    TDateTime newest = 0;
    if (Settings.TmpDir.isEmpty()) return newest;
    for (const QString& name : QDir(Settings.TmpDir).entryList(QDir::Files)) {
        if (!name.contains(aKey)) continue;
        const QString field = GetField(QStringLiteral("."), name, 2);
        TDateTime day = 0;
        if (ReadYmd(field, &day)) newest = std::max(newest, day);
    }
    return newest;
}

void TfrmComu::ApplyT30Dates()
{
    sT30V = MaxFileDate(QStringLiteral("T30V"));
    sT30T = MaxFileDate(QStringLiteral("T30T"));
    sT30O = MaxFileDate(QStringLiteral("T30O"));
    // Files of the market day itself do not count. With HostDate on the 9th and files of the 8th,
    // 9th and 5th, the 9th becomes 0 and HostDate moves to the 8th at 00:00.
    const TDateTime day = WholeDay(HostDate);
    for (TDateTime* d : {&sT30V, &sT30T, &sT30O})
        if (*d == day) *d = 0;
    const TDateTime newest = std::max({sT30V, sT30T, sT30O});
    // The market date follows the newest local stock files of another day.
    if (newest != 0) HostDate = newest;
}
