#include "shell/certs/CAServer.h"

#include "model/trading/AccDefs.h"
#include "common/AnsiCodec.h"
#include "shell/certs/Cert.h"
#include "shell/certs/CertErrTexts.h"
#include "common/Errors.h"
#include "common/LogUtil.h"
#include "shell/certs/FormDWQFSCAPI.h"
#include "shell/certs/FormFSCAPI.h"
#include "model/trading/OdrDefs.h"
#include "model/core/ProgramState.h"
#include "model/core/Services.h"
#include "common/Sinks.h"
#include "shell/settings/SiteSettings.h"
#include "common/TextUtil.h"
#include "common/WenloIni.h"
#include "common/net/WinHttp.h"
#include "model/trading/XOdrDefs.h"

const QString TCAServer::DemoTradeText = QStringLiteral(
    "branch=098|acc=0000000|trade=FTR-New|FTRId=TXFC4|OdrLimit=ROD|Qty=1|Price=10000|DateTime=20240102-090000");

namespace {

const QString kVerify = QStringLiteral("TCAServer.Verify ");
const QString kCheckCA = QStringLiteral("TfrmEKey.DWQFSCheckCA ");
const QString kEKeyPath = QStringLiteral("/cgi-bin/ekey/webui/ekcavrfy.cgi");
// Site configuration names the certificate server; none is built in.
const QString kDefaultEKeyHost = QStringLiteral("127.0.0.1");
const QString kLoginPrefix = QStringLiteral("login=");
const QString kNoUrl = QStringLiteral(" 無網址");
const QString kNoAnswer = QStringLiteral("沒有回傳值");
const QString kWriteFailed = QStringLiteral(" 寫入驗章錯誤,網路連線異常: ");
const QString kHttpError = QStringLiteral("驗章HTTP錯誤...,");
const QString kRcode = QStringLiteral("rcode=");
const QString kCAStatus = QStringLiteral("CASTATUS=");
const QString kExpiring = QStringLiteral("31");
// An account without a certificate in the e-key table.
const QString kNoCert = QStringLiteral("找不到帳號憑證");

[[noreturn]] void Report(const QString& text)
{
    QelLog(kVerify + text);
    AddErr(text);
    throw ECertError(text);
}

QString ErrorText(const std::exception& e)
{
    if (const auto* q = dynamic_cast<const EQelError*>(&e)) return q->text();
    return QString::fromUtf8(e.what());
}

// "證券帳號: " or "期貨帳號: " + account number + " " + name.
QString AccText(const TAccObj* acc)
{
    const QString kind = acc->AccType == acXAcc ? QStringLiteral("期貨帳號: ") : QStringLiteral("證券帳號: ");
    return kind + acc->AccNo + QLatin1Char(' ') + acc->Name();
}

// A value as a URL query can carry it: what a query may hold stays as it
// is, anything else goes as "%" and its UTF-8 bytes ("|" becomes "%7C"),
// so the server's decoding gives back the very text that was signed.
QString QueryValue(const QString& text)
{
    static const QByteArray kept = "-._~!$&'()*+,;=:@/?";
    QString out;
    out.reserve(text.size());
    for (const char c : text.toUtf8()) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || kept.contains(c))
            out.append(QLatin1Char(c));
        else out.append(QStringLiteral("%%1").arg(u, 2, 16, QLatin1Char('0')).toUpper());
    }
    return out;
}

// The reply as text: the server answers in the code page of the program.
QString ReplyText(const QByteArray& bytes) { return FromAnsi(bytes); }

} // namespace

bool CodeAfterIsZero(const QString& reply, const QString& marker)
{
    const qsizetype at = reply.indexOf(marker);
    if (at < 0) return false;
    qsizetype i = at + marker.size();
    const qsizetype start = i;
    bool zero = true;
    while (i < reply.size() && reply[i] >= u'0' && reply[i] <= u'9') {
        if (reply[i] != u'0') zero = false;
        ++i;
    }
    return i > start && zero;
}

int ControlReplyCode(const QString& reply)
{
    const qsizetype bar = reply.indexOf(QLatin1Char('|'));
    return bar < 0 ? -1 : CodeOrMinus1(reply.left(bar));
}

