// The trading day 004 and the login step list that loads the day's data
// after login: the trading day, the daily archive, the reference files of
// the enabled categories and the error texts.
#include <QDir>
#include <QFile>

#include "common/AnsiCodec.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/DayText.h"
#include "model/market/Contracts.h"
#include "gateway/link/FormComu.h"
#include "gateway/link/SessionHeader.h"
#include "model/market/QELDefs.h"
#include "model/core/QELGlobals.h"
#include "gateway/session/SessionGlobals.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "common/WenloXml.h"

namespace {
const QString kQueryTradingDay = QStringLiteral("查詢交易日.....");
const QString k004Failed = QStringLiteral("004失敗!! 原因: ");
const QString kBadDay = QStringLiteral("交易日期不是日期 ");
const QString kBadTime = QStringLiteral("交易時間不是時間 ");
constexpr int kEdition98 = 98;
constexpr int kEdition99 = 99;

// Which steps a list holds.
enum class TStepWhen { NotDemo, OldGetFile, Stk, Ftr, Foreign };

struct TStepRow {
    const char* id;
    TStepWhen when;
    int subSteps; // sub-steps used, from f1
    TFileStep f1, f2, f3;
};

// Step "01" is the trading day itself; every other step is a reference
// file. "15" runs last although its id sorts before "20".
constexpr TStepRow kFileStepRows[] = {
    {"02", TStepWhen::NotDemo, 2, TFileStep::GetZip01, TFileStep::UnzipWZIP, TFileStep::UnzipWZIP},
    {"03", TStepWhen::Stk, 3, TFileStep::GetTseT30Local, TFileStep::GetTseT30, TFileStep::ProcGetTseT30},
    {"04", TStepWhen::Stk, 3, TFileStep::GetOtcT30Local, TFileStep::GetOtcT30, TFileStep::ProcGetOtcT30},
    {"10", TStepWhen::Ftr, 3, TFileStep::GetP09FTLocal, TFileStep::GetP09FT, TFileStep::ProcGetP09FT},
    {"11", TStepWhen::Ftr, 3, TFileStep::GetP09OTLocal, TFileStep::GetP09OT, TFileStep::ProcGetP09OT},
    {"12", TStepWhen::Ftr, 3, TFileStep::GetP08FTLocal, TFileStep::GetP08FT, TFileStep::ProcGetP08FT},
    {"13", TStepWhen::Ftr, 3, TFileStep::GetP08OTLocal, TFileStep::GetP08OT, TFileStep::ProcGetP08OT},
    {"20", TStepWhen::Foreign, 3, TFileStep::GetRAHSTBLocal, TFileStep::GetRAHSTB, TFileStep::ProcGetRAHSTB},
    {"21", TStepWhen::Foreign, 3, TFileStep::GetMHSTBLocal, TFileStep::GetMHSTB, TFileStep::ProcGetMHSTB},
    {"22", TStepWhen::Foreign, 3, TFileStep::GetRAHRPCLocal, TFileStep::GetRAHRPC, TFileStep::ProcGetRAHRPC},
    {"15", TStepWhen::OldGetFile, 3, TFileStep::GetErrLocal, TFileStep::Get119Err, TFileStep::ProcGet119Err},
};

struct TSessionTime {
    const char* attr;
    const char* fallback;
    TDateTime* value;
};
const TSessionTime kSessionTimes[] = {
    {"openN", "0830", &OpenN},   {"closeN", "1330", &CloseN},   {"openF", "1400", &OpenF}, {"closeF", "1430", &CloseF},
    {"openO", "1340", &OpenO},   {"closeO", "1430", &CloseO},   {"openG", "0900", &OpenG}, {"closeG", "1500", &CloseG},
    {"openf1", "0800", &Openf1}, {"closef1", "1615", &Closef1},
};

ISessionShell* SShell() { return GatewayServices().SessionShell.Get(); }

// A date as "yyyymmdd", from 1900 on.
bool IsDayText(const QString& text)
{
    TDateTime day = 0;
    return ReadYmd(text, &day) && day >= EncodeDate(1900, 1, 1);
}

// The session-group line of an ftrdata element: apcode;open;close;work_date.
QString FlowGroupLine(const QDomElement& e)
{
    return e.attribute(QStringLiteral("apcode")) + QLatin1Char(';') + e.attribute(QStringLiteral("open"))
           + QLatin1Char(';') + e.attribute(QStringLiteral("close")) + QLatin1Char(';')
           + e.attribute(QStringLiteral("work_date"));
}

// A session time as "HHNN": four digits. Four digits past 23:59 are still
// read (the time's fallback stands in); anything else is no time.
bool IsHHNNText(const QString& text)
{
    if (text.size() != 4) return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9') return false;
    return true;
}

// The file of the program folder, its name matched without regard to case
// as the program's files are.
QString FindNoCase(const QString& dir, const QString& relative)
{
    QString at = dir;
    for (const QString& part : relative.split(QLatin1Char('/'))) {
        const QDir d(at);
        QString found;
        for (const QString& name : d.entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
            if (name.compare(part, Qt::CaseInsensitive) == 0) {
                found = name;
                if (name == part) break;
            }
        if (found.isEmpty()) return QString();
        at = d.filePath(found);
    }
    return at;
}
} // namespace

// ---- The step list ---------------------------------------------------------------

void TfrmComu::CreateExeLogin01()
{
    auto list = std::make_unique<TExeLoginList>();
    auto first = std::make_unique<TExeLogin>();
    first->f1 = [this](const QByteArray& a) { return GetTradingDay01(a); };
    first->f2 = [this](const QByteArray& a) { return ProcGetTradingDayXml01(a); };
    list->AddExeLogin("01", std::move(first));

    IFileSteps* files = GatewayServices().FileSteps.Get();
    auto slot = [this, files](TFileStep step) -> TExeEvent {
        if (!files || !files->HasFileStep(step)) return {};
        return [this, step](const QByteArray& a) { return FileStep(step, a); };
    };
    const bool old = Settings.OldGetFile;
    QStringList ids{QStringLiteral("01")};
    for (const TStepRow& row : kFileStepRows) {
        bool wanted = false;
        switch (row.when) {
        case TStepWhen::NotDemo: wanted = !IsDemo; break;
        case TStepWhen::OldGetFile: wanted = old; break;
        case TStepWhen::Stk: wanted = old && Settings.EnStk; break;
        case TStepWhen::Ftr: wanted = old && Settings.EnFtr; break;
        case TStepWhen::Foreign: wanted = old && Settings.EnForeign; break;
        }
        if (!wanted) continue;
        auto step = std::make_unique<TExeLogin>();
        step->f1 = slot(row.f1);
        step->f2 = slot(row.f2);
        if (row.subSteps > 2) step->f3 = slot(row.f3);
        list->AddExeLogin(row.id, std::move(step));
        ids.append(QLatin1String(row.id));
    }
    LogToMain(QStringLiteral("CreateExeLogin01 ") + ids.join(QLatin1Char(',')));
    if (SL01) FRetiredSL01.push_back(std::move(SL01));
    SL01 = std::move(list);
    if (FRunDepth == 0) FRetiredSL01.clear();
}

void TfrmComu::FreeExeLoginList()
{
    if (SL01) FRetiredSL01.push_back(std::move(SL01));
    if (FRunDepth == 0) FRetiredSL01.clear();
}

TSubRet TfrmComu::RunExeLogin()
{
    if (!SL01) return srErr;
    struct TDepth {
        TfrmComu& c;
        explicit TDepth(TfrmComu& comu) : c(comu) { ++c.FRunDepth; }
        ~TDepth()
        {
            if (--c.FRunDepth == 0) c.FRetiredSL01.clear();
        }
    } depth(*this);
    // The list that runs stays alive until the run returns, whatever its
    // handlers do to SL01.
    SL01->Run();
    return SL01 ? SL01->MState : srErr;
}

void TfrmComu::NextState(TSubRet aSubRet)
{
    if (SL01) SL01->NextState(aSubRet);
}

void TfrmComu::TimerTimeoutTimer()
{
    if (!SL01) return;
    // The zip socket's own time-out bounds its wait.
    if (RunExeLogin() == srWait && SktZip.state() == QAbstractSocket::UnconnectedState)
        if (ISessionShell* s = SShell()) s->AddLoginTimeout();
}

TSubRet TfrmComu::FileStep(TFileStep step, const QByteArray& aAns)
{
    IFileSteps* files = GatewayServices().FileSteps.Get();
    if (files && files->HasFileStep(step)) return files->RunFileStep(step, aAns);
    // The loader went away since the list was made: the step passes.
    NextState(srMNext);
    return srMNext;
}

// ---- 004 ----------------------------------------------------------------------------

TSubRet TfrmComu::GetTradingDay01(const QByteArray&)
{
    if (IsDemo) {
        const QString wanted = Settings.ExeDir + QStringLiteral("local/004.txt");
        const QString path = FindNoCase(Settings.ExeDir, QStringLiteral("local/004.txt"));
        QFile f(path);
        if (path.isEmpty() || !f.open(QIODevice::ReadOnly)) {
            ShowMessage(QStringLiteral("使用Demo模式 但是") + wanted + QStringLiteral(" 檔案不存在"));
            Terminate(QString(), false);
            // The program is ending: nothing more runs.
            NextState(srWait);
            return srWait;
        }
        QByteArrayList lines;
        for (QByteArray line : f.readAll().split('\n')) {
            if (line.endsWith('\r')) line.chop(1);
            lines.append(line);
        }
        ProcGetTradingDayXml01(lines.join('\n'));
        return SL01 ? SL01->MState : srErr;
    }
    AddProgress(kQueryTradingDay);
    if (Settings.PROXY) GWProXY(GatePort(4));
    NextState(srWait);
    return srWait;
}

QByteArray TfrmComu::Req004()
{
    ISessionShell* s = SShell();
    const THeader h =
        SessionHeader(QStringLiteral("004"), 9, Settings.PROXY ? proxyBranchID : QStringLiteral("000"),
                      Settings.PROXY ? proxyAccNo : (s ? s->LoginID() : QString()), s ? s->LoginPW() : QString());
    // The trading day turns at the reset time, not at midnight.
    const QString day = FormatDateTime(QStringLiteral("yyyymmdd"), NowUtc8() - GetResetTime());
    const QString body = day + (Product_NO == kEdition98 ? QStringLiteral(" ") : QStringLiteral("1"));
    return GateFrame::Make(ToAnsi(h.Data() + body));
}

QByteArray TfrmComu::Req004Xml()
{
    ISessionShell* s = SShell();
    TReq req = SessionReq(QStringLiteral("004"));
    req.set_branch_id(XmlEscape(Settings.PROXY ? proxyBranchID : QStringLiteral("000")));
    req.set_cust_id(XmlEscape(Settings.PROXY ? proxyAccNo : (s ? s->LoginID() : QString())));
    req.addXMLBody(QStringLiteral("qry_date"), FormatDateTime(QStringLiteral("yyyymmdd"), NowUtc8()));
    return GateFrame::Make(ToAnsi(req.xmldata()));
}

QString TfrmComu::TradingDayFault(const TWenloXml& xml)
{
    const QString sysdata = QStringLiteral("sysdata");
    // A day that is no date would date every request and settlement after
    // it: the answer is refused whole, as a refused 004 is. The fields are
    // read trimmed, as the session groups keep them.
    auto badDay = [](const QString& text) { return !text.isEmpty() && !IsDayText(text); };
    if (const QString last1 = xml.getretnamechildvalue(sysdata, QStringLiteral("last1")).trimmed(); badDay(last1))
        return kBadDay + EscapeControls(QString(QStringLiteral("last1=") + last1).left(40));
    // The settlement date as the session group keeps it (its fourth field,
    // trimmed): a ";" in a field before it moves it.
    for (QDomElement e = xml.ret().firstChildElement(QStringLiteral("ftrdata")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("ftrdata")))
        if (const QString day = TFlowGroup(QString(), FlowGroupLine(e)).SettleDate(); badDay(day))
            return kBadDay + EscapeControls(QString(QStringLiteral("work_date=") + day).left(40));
    // So is a session time that is no "HHNN": read as it stands it would
    // make up an hour ("8:45" would open at 00:45). A missing one is 00:00.
    for (const TSessionTime& t : kSessionTimes)
        if (const QString text = xml.getretnamechildvalue(sysdata, QLatin1String(t.attr));
            !text.isEmpty() && !IsHHNNText(text))
            return kBadTime + EscapeControls(QString(QString::fromLatin1(t.attr) + u'=' + text).left(40));
    return QString();
}

TSubRet TfrmComu::ProcGetTradingDayXml01(const QByteArray& aAns)
{
    TWenloXml xml;
    const QString err = xml.loadfromstring(aAns);
    if (!err.isEmpty()) LogToMain(QStringLiteral("GetGateFunc Error: ") + MaskForLog(err));
    // After login, with no login step list to fail, a refusal only goes to
    // the log: the day already in force stays, and the program goes on.
    auto refuse = [this](const QString& text) {
        if (Logined() && !SL01) {
            LogToMain(QStringLiteral("ProcGetTradingDayXml01 ") + text + QStringLiteral("; the trading day is kept"));
            return srErr;
        }
        LoginErr(text);
        return srErr;
    };
    if (xml.retcode() != QLatin1String("000000")) {
        LogToMain(QStringLiteral("ProcGetTradingDayXml01 Error: ") + EscapeControls(xml.retcode()));
        return refuse(k004Failed + EscapeControls(xml.retmsg()));
    }
    if (const QString bad = TradingDayFault(xml); !bad.isEmpty()) {
        LogToMain(QStringLiteral("ProcGetTradingDayXml01 Error: ") + bad);
        return refuse(k004Failed + bad);
    }

    const QString sysdata = QStringLiteral("sysdata");
    TradingDayStatus = xml.getretnamechildvalue(sysdata, QStringLiteral("status")) == u"1";
    // Compared as text with settlement dates: kept without blanks.
    Last1 = xml.getretnamechildvalue(sysdata, QStringLiteral("last1")).trimmed();
    for (const TSessionTime& t : kSessionTimes) {
        const QString text = xml.getretnamechildvalue(sysdata, QLatin1String(t.attr));
        *t.value = HHNNToTime(text, QLatin1String(t.fallback));
        if (!text.isEmpty() && *t.value != HHNNToTime(text, QString()))
            LogToMain(QStringLiteral("ProcGetTradingDayXml01 ") + QLatin1String(t.attr) + u'=' + text
                      + QStringLiteral(" no time of day, ") + QLatin1String(t.fallback) + QStringLiteral(" used"));
    }

    // A new list each day; instruments may still point at the groups of
    // the list before, so that one is kept.
    auto groups = std::make_unique<TFlowGroups>();
    groups->SetSorted(false);
    const QDomElement ret = xml.ret();
    for (QDomElement e = ret.firstChildElement(QStringLiteral("ftrdata")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("ftrdata"))) {
        const QString fgrp = e.attribute(QStringLiteral("fgrp"));
        const QString line = FlowGroupLine(e);
        groups->AddFlowGroup(std::make_unique<TFlowGroup>(fgrp, line));
        LogToMain(QStringLiteral("FlowGroups : ") + EscapeControls(fgrp) + QStringLiteral("->") + EscapeControls(line));
    }
    LogToMain(QStringLiteral("FlowGroups : ") + QString::number(xml.getretchildcount()));
    if (FlowGroups) FRetiredFlowGroups.emplace_back(FlowGroups);
    FlowGroups = groups.release();

    ISessionShell* s = SShell();
    if (Product_NO == kEdition99) {
        const TDateTime now = NowUtc8();
        HostDate = DateOf(now);
        HostClockOffset = 0;
        TradingDate = HostDate;
        const TimeParts tp = DecodeTime(now);
        const TDateTime hostTime = EncodeTime(tp.hour, tp.minute, tp.second, 0);
        if (s) s->SetHostTime(hostTime);
        OpenG = EncodeTime(9, 0, 0, 0);
        CloseG = EncodeTime(15, 0, 0, 0);
        MktDateTime = (s ? s->HostTime() : hostTime) + HostDate - GetResetTime();
    } else if (HostDate != 0) {
        TradingDate = DateOf(HostDate);
    }
    // Without a host time yet the trading date stays as the login set it:
    // the date part of nothing would date requests 1899-12-30.
    NextState(srMNext);
    return srMNext;
}
