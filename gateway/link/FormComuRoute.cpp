// The switchboard between gate functions and the code that builds their
// requests and reads their replies.
#include <algorithm>

#include "common/AnsiCodec.h"
#include "common/Clock.h"
#include "gateway/link/FormComu.h"
#include "model/core/QELGlobals.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "common/WenloXml.h"
#include "gateway/orders/OdrAckParse.h"

namespace {
const QString kUnlistedFrameErr = QStringLiteral("無法處理的主機回覆: ");
// How much of an unhandled reply the error list shows.
constexpr qsizetype kUnlistedShown = 200;
constexpr int kEdition99 = 99;

struct TReqRoute {
    int port;
    TGwReq req;
};
// Requests with one builder each; 10004, 10007, 10077 and 10119 choose theirs.
constexpr TReqRoute kReqRoutes[] = {
    {10000, TGwReq::Req000}, {10001, TGwReq::Req001}, {10005, TGwReq::Req005}, {10006, TGwReq::Req006},
    {10113, TGwReq::Req113}, {10213, TGwReq::Req213}, {10218, TGwReq::Req218}, {10225, TGwReq::Req218},
    {10219, TGwReq::Req219}, {10233, TGwReq::Req233}, {10513, TGwReq::Req513},
};

// A reference file: its request and parser, by the listed (Tse) or OTC
// market where the file has one of each.
struct TFileRoute {
    int ftx0;
    TGwReq reqTse, reqOtc;
    TGwProc procTse, procOtc;
};
constexpr TFileRoute kFileRoutes[] = {
    {30, TGwReq::Req119TseT30, TGwReq::Req119OtcT30, TGwProc::ProcGetTseT30, TGwProc::ProcGetOtcT30},
    {32, TGwReq::Req119T32, TGwReq::Req119T32, TGwProc::ProcGet119T32, TGwProc::ProcGet119T32},
    {33, TGwReq::Req119EStk, TGwReq::Req119EStk, TGwProc::ProcGetEStk, TGwProc::ProcGetEStk},
    {34, TGwReq::Req119SADNPER, TGwReq::Req119SADNPER, TGwProc::ProcGetSADNPER, TGwProc::ProcGetSADNPER},
    {37, TGwReq::Req119RAHSTB, TGwReq::Req119RAHSTB, TGwProc::ProcGetRAHSTB, TGwProc::ProcGetRAHSTB},
    {38, TGwReq::Req119MHSTB, TGwReq::Req119MHSTB, TGwProc::ProcGetMHSTB, TGwProc::ProcGetMHSTB},
    {39, TGwReq::Req119RAHRPC, TGwReq::Req119RAHRPC, TGwProc::ProcGetRAHRPC, TGwProc::ProcGetRAHRPC},
    {40, TGwReq::Req119TseT40, TGwReq::Req119OtcT40, TGwProc::ProcGetTseT40, TGwProc::ProcGetOtcT40},
    {45, TGwReq::Req119T45, TGwReq::Req119T45, TGwProc::ProcGet119T45, TGwProc::ProcGet119T45},
    {99, TGwReq::Req119Err, TGwReq::Req119Err, TGwProc::ProcGet119Err, TGwProc::ProcGet119Err},
    {320, TGwReq::Req119P09FT, TGwReq::Req119P09FT, TGwProc::ProcGetP09FT, TGwProc::ProcGetP09FT},
    {340, TGwReq::Req119P09OT, TGwReq::Req119P09OT, TGwProc::ProcGetP09OT, TGwProc::ProcGetP09OT},
    {360, TGwReq::Req119P08FT, TGwReq::Req119P08FT, TGwProc::ProcGetP08FT, TGwProc::ProcGetP08FT},
    {380, TGwReq::Req119P08OT, TGwReq::Req119P08OT, TGwProc::ProcGetP08OT, TGwProc::ProcGetP08OT},
};

const TFileRoute* FindFileRoute(int ftx0)
{
    for (const TFileRoute& r : kFileRoutes)
        if (r.ftx0 == ftx0) return &r;
    return nullptr;
}

struct TProcRoute {
    int func;
    TGwProc proc;
};
// Replies parsed at once; 10119, 10213, the order replies, -105 and -101
// have routes of their own.
constexpr TProcRoute kProcRoutes[] = {
    {10000, TGwProc::Proc000},       {10001, TGwProc::SktELoginRead},       {10004, TGwProc::ProcGetTradingDayXml01},
    {10005, TGwProc::ProcGetSASTCT}, {10006, TGwProc::ProcGet006},          {10077, TGwProc::Proc077},       {10007, TGwProc::Proc007},
    {10113, TGwProc::ProcGet113},    {10218, TGwProc::ProcGetXPL},          {10225, TGwProc::ProcGetXPL},
    {10219, TGwProc::ProcGetXHold},  {10233, TGwProc::ProcGet233},          {10308, TGwProc::ProcGet308},
    {10513, TGwProc::ProcGet513},    {GateCode::hcmdret, TGwProc::Proc862},
};

struct TQueueRoute {
    int func;
    QByteArrayList TfrmComu::*queue;
};
// Order replies wait for the order worker.
constexpr TQueueRoute kQueueRoutes[] = {
    {10101, &TfrmComu::F101Que}, {10501, &TfrmComu::F101Que}, {10102, &TfrmComu::F102Que}, {10502, &TfrmComu::F102Que},
    {10201, &TfrmComu::F201Que}, {10202, &TfrmComu::F202Que}, {10205, &TfrmComu::F205Que}, {10851, &TfrmComu::F851Que},
    {10852, &TfrmComu::F852Que}, {10853, &TfrmComu::F853Que},
};

QString Masked(const QByteArray& frame) { return FromAnsi(MaskForLog(QByteArrayView(frame))); }

QString ErrMsgOf(const QByteArray& frame) { return GetXmlAttr(FromAnsi(frame), QStringLiteral("msg")); }
} // namespace