TCARefusal ReadRefusal(const QString& reply)
{
    TCARefusal r;
    const qsizetype eq = reply.indexOf(QLatin1Char('='));
    if (eq >= 0) {
        const qsizetype end = reply.indexOf(QStringLiteral("||"), eq + 1);
        r.Code = end < 0 ? reply.mid(eq + 1) : reply.mid(eq + 1, end - eq - 1);
    }
    const qsizetype bars = reply.indexOf(QStringLiteral("||"));
    if (bars >= 0) r.Rest = reply.mid(bars);
    return r;
}

QString CAStatusCode(const QString& reply)
{
    const QString upper = reply.toUpper();
    const qsizetype at = upper.indexOf(kCAStatus);
    return at < 0 ? QString() : upper.mid(at + kCAStatus.size(), 2);
}

QString EKeyResult(const QString& reply)
{
    const qsizetype eq = reply.indexOf(QLatin1Char('='));
    return eq < 0 ? reply.left(4) : reply.mid(eq + 1, 4);
}

QString TCAServer::EKeyVerifyUrl(const TWenloIni& qel, const QString& shttps)
{
    const QString host = qel.ReadString(QStringLiteral("Ekey"), QStringLiteral("ip"), kDefaultEKeyHost);
    return shttps + QStringLiteral("://") + host + kEKeyPath;
}

TCAServer::TCAServer(ICertTable* table, const TWenloIni& globals, const QString& ekeyUrl)
    : table_(table),
      globals_(globals),
      ekeyUrl_(ekeyUrl),
      FHttp(std::make_unique<THTTP>())
{
}

TCAServer::~TCAServer() = default;

TCert* TCAServer::CertOf(const TCAObj& aObj) const
{
    if (const auto* cert = std::get_if<TCert*>(&aObj)) return *cert;
    const TAccObj* acc = nullptr;
    if (const auto* o = std::get_if<TOdr*>(&aObj)) acc = *o ? (*o)->AccObj() : nullptr;
    else if (const auto* x = std::get_if<TXOdr*>(&aObj)) acc = *x ? (*x)->AccObj() : nullptr;
    else if (const auto* a = std::get_if<TXAcc*>(&aObj)) acc = *a;
    return acc && table_ ? table_->AccCert(acc) : nullptr;
}

void TCAServer::Verify(const TCAObj& aObj, const QString& aTradeText)
{
    QelLog(QStringLiteral("TCAServer.Verify Start"));
    TCert* cert = CertOf(aObj);
    if (!cert) {
        QelLog(kVerify + kNoCert);
        throw ECertError(kNoCert);
    }
    switch (SignMode()) {
    case TSignMode::Control: VerifyControl(aObj, cert, aTradeText); break;
    case TSignMode::SecondBroker: VerifySecondBroker(cert, aTradeText); break;
    case TSignMode::Library: VerifyLibrary(cert, aTradeText); break;
    }
}

void TCAServer::VerifyControl(const TCAObj& aObj, TCert* cert, const QString& aTradeText)
{
    QelLog(QStringLiteral("TCAServer.Verify Start F1"));
    // A login signs and sends the bare ID.
    QString text = aTradeText;
    if (text.startsWith(kLoginPrefix)) text = text.mid(text.indexOf(QLatin1Char('=')) + 1);
    const QString query = FSCAPIURL + QStringLiteral("pid=") + QueryValue(cert->IdNo()) + QStringLiteral("&data=")
                          + QueryValue(text) + QStringLiteral("&sn=") + QueryValue(cert->SerialNo())
                          + QStringLiteral("&p1sign=") + cert->GetSignature(text) + QStringLiteral("&loginip=")
                          + QueryValue(GwExternalIP());
    QelLog(query);
    if (IsDemo) return;
    if (FSCAPIURL.isEmpty()) {
        // Sites without a certificate server run this way; it must not go unnoticed.
        QelLog(kVerify + QStringLiteral("未設定 FSCAPIURL, 驗章未送出"));
        return;
    }
    QelLog(QStringLiteral("FSCAPIURL:") + FSCAPIURL + QLatin1Char('.'));
    QString reply = ReplyText(FHttp->Get(query, cpNone));
    if (FHttp->RawHeader().isEmpty()) {
        QelLog(kHttpError + FHttp->ErrorText());
        reply.clear();
    }
    reply.remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    QelLog(QStringLiteral("驗章Respone:") + EscapeControls(LogCut(reply)));
    if (auto* const* o = std::get_if<TOdr*>(&aObj); o && *o) (*o)->KeyPass = true;
    if (auto* const* x = std::get_if<TXOdr*>(&aObj); x && *x) (*x)->KeyPass = true;

    const int code = ControlReplyCode(reply);
    if (code != 0) {
        const QString message = frmFSCAPI() ? TfrmFSCAPI::GetErrorMessage(code) : QString();
        QelLog(kVerify + message);
        throw ECertError(message);
    }
    QelLog(QStringLiteral("TCAServer.Verify end"));
}

