/*
 * Signs trade and login texts with an account's certificate, sends them to one of three kinds of
 * certificate server and turns each reply into a pass or an ECertError. Each request is an
 * exchange with its own worker thread. The worker only fills the answer and queues Finish, which
 * joins it and runs the continuation on the thread of context_. A continuation reports success by
 * calling its done callback with nullptr and failure by throwing, which Finish passes on to done.
 * Verify and DWQFSCheckCA are blocking forms of the Async methods, built on Wait.
 */
#include "shell/certs/CAServer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <optional>
#include <thread>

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

// Signed and put into the URL by VerifyLibrary in place of the real trade text while IsDemo is
// set, so no real order text appears in that URL.
const QString TCAServer::DemoTradeText = QStringLiteral(
    "branch=098|acc=0000000|trade=FTR-New|FTRId=TXFC4|OdrLimit=ROD|Qty=1|Price=10000|DateTime=20240102-090000");

namespace {

const QString kVerify = QStringLiteral("TCAServer.Verify ");
const QString kCheckCA = QStringLiteral("TfrmEKey.DWQFSCheckCA ");
const QString kEKeyPath = QStringLiteral("/cgi-bin/ekey/webui/ekcavrfy.cgi");
// Site configuration names the certificate server; none is built in.
const QString kDefaultEKeyHost = QStringLiteral("127.0.0.1");
// VerifyControl strips this prefix from the text before it signs it.
const QString kLoginPrefix = QStringLiteral("login=");
const QString kNoUrl = QStringLiteral(" 無網址");
const QString kNoAnswer = QStringLiteral("沒有回傳值");
const QString kWriteFailed = QStringLiteral(" 寫入驗章錯誤,網路連線異常: ");
const QString kHttpError = QStringLiteral("驗章HTTP錯誤...,");
const QString kRcode = QStringLiteral("rcode=");
// Upper case on purpose: replies are upper-cased before this marker is searched for, so
// "castatus=" is found too.
const QString kCAStatus = QStringLiteral("CASTATUS=");
// Compared with the two characters CAStatusCode returns. It is the one non-zero status that lets
// DWQFSCheckCAAsync go on to the login.
const QString kExpiring = QStringLiteral("31");
// An account without a certificate in the e-key table.
const QString kNoCert = QStringLiteral("找不到帳號憑證");

// Logs the text, adds it to the error list and throws. Since it never returns, the checks in
// VerifySecondBroker's continuation need no else branches.
[[noreturn]] void Report(const QString& text)
{
    QelLog(kVerify + text);
    AddErr(text);
    throw ECertError(text);
}

QString ErrorText(const std::exception& e)
{
    // The program's own exceptions keep their text as a QString; only the others go through
    // what(), read as UTF-8.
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
        // The cast keeps bytes above 0x7F positive where char is signed, so the hexadecimal form
        // below has exactly two digits.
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

// True only when at least one digit follows the first marker and the whole run of digits is zeros.
// With the marker "rcode=", "rcode=0000||ok" passes, while "rcode=0012", "rcode=" and a reply
// without the marker fail.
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

// The code is the text before the first "|", so "0|ok" gives "0" to convert. A reply without a
// bar, the empty one included, gives -1 and so can't pass.
int ControlReplyCode(const QString& reply)
{
    const qsizetype bar = reply.indexOf(QLatin1Char('|'));
    return bar < 0 ? -1 : CodeOrMinus1(reply.left(bar));
}

bool ControlReplyPasses(const QString& reply) { return ControlReplyCode(reply) == 0; }

// Splits a refusal into code and words. In "rcode=12||bad" the "=" is at 5 and the bars at 8, so
// Code is "12" and Rest is "||bad", bars included. Without "=" Code stays empty; without bars Code
// runs to the end and Rest stays empty.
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

// The two characters after the marker, whatever its case in the reply: "castatus=31||x" gives
// "31". Without the marker the result is empty, which the caller treats as a failed check.
QString CAStatusCode(const QString& reply)
{
    const QString upper = reply.toUpper();
    const qsizetype at = upper.indexOf(kCAStatus);
    return at < 0 ? QString() : upper.mid(at + kCAStatus.size(), 2);
}

// The four characters after the first "=", or the first four of a reply without one: both
// "a=0000xyz" and "0000xyz" give "0000". A shorter reply gives what there is and so doesn't pass.
QString EKeyResult(const QString& reply)
{
    const qsizetype eq = reply.indexOf(QLatin1Char('='));
    return eq < 0 ? reply.left(4) : reply.mid(eq + 1, 4);
}

bool EKeyResultPasses(const QString& reply) { return EKeyResult(reply) == QLatin1String("0000"); }

// The most specific cause wins: the error text, then the lack of an answer, then the HTTP status
// line. Text from outside is shortened and its control characters escaped before it reaches a log
// or a message.
QString TCAAnswer::FailureText() const
{
    if (!Error.isEmpty()) return EscapeControls(LogCut(Error));
    if (!Answered) return QStringLiteral("no answer");
    return EscapeControls(LogCut(StatusLine));
}

QString TCAServer::EKeyVerifyUrl(const TWenloIni& qel, const QString& shttps)
{
    const QString host = qel.ReadString(QStringLiteral("Ekey"), QStringLiteral("ip"), kDefaultEKeyHost);
    return shttps + QStringLiteral("://") + host + kEKeyPath;
}

// ---- Exchanges ------------------------------------------------------------------------

struct TCAServer::TExchange {
    // Null when the client could not be made or the program is stopping; no thread is started
    // then.
    std::unique_ptr<THTTP> Http;
    std::thread Thread;
    // Written by the thread before it hands the answer back; read after the join.
    TCAAnswer Answer;
    // Takes the answer after the join. It must call Done itself on success, or hand it to a
    // further Send; Finish calls Done only when this throws.
    TThen Then;
    TCADone Done;
};

// context_ belongs to the thread that builds this object, so the queued Finish calls run there.
TCAServer::TCAServer(ICertTable* table, const TWenloIni& globals, const QString& ekeyUrl)
    : table_(table),
      globals_(globals),
      ekeyUrl_(ekeyUrl),
      context_(std::make_unique<QObject>())
{
}

TCAServer::~TCAServer()
{
    // Answers not taken yet are dropped: their callers are going too.
    for (auto& [id, x] : exchanges_)
        if (x->Http) x->Http->Cancel();
    // All requests were cancelled before the first join, so the ends of the requests overlap
    // instead of adding up. The workers use raw pointers to the exchanges and to context_, so both
    // must live until every thread is joined.
    for (auto& [id, x] : exchanges_)
        if (x->Thread.joinable()) x->Thread.join();
    // Deleting the context also removes the Finish calls still queued for it, so none of them can
    // reach this object after it is gone.
    context_.reset();
    exchanges_.clear();
}

// Posts body when it is given, otherwise does a GET. Neither callback runs inside this call: even
// a request that can't start is finished through the event queue, so callers see one order of
// events.
void TCAServer::Send(const QString& url, const QByteArray* body, TThen then, TCADone done)
{
    auto x = std::make_unique<TExchange>();
    x->Then = std::move(then);
    x->Done = std::move(done);
    // A client that can't be made becomes a failed answer instead of an exception, so the
    // continuation handles it like any other failure.
    try {
        x->Http = std::make_unique<THTTP>();
    } catch (const std::exception& e) {
        x->Answer.Raised = true;
        x->Answer.Error = ErrorText(e);
    }
    // The program stops: nothing more goes out.
    if (stopping_ && x->Http) {
        x->Http.reset();
        x->Answer.Error = QStringLiteral("cancelled");
    }
    const std::uint64_t id = ++nextId_;
    // The exchange stays at its heap address when its owning pointer is moved, and Finish joins
    // the thread before it destroys it, so the worker may keep this pointer.
    TExchange* raw = x.get();
    exchanges_.emplace(id, std::move(x));
    QObject* context = context_.get();
    if (!raw->Http) {
        QMetaObject::invokeMethod(context, [this, id] { Finish(id); }, Qt::QueuedConnection);
        return;
    }
    raw->Http->RequestTimeout = ExchangeMs;
    const bool post = body != nullptr;
    // A copy, because the callers pass the address of a local buffer that is gone before the
    // worker is done with it.
    const QByteArray data = post ? *body : QByteArray();
    raw->Thread = std::thread([this, raw, id, context, url, post, data] {
        TCAAnswer& a = raw->Answer;
        THTTP& http = *raw->Http;
        try {
            QByteArray reply = post ? http.Post(url, data, cpNone) : http.Get(url, cpNone);
            // A cancelled request counts as unanswered even when its headers had already arrived.
            a.Answered = !http.RawHeader().isEmpty() && !http.Cancelled();
            a.Status = http.StatusCode();
            a.StatusLine = http.RawHeader().section(QStringLiteral("\r\n"), 0, 0);
            a.Error = http.Cancelled() ? QStringLiteral("cancelled") : http.ErrorText();
            // The body is kept only for a whole answer, so a reply that was cut off reaches the
            // continuations as empty text.
            if (a.Whole()) a.Body = std::move(reply);
        } catch (const std::exception& e) {
            a.Raised = true;
            a.Error = ErrorText(e);
        } catch (...) {
            // An exception that left the thread's function would end the program, so each kind is
            // turned into a failed answer here.
            a.Raised = true;
            a.Error = QStringLiteral("unknown failure");
        }
        // Must stay the worker's last step: Finish joins this thread and then destroys the
        // exchange, and the answer may not change after the hand-over.
        QMetaObject::invokeMethod(context, [this, id] { Finish(id); }, Qt::QueuedConnection);
    });
}

// Reached from the event queue or from FinishAllNow, and both may name the same exchange.
// Whichever comes first takes it; the other finds nothing and returns.
void TCAServer::Finish(std::uint64_t id)
{
    auto it = exchanges_.find(id);
    // Taken already (the program stopped while it ran).
    if (it == exchanges_.end()) return;
    std::unique_ptr<TExchange> x = std::move(it->second);
    // Removed before the continuation runs, because that may call Send and add to the container,
    // as the certificate check does for its second request.
    exchanges_.erase(it);
    // The join both ends the thread and makes its writes to Answer visible here, which is why
    // Answer needs no lock.
    if (x->Thread.joinable()) x->Thread.join();
    try {
        x->Then(x->Answer);
    } catch (...) {
        x->Done(std::current_exception());
    }
}

// Blocks until no exchange is left, including those the continuations start meanwhile. With
// cancel, stopping_ is set first, so a follow-up Send opens no connection and is finished as
// "cancelled" by the same loop. Without cancel, each join waits for the request to end by itself.
void TCAServer::FinishAllNow(bool cancel)
{
    if (cancel) {
        stopping_ = true;
        for (auto& [id, x] : exchanges_)
            if (x->Http) x->Http->Cancel();
    }
    while (!exchanges_.empty()) Finish(exchanges_.begin()->first);
}

// Runs an Async method to its outcome and rethrows its failure. The started function is called
// once, before any waiting, and may report its outcome at once; the loop is then never entered.
void TCAServer::Wait(const std::function<void(TCADone)>& started)
{
    // Shared with the callback, which may outlive a wait the stop ended.
    struct TState {
        bool Done = false;
        std::exception_ptr Failure;
        // Points to the loop on Wait's stack and is null without an application or once Wait has
        // its outcome, so a late callback finds no dead loop.
        QEventLoop* Loop = nullptr;
    };
    auto state = std::make_shared<TState>();
    // Without an application there is no event loop to wait in: each
    // exchange is taken as it ends.
    const bool looping = QCoreApplication::instance() != nullptr;
    std::optional<QEventLoop> loop;
    if (looping) loop.emplace();
    state->Loop = loop ? &*loop : nullptr;
    started([state](std::exception_ptr failure) {
        state->Done = true;
        state->Failure = failure;
        if (state->Loop) state->Loop->quit();
    });
    while (!state->Done) {
        if (!looping) {
            // Nothing out and no outcome: a path that never ended; never spin.
            if (exchanges_.empty()) throw ECertError(kNoAnswer);
            FinishAllNow(false);
            continue;
        }
        // User input is held back while other events, the queued Finish among them, still run. The
        // user therefore can't start a second order in the middle of this one.
        loop->exec(QEventLoop::ExcludeUserInputEvents);
        // The loop ended without the answer: the program stops, and no loop
        // runs any more; what is still out is cancelled and taken now.
        if (!state->Done) FinishAllNow(true);
    }
    state->Loop = nullptr;
    if (state->Failure) std::rethrow_exception(state->Failure);
}

// Capturing by reference works because Wait calls the lambda before it returns. Whatever the later
// continuations need is copied by the Async methods.
void TCAServer::Verify(const TCAObj& aObj, const QString& aTradeText)
{
    Wait([&](TCADone done) { VerifyAsync(aObj, aTradeText, std::move(done)); });
}

void TCAServer::DWQFSCheckCA(TAccObj* aObj, TCert* aCert)
{
    Wait([&](TCADone done) { DWQFSCheckCAAsync(aObj, aCert, std::move(done)); });
}

// ---- Verifications -------------------------------------------------------------------

TCert* TCAServer::CertOf(const TCAObj& aObj) const
{
    // A certificate passed in directly is used as it is. An order leads to its account, and the
    // account to its row in the certificate table. A null pointer on the way, or no table, gives
    // nullptr, which VerifyAsync reports as kNoCert.
    if (const auto* cert = std::get_if<TCert*>(&aObj)) return *cert;
    const TAccObj* acc = nullptr;
    if (const auto* o = std::get_if<TOdr*>(&aObj)) acc = *o ? (*o)->AccObj() : nullptr;
    else if (const auto* x = std::get_if<TXOdr*>(&aObj)) acc = *x ? (*x)->AccObj() : nullptr;
    else if (const auto* a = std::get_if<TXAcc*>(&aObj)) acc = *a;
    return acc && table_ ? table_->AccCert(acc) : nullptr;
}

// Failures before the request goes out, such as no certificate, an empty address or a signing
// error, also end in done. Callers thus have one place to handle errors and need no try of their
// own.
void TCAServer::VerifyAsync(const TCAObj& aObj, const QString& aTradeText, TCADone done)
{
    try {
        QelLog(QStringLiteral("TCAServer.Verify Start"));
        TCert* cert = CertOf(aObj);
        if (!cert) {
            QelLog(kVerify + kNoCert);
            throw ECertError(kNoCert);
        }
        switch (SignMode()) {
        case TSignMode::Control: VerifyControl(aObj, cert, aTradeText, done); break;
        case TSignMode::SecondBroker: VerifySecondBroker(cert, aTradeText, done); break;
        case TSignMode::Library: VerifyLibrary(cert, aTradeText, done); break;
        }
    } catch (...) {
        done(std::current_exception());
    }
}

void TCAServer::VerifyControl(const TCAObj& aObj, TCert* cert, const QString& aTradeText, TCADone done)
{
    QelLog(QStringLiteral("TCAServer.Verify Start F1"));
    // A login signs and sends the bare ID.
    QString text = aTradeText;
    // "login=A1" becomes "A1". This must come before the query is built, since the text sent as
    // data and the text signed have to be the same.
    if (text.startsWith(kLoginPrefix)) text = text.mid(text.indexOf(QLatin1Char('=')) + 1);
    const QString query = FSCAPIURL + QStringLiteral("pid=") + QueryValue(cert->IdNo()) + QStringLiteral("&data=")
                          + QueryValue(text) + QStringLiteral("&sn=") + QueryValue(cert->SerialNo())
                          + QStringLiteral("&p1sign=") + cert->GetSignature(text) + QStringLiteral("&loginip=")
                          + QueryValue(GwExternalIP());
    QelLog(query);
    // Tested only after the query is built, so a demo run still signs, and a signing error still
    // fails it; only the sending is left out.
    if (IsDemo) return done(nullptr);
    if (FSCAPIURL.isEmpty()) {
        // Sites without a certificate server run this way; it must not go unnoticed.
        QelLog(kVerify + QStringLiteral("未設定 FSCAPIURL, 驗章未送出"));
        return done(nullptr);
    }
    QelLog(QStringLiteral("FSCAPIURL:") + FSCAPIURL + QLatin1Char('.'));
    // The continuation outlives the reference, so it keeps its own copy. That copies only a
    // pointer: the order behind it must exist until the answer is taken.
    const TCAObj obj = aObj;
    Send(
        query, nullptr,
        [obj, done](const TCAAnswer& a) {
            QString reply = ReplyText(a.Body);
            // Only a whole answer of success is read; anything else counts as empty.
            if (!a.Success()) {
                QelLog(kHttpError + a.FailureText());
                reply.clear();
            }
            reply.remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
            QelLog(QStringLiteral("驗章Respone:") + EscapeControls(LogCut(reply)));
            if (auto* const* o = std::get_if<TOdr*>(&obj); o && *o) (*o)->KeyPass = true;
            if (auto* const* x = std::get_if<TXOdr*>(&obj); x && *x) (*x)->KeyPass = true;

            if (!ControlReplyPasses(reply)) {
                const int code = ControlReplyCode(reply);
                // A code that reads as 0 in some other way is no success either.
                const QString message =
                    frmFSCAPI() ? TfrmFSCAPI::GetErrorMessage(code == 0 ? -1 : code) : QString();
                QelLog(kVerify + message);
                throw ECertError(message);
            }
            QelLog(QStringLiteral("TCAServer.Verify end"));
            done(nullptr);
        },
        done);
}

void TCAServer::VerifySecondBroker(TCert* cert, const QString& aTradeText, TCADone done)
{
    QelLog(QStringLiteral("TCAServer.Verify Start B1"));
    // Checked before signing, so a missing address fails this call alone and leaves the accounts'
    // login state as it is.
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
        // A certificate that can't sign is useless to every account of this ID, so all of them are
        // marked before the error goes on as an ECertError.
        FailAccountsOfID(idNo, text);
        throw ECertError(text);
    }
    QelLog(QStringLiteral("TCAServer.Verify Start B2"));
    QelLog(DWQFSCAPIURL + QLatin1Char('?') + body);
    const QByteArray data = ToAnsi(body);
    Send(
        DWQFSCAPIURL, &data,
        [this, idNo, done](const TCAAnswer& a) {
            const QString reply = ReplyText(a.Body).trimmed();
            // The order matters: a raised error has no usable answer, an incomplete one has no
            // body to judge, and only a successful, non-empty reply is read for its rcode.
            if (a.Raised) Report(a.Error);
            if (!a.Whole()) {
                QelLog(kVerify + a.FailureText());
                Report(kWriteFailed + EscapeControls(reply));
            }
            // An error answer is the HTTP layer's failure, whatever its body says.
            if (!a.Success()) Report(a.FailureText());
            QelLog(QStringLiteral("Ans: ") + EscapeControls(LogCut(reply)));
            if (reply.isEmpty()) Report(kNoAnswer);
            if (CodeAfterIsZero(reply, kRcode)) {
                QelLog(QStringLiteral("TCAServer.Verify end"));
                return done(nullptr);
            }
            QelLog(QStringLiteral("TCAServer.Verify Err ") + EscapeControls(LogCut(reply)));
            const QString message = QStringLiteral("簽章有問，將無法下單，請檢查憑證! ") + RefusalText(reply);
            // Only a refusal by the server logs the accounts out. The connection and HTTP failures
            // above leave them as they were, so the user can try again.
            FailAccountsOfID(idNo, message);
            Report(message);
        },
        done);
}

// For "rcode=12||bad" the site's text for code 12 is looked up, giving "(12) " and that text. When
// the lookup answers with NotKnownText, the result is "(12) ||bad".
QString TCAServer::RefusalText(const QString& reply) const
{
    // "(" + code + ") " + words; the server's own words where the site has none.
    const TCARefusal r = ReadRefusal(reply);
    QString message = CAErrMsgText(globals_, CodeOrMinus1(r.Code));
    if (message.contains(NotKnownText)) message = r.Rest;
    return QLatin1Char('(') + EscapeControls(r.Code) + QStringLiteral(") ") + EscapeControls(message);
}

void TCAServer::VerifyLibrary(TCert* cert, const QString& aTradeText, TCADone done)
{
    QelLog(QStringLiteral("TCAServer.Verify Start E1"));
    // One variable feeds both the query and the signature, so the server checks the very text that
    // was signed, in a demo as well.
    const QString text = IsDemo ? DemoTradeText : aTradeText;
    const QString query = ekeyUrl_ + QLatin1Char('?') + QueryValue(text) + QStringLiteral("&Q7=")
                          + cert->GetSignature(text) + QStringLiteral("&Q8=MD5&Q9=") + QueryValue(cert->SerialNo())
                          + QStringLiteral("&idno=") + QueryValue(cert->IdNo())
                          + QStringLiteral("&cutype=S&sid=TOVEN&certformat=NBCA&certunit=ekey");
    QelLog(query);
    if (IsDemo) return done(nullptr);
    Send(
        query, nullptr,
        [done](const TCAAnswer& a) {
            if (!a.Success()) {
                const QString text2 = kHttpError + a.FailureText();
                QelLog(kVerify + text2);
                throw ECertError(text2);
            }
            const QString reply = ReplyText(a.Body);
            if (EKeyResultPasses(reply)) {
                QelLog(QStringLiteral("TCAServer.Verify end"));
                return done(nullptr);
            }
            // The four-character result is escaped first, because it comes from the server and
            // goes into a message for the log and the user.
            const QString message = EKeyServerErrText(EscapeControls(EKeyResult(reply)));
            QelLog(kVerify + message);
            throw ECertError(message);
        },
        done);
}

// Clears both login flags of every stock and futures account with this ID, adds one error line for
// each, then marks the ID's rows in the certificate table. Other IDs are untouched, and a missing
// list or table is passed over.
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

namespace {
// Unlike Report, this adds nothing to the error list; the caller gets the text only through the
// exception. The log line goes without the leading space.
[[noreturn]] void CheckFail(const QString& text)
{
    QelLog(kCheckCA + text);
    throw ECertError(QLatin1Char(' ') + text);
}

// A status or login answer as trimmed text, or a failure when no whole
// answer of success arrived.
QString CheckReply(const TCAAnswer& a, const QString& noHeader)
{
    // CheckFail never returns, so each test may rely on the ones before it, and the text returned
    // at the end is never empty. noHeader is the start of the message for an incomplete answer.
    if (a.Raised) CheckFail(a.Error);
    const QString reply = ReplyText(a.Body).trimmed();
    if (!a.Whole()) {
        QelLog(kCheckCA + a.FailureText());
        CheckFail(noHeader + EscapeControls(reply));
    }
    if (!a.Success()) CheckFail(a.FailureText());
    QelLog(QStringLiteral("Ans: ") + EscapeControls(LogCut(reply)));
    if (reply.isEmpty()) CheckFail(kNoAnswer);
    return reply;
}
} // namespace

// Two requests in a row: the certificate's status, then a signed login sent from the first one's
// continuation. A failure in either ends in done. aObj and aCert are kept as plain pointers and
// must exist until done has been called.
void TCAServer::DWQFSCheckCAAsync(TAccObj* aObj, TCert* aCert, TCADone done)
{
    try {
        QelLog(QStringLiteral("DWQFSCheckCA Start"));
        if (!aObj || !aCert) CheckFail(kNoCert);
        if (TfrmDWQFSCAPI* form = aCert->DWQ_FSCAPI(); form && form->DWQCapi1.getErrorCode() != 0)
            CheckFail(QStringLiteral(" 本地驗章錯誤,") + QString::fromStdU16String(form->DWQCapi1.getErrorMessage()));
        if (DWQFSCAPILoginCheckURL.isEmpty()) CheckFail(QStringLiteral("無網址"));

        const QString statusBody = QStringLiteral("userid=") + aCert->IdNo();
        QelLog(DWQFSCAPILoginCheckURL + QLatin1Char('?') + statusBody);
        const QByteArray data = ToAnsi(statusBody);
        Send(
            DWQFSCAPILoginCheckURL, &data,
            [this, aObj, aCert, done](const TCAAnswer& a) {
                const QString status = CheckReply(a, QStringLiteral("網路連線異常 "));
                const QString accText = AccText(aObj);
                QString warning;
                // "CASTATUS=00" goes straight on to the login. "CASTATUS=31" only sets the warning
                // and goes on too. Any other code, or a reply without the marker, ends the check
                // here.
                if (!CodeAfterIsZero(status.toUpper(), kCAStatus)) {
                    const QString code = CAStatusCode(status);
                    const QString message = accText + QStringLiteral(" (") + EscapeControls(code)
                                            + QStringLiteral(") ") + CAErrMsgText(globals_, CodeOrMinus1(code));
                    // The certificate is about to expire: say so once the login is through.
                    if (code == kExpiring) warning = message;
                    else CheckFail(message);
                }

                if (DWQFSCAPIURL.isEmpty()) CheckFail(kNoUrl);
                QString loginBody;
                try {
                    loginBody = QStringLiteral("txncode=WENLO-LOGIN&signature=")
                                + UrlEncode(aCert->GetSignature(aObj->AccNo + QStringLiteral(" LOGIN.")))
                                + QStringLiteral("&customerid=") + aCert->IdNo();
                } catch (const ECertError&) {
                    // Already the type the callers expect, so it passes unchanged; other
                    // exceptions are logged and converted by CheckFail below.
                    throw;
                } catch (const std::exception& e) {
                    CheckFail(ErrorText(e));
                }
                QelLog(DWQFSCAPIURL + QLatin1Char('?') + loginBody);
                const QByteArray login = ToAnsi(loginBody);
                // The same done goes along to the second exchange. The first continuation must not
                // call it on this path, or the caller would be told twice.
                Send(
                    DWQFSCAPIURL, &login,
                    [this, aObj, accText, warning, done](const TCAAnswer& b) {
                        const QString reply = CheckReply(b, kWriteFailed);
                        if (!CodeAfterIsZero(reply, kRcode)) {
                            QelLog(QStringLiteral("TCAServer.Verify Err ") + EscapeControls(LogCut(reply)));
                            CheckFail(accText + QLatin1Char(' ') + RefusalText(reply));
                        }
                        // Held back until the login has passed; when the login is refused, the
                        // caller gets the refusal and the warning is dropped.
                        if (!warning.isEmpty()) {
                            QelLog(QStringLiteral("TCAServer.Verify ExpiringMsg = ") + warning);
                            AddErr(warning);
                        }
                        // Set only after both answers have passed, and before done, so the caller
                        // already sees the account as logged in.
                        aObj->logined = true;
                        done(nullptr);
                    },
                    done);
            },
            done);
    } catch (...) {
        done(std::current_exception());
    }
}