// ---- Requests -------------------------------------------------------------------

void TfrmComu::GWProXY(int Port, TAccObj* Obj)
{
    QByteArray req;
    switch (Port) {
    case 10004: {
        // Both are built and one is sent.
        const QByteArray xml = Build(TGwReq::Req004Xml);
        const QByteArray fixed = Build(TGwReq::Req004);
        req = lates_Enabled ? xml : fixed;
        break;
    }
    case 10007: {
        const QByteArray x077 = Build(TGwReq::Req077);
        const QByteArray x007 = Build(TGwReq::Req007);
        req = Settings.En077 ? x077 : x007;
        break;
    }
    case 10077:
        req = Build(TGwReq::Req077);
        if (!Settings.OldGetFile)
            if (IGatewaySession* session = GatewayServices().Session.Get()) session->SetReq077Str(req);
        break;
    case 10119:
        if (const TFileRoute* r = FindFileRoute(FTX0)) req = Build(FTX0Mkt != smTse ? r->reqOtc : r->reqTse);
        break;
    default:
        for (const TReqRoute& r : kReqRoutes)
            if (r.port == Port) {
                req = Build(r.req, r.req == TGwReq::Req233 ? Obj : nullptr);
                break;
            }
        break;
    }
    // Edition 99 keeps the header's password field in the copy; the log
    // mask still takes it out.
    QByteArray copy = req;
    if (Product_NO != kEdition99) copy = MaskPwField(copy);
    // An empty entry costs nothing: the sender writes no byte for it.
    SendOnProxy(req,
                QStringLiteral("Req sent to APGW(") + QString::number(Port) + QStringLiteral(")= ") + Masked(copy));

    // Either login request ends in its reply or in the time-out.
    if ((Port == GatePort(77) || Port == GatePort(7)) && !Logined())
        if (IComuShell* shell = GatewayServices().ComuShell.Get()) shell->StartLoginTimeOut(Settings.LoginTimeOut);
}

// ---- Replies --------------------------------------------------------------------

void TfrmComu::ProcProxyMsg(const QByteArray& frame)
{
    if (frame.size() <= kShortFrame) {
        if (frame.toLower().contains("hello")) SendOnProxy(GateFrame::kOK);
        if (Logined()) return;
        if (frame.contains("<err msg")) {
            // The gateway refuses us before login: nothing can go on.
            const QString msg = ErrMsgOf(frame);
            AddErr(EscapeControls(msg));
            ShowMessage(msg);
            Terminate(Masked(frame), true);
        }
        return;
    }

    TWenloXml xml;
    const int func = GetGateFunc(frame, &xml);
    for (const TProcRoute& r : kProcRoutes)
        if (r.func == func) {
            Proc(r.proc, frame);
            return;
        }
    for (const TQueueRoute& r : kQueueRoutes)
        if (r.func == func) {
            // Loaded once: its handler takes the document as it is.
            if (xml.loaded()) KeepLoadedReply(frame, std::move(xml));
            RouteQueue(func, this->*r.queue, frame);
            return;
        }
    switch (func) {
    case 10119: Route119(frame); return;
    case 10213: Proc(Product_NO == 0 ? TGwProc::ProcGetXHold0 : TGwProc::ProcGetXHold1, frame); return;
    case GateCode::cmdret: Proc802(frame); return;
    case GateCode::ordret:
        LogToMain(QStringLiteral("ordret func"));
        if (IComuXml* xml = GatewayServices().ComuXml.Get()) xml->ProcOrder(frame);
        return;
    default: Unlisted(frame);
    }
}

