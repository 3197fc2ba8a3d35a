/*
 * Decides whether a request may leave by running the checks that a table switches on for its
 * purpose. AccountRefusal stops at the first refusal, in the order parent account, hook, order
 * right, certificate, so that order also settles which text the user sees. CertRefusal holds the
 * last step and can be called alone.
 */
#include "model/trading/AccountGate.h"

#include "model/trading/AccDefs.h"

const QString kNoOrderRightText = QStringLiteral("此帳號無下單權限!");

namespace {

struct TPurposeChecks {
    bool Parent;      // the parent-account check runs
    const char* ParentKind;
    bool Hook;        // the account hook runs
    bool OrderRight;  // the order-right check runs
    const char* What; // the end of the certificate refusals
};

// Rows are picked by the number of the purpose, so the table must keep the order of TGatePurpose
// and gain a row whenever the enum gains a value.
const TPurposeChecks& ChecksOf(TGatePurpose p)
{
    // clang-format off
    static const TPurposeChecks table[] = {
        /* Order      */ {true,  "K", true,  true,  "不可下單!"},
        /* Cancel     */ {false, "K", true,  true,  "不可下單!"},
        /* CancelAll  */ {true,  "K", true,  true,  "不可下停利單!"},
        /* StopLoss   */ {true,  "K", false, true,  "不可下停損單!"},
        /* TakeProfit */ {true,  "",  false, true,  "不可下停利單!"},
        /* Trailing   */ {true,  "K", false, true,  "不可移停!"},
        /* Optimise   */ {false, "K", false, false, "不可一鍵最佳化 !"},
    };
    // clang-format on
    return table[size_t(p)];
}

TGateRefusal Refuse(const QString& kind, const QString& text, bool listed = false)
{
    return TGateRefusal{true, kind, text, listed};
}

} // namespace

QString AccText(const TAccObj* acc)
{
    // The number-name comes in the display language already.
    return QStringLiteral("此帳號 ") + (acc ? acc->AccNoName() : QString());
}

QString ParentAccountText(const QString& accText) { return accText + QStringLiteral(" 為母帳，不可下單!"); }

TGateRefusal CertRefusal(const TAccObj* acc, const QString& accText, TGatePurpose purpose)
{
    // A null account counts as not refused here; AccountRefusal has turned it away before it gets
    // this far.
    if (!acc) return {};
    const QString what = QString::fromUtf8(ChecksOf(purpose).What);
    if (!acc->ekeyed) return Refuse(QStringLiteral("K"), accText + QStringLiteral(" 尚未設定憑證，") + what);
    if (!acc->logined) return Refuse(QStringLiteral("K"), accText + QStringLiteral(" 尚未驗證電子密碼，") + what);
    return {};
}

TGateRefusal AccountRefusal(const IAccountChecks& checks, const TAccObj* acc, TGatePurpose purpose,
                            bool noOrderRightKnown)
{
    if (!acc || !checks.Available()) return Refuse(QString(), QString());
    const TPurposeChecks& c = ChecksOf(purpose);
    if (c.Parent && checks.ParentAccount(acc))
        return Refuse(QString::fromLatin1(c.ParentKind), ParentAccountText(AccText(acc)));
    if (c.Hook && checks.HookRefuses(acc)) return Refuse(QString(), QString());
    if (c.OrderRight && (noOrderRightKnown || checks.NoOrderRight()))
        return Refuse(QStringLiteral("E"), kNoOrderRightText, true);
    // The certificate is checked last and has no switch in the table. An account with ekeyed set
    // but logined clear is refused with the password text.
    if (checks.CertRequired()) return CertRefusal(acc, AccText(acc), purpose);
    return {};
}