void TCAServer::VerifySecondBroker(TCert* cert, const QString& aTradeText)
{
    QelLog(QStringLiteral("TCAServer.Verify Start B1"));
    if (DWQFSCAPIURL.isEmpty()) throw ECertError(kNoUrl);
    const QString idNo = cert->IdNo();
    QString body;
    try {
        const QString signature = cert->GetSignature(aTradeText);
        QelLog(QStringLiteral("TCAServer.Verify Before ") + signature);
        const QString encoded = UrlEncode(signature);
        QelLog(QStringLiteral("TCAServer.Verify After ") + encoded);
        body = QStringLiteral("txncode=WENLO&signature=") + encoded + QStringLiteral("&customerid=") + idNo;
    } catch (const std::exception& e) {
        const QString text = ErrorText(e);
        FailAccountsOfID(idNo, text);
        throw ECertError(text);
    }
    QelLog(QStringLiteral("TCAServer.Verify Start B2"));
    QelLog(DWQFSCAPIURL + QLatin1Char('?') + body);
    QString reply;
    try {
        reply = ReplyText(FHttp->Post(DWQFSCAPIURL, ToAnsi(body), cpNone)).trimmed();
    } catch (const std::exception& e) {
        Report(ErrorText(e));
    }
    if (FHttp->RawHeader().isEmpty()) Report(kWriteFailed + EscapeControls(reply));
    QelLog(QStringLiteral("Ans: ") + EscapeControls(LogCut(reply)));
    if (reply.isEmpty()) Report(kNoAnswer);
    if (CodeAfterIsZero(reply, kRcode)) {
        QelLog(QStringLiteral("TCAServer.Verify end"));
        return;
    }
    QelLog(QStringLiteral("TCAServer.Verify Err ") + EscapeControls(LogCut(reply)));
    const QString message = QStringLiteral("簽章有問，將無法下單，請檢查憑證! ") + RefusalText(reply);
    FailAccountsOfID(idNo, message);
    Report(message);
}

QString TCAServer::RefusalText(const QString& reply) const
{
    // "(" + code + ") " + words; the server's own words where the site has none.
    const TCARefusal r = ReadRefusal(reply);
    QString message = CAErrMsgText(globals_, CodeOrMinus1(r.Code));
    if (message.contains(NotKnownText)) message = r.Rest;
    return QLatin1Char('(') + EscapeControls(r.Code) + QStringLiteral(") ") + EscapeControls(message);
}

void TCAServer::VerifyLibrary(TCert* cert, const QString& aTradeText)
{
    QelLog(QStringLiteral("TCAServer.Verify Start E1"));
    const QString text = IsDemo ? DemoTradeText : aTradeText;
    const QString query = ekeyUrl_ + QLatin1Char('?') + QueryValue(text) + QStringLiteral("&Q7=")
                          + cert->GetSignature(text) + QStringLiteral("&Q8=MD5&Q9=") + QueryValue(cert->SerialNo())
                          + QStringLiteral("&idno=") + QueryValue(cert->IdNo())
                          + QStringLiteral("&cutype=S&sid=TOVEN&certformat=NBCA&certunit=ekey");
    QelLog(query);
    if (IsDemo) return;
    const QString reply = ReplyText(FHttp->Get(query, cpNone));
    if (FHttp->RawHeader().isEmpty()) {
        const QString text2 = kHttpError + FHttp->ErrorText();
        QelLog(kVerify + text2);
        throw ECertError(text2);
    }
    const QString result = EKeyResult(reply);
    if (result == QStringLiteral("0000")) {
        QelLog(QStringLiteral("TCAServer.Verify end"));
        return;
    }
    const QString message = EKeyServerErrText(EscapeControls(result));
    QelLog(kVerify + message);
    throw ECertError(message);
}