void TfrmComu::RouteQueue(int func, QByteArrayList& queue, const QByteArray& frame)
{
    // Stock order replies are logged by the form the site uses.
    int logged = func;
    if (func == 10101 || func == 10501) logged = Settings.IsXML ? 10501 : 10101;
    if (func == 10102 || func == 10502) logged = Settings.IsXML ? 10502 : 10102;
    LogToMain(QString::number(logged) + QStringLiteral(" Ack ") + FrameLogCopy(frame));
    queue.append(frame);
    ChkPThread();
    if (IsDemo2 && &queue == &F101Que)
        LogToMain(QString::number(logged) + QStringLiteral(" Q= ") + QString::number(queue.size()));
}

void TfrmComu::KeepLoadedReply(const QByteArray& frame, TWenloXml&& xml)
{
    if (FLoadedReplies.size() >= kLoadedRepliesMax) {
        // Full with replies still waiting (a burst): this one is not kept
        // and its handler loads it again, while the kept ones, handled
        // first, stay. More kept than waiting means some will never be
        // taken (a handler that reads the frame itself): they all go.
        qsizetype waiting = 0;
        for (const TQueueRoute& r : kQueueRoutes)
            if (std::find_if(kQueueRoutes, &r, [&](const TQueueRoute& q) { return q.queue == r.queue; }) == &r)
                waiting += (this->*r.queue).size();
        if (waiting >= FLoadedReplies.size()) return;
        FLoadedReplies.clear();
    }
    FLoadedReplies.insert(frame, std::make_shared<const TWenloXml>(std::move(xml)));
}

bool TfrmComu::LoadOdrReply(TWenloXml& xml, const QByteArray& frame, const char* func)
{
    const auto it = FLoadedReplies.constFind(frame);
    if (it == FLoadedReplies.cend()) return odrack::LoadXmlReply(xml, frame, func);
    xml = **it;
    FLoadedReplies.erase(it);
    return xml.reqgate_func().trimmed() == QLatin1String(func);
}

void TfrmComu::Route119(const QByteArray& frame)
{
    // The reply is the file last asked for.
    if (const TFileRoute* r = FindFileRoute(FTX0)) Proc(FTX0Mkt != smTse ? r->procOtc : r->procTse, frame);
}

void TfrmComu::Proc802(const QByteArray& frame)
{
    LogToMain(QStringLiteral("802 func"));
    TWenloXml xml;
    xml.setRetname(QStringLiteral("root"));
    const QString err = xml.loadfromstring(frame);
    if (!err.isEmpty()) {
        LogToMain(QStringLiteral("Get802 Error: ") + PassMark(err, false));
        return;
    }
    if (xml.getretnamechildvalue(QStringLiteral("cmdret"), QStringLiteral("status")) != QLatin1String("OK")) {
        LogToMain(QStringLiteral("Get802 status: NG"));
        return;
    }
    IComuXml* handler = GatewayServices().ComuXml.Get();
    const int count = xml.getretchildcount();
    bool hasBestSum = false;
    for (int i = 0; i < count; ++i) hasBestSum = hasBestSum || xml.getretchildname(i) == QLatin1String("bestsumlist");
    for (int i = 0; i < count; ++i) {
        const QString name = xml.getretchildname(i);
        if (name == QLatin1String("subacc_datas")) {
            LogToMain(QStringLiteral("802 func : ") + name);
            if (handler) handler->ProcFtrSubacc(xml);
            break;
        }
        if (name == QLatin1String("baltlist")) {
            LogToMain(QStringLiteral("802 func : ") + name);
            if (handler) handler->ProcFtrbaltlist(xml);
        } else if (name == QLatin1String("posilist")) {
            LogToMain(QStringLiteral("802 func : ") + name);
            if (handler) handler->ProcFtrposilist(xml);
        }
        // The previous-day positions are rebuilt after every child; each
        // rebuild gives the same result.
        if (hasBestSum) {
            LogToMain(QStringLiteral("802 func : bestsumlist"));
            if (handler) handler->ProcFtrbestsumlist01(xml);
        }
    }
    // Every pending account query ends with this reply.
    FQueries.EndDerivativeQueries();
    LogToMain(QStringLiteral("Proc802 End"));
}

void TfrmComu::Unlisted(const QByteArray& frame)
{
    if (frame.contains("<err msg")) {
        const QString msg = ErrMsgOf(frame);
        LogToMain(QStringLiteral(" <err msg show ") + msg);
        AddErr(EscapeControls(msg));
        return;
    }
    const QString text = FrameLogCopy(frame);
    LogToMain(QStringLiteral(" else") + text);
    // A peer that sends what no route knows must not flood the person.
    const qint64 now = UtcNowMs();
    if (FUnlistedErrShown && now - FLastUnlistedErr < kUnlistedErrGapMs) return;
    FUnlistedErrShown = true;
    FLastUnlistedErr = now;
    AddErr(kUnlistedFrameErr + EscapeControls(text.left(kUnlistedShown)));
}