void TCAServer::FailAccountsOfID(const QString& aID, const QString& aMsg)
{
    const auto fail = [&](TAccObj* acc) {
        if (!acc || acc->ID != aID) return;
        acc->ekeyed = false;
        acc->logined = false;
        AddErr(AccText(acc) + aMsg);
    };
    if (TAccList* list = AccList())
        for (qsizetype i = 0; i < list->count(); ++i) fail(list->GetAcc(i));
    if (TXAccList* list = XAccList())
        for (qsizetype i = 0; i < list->count(); ++i) fail(list->GetXAcc(i));
    if (table_) table_->FailCertRows(aID, aMsg);
}

void TCAServer::DWQFSCheckCA(TAccObj* aObj, TCert* aCert)
{
    const auto fail = [](const QString& text) {
        QelLog(kCheckCA + text);
        throw ECertError(QLatin1Char(' ') + text);
    };
    // One request on a client of its own; the answer as trimmed text, or a
    // failure when no answer arrived.
    const auto post = [&](const QString& url, const QString& body, const QString& noHeader) {
        QString reply;
        try {
            THTTP http;
            reply = ReplyText(http.Post(url, ToAnsi(body), cpNone)).trimmed();
            if (http.RawHeader().isEmpty()) fail(noHeader + EscapeControls(reply));
        } catch (const ECertError&) {
            throw;
        } catch (const std::exception& e) {
            fail(ErrorText(e));
        }
        QelLog(QStringLiteral("Ans: ") + EscapeControls(LogCut(reply)));
        if (reply.isEmpty()) fail(kNoAnswer);
        return reply;
    };

    QelLog(QStringLiteral("DWQFSCheckCA Start"));
    if (!aObj || !aCert) fail(kNoCert);
    if (TfrmDWQFSCAPI* form = aCert->DWQ_FSCAPI(); form && form->DWQCapi1.getErrorCode() != 0)
        fail(QStringLiteral(" 本地驗章錯誤,") + QString::fromStdU16String(form->DWQCapi1.getErrorMessage()));
    if (DWQFSCAPILoginCheckURL.isEmpty()) fail(QStringLiteral("無網址"));

    const QString statusBody = QStringLiteral("userid=") + aCert->IdNo();
    QelLog(DWQFSCAPILoginCheckURL + QLatin1Char('?') + statusBody);
    const QString status = post(DWQFSCAPILoginCheckURL, statusBody, QStringLiteral("網路連線異常 "));
    const QString accText = AccText(aObj);
    QString warning;
    if (!CodeAfterIsZero(status.toUpper(), kCAStatus)) {
        const QString code = CAStatusCode(status);
        const QString message = accText + QStringLiteral(" (") + EscapeControls(code) + QStringLiteral(") ")
                                + CAErrMsgText(globals_, CodeOrMinus1(code));
        // The certificate is about to expire: say so once the login is through.
        if (code == kExpiring) warning = message;
        else fail(message);
    }

    if (DWQFSCAPIURL.isEmpty()) fail(kNoUrl);
    QString loginBody;
    try {
        loginBody = QStringLiteral("txncode=WENLO-LOGIN&signature=")
                    + UrlEncode(aCert->GetSignature(aObj->AccNo + QStringLiteral(" LOGIN.")))
                    + QStringLiteral("&customerid=") + aCert->IdNo();
    } catch (const std::exception& e) {
        fail(ErrorText(e));
    }
    QelLog(DWQFSCAPIURL + QLatin1Char('?') + loginBody);
    const QString reply = post(DWQFSCAPIURL, loginBody, kWriteFailed);
    if (!CodeAfterIsZero(reply, kRcode)) {
        QelLog(QStringLiteral("TCAServer.Verify Err ") + EscapeControls(LogCut(reply)));
        fail(accText + QLatin1Char(' ') + RefusalText(reply));
    }
    if (!warning.isEmpty()) {
        QelLog(QStringLiteral("TCAServer.Verify ExpiringMsg = ") + warning);
        AddErr(warning);
    }
    aObj->logined = true;
}
