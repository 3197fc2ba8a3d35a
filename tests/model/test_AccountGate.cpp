// The account gate's shared parts as the order entry, the send steps and the
// margin window use them: the account text and the certificate refusals by
// purpose.
#include <gtest/gtest.h>
#include "common/TextUtil.h"
#include "model/trading/AccDefs.h"
#include "model/trading/AccountGate.h"

namespace {

struct CHTMode {
    explicit CHTMode(bool cht) : was(GetIsCHT()) { SetIsCHT(cht); }
    ~CHTMode() { SetIsCHT(was); }
    bool was;
};

} // namespace

TEST(AccountGate, TheAccountTextIsTheNumberNameShown)
{
    TXAcc acc;
    acc.AccNo = QStringLiteral("0005678");
    acc.SetName(QStringLiteral("張國華"));
    for (bool cht : {true, false}) {
        CHTMode mode(cht);
        EXPECT_EQ(AccText(&acc), QStringLiteral("此帳號 ") + DispStr(QStringLiteral("0005678-張國華")));
        // As the quick-trade windows wrote it, converting the shown name once more.
        EXPECT_EQ(AccText(&acc), QStringLiteral("此帳號 ") + DispStr(acc.AccNoName()));
    }
    CHTMode mode(false);
    EXPECT_EQ(ParentAccountText(AccText(&acc)),
              QStringLiteral("此帳號 ") + DispStr(QStringLiteral("0005678-張國華")) + QStringLiteral(" 為母帳，不可下單!"));
}

TEST(AccountGate, TheCertificateRefusalEndsByPurpose)
{
    struct Case {
        TGatePurpose purpose;
        bool ekeyed, logined;
        const char* text; // after the account text; empty: let through
    };
    // clang-format off
    const Case cases[] = {
        {TGatePurpose::Order, false, true, " 尚未設定憑證，不可下單!"},
        {TGatePurpose::Order, true, false, " 尚未驗證電子密碼，不可下單!"},
        {TGatePurpose::Order, false, false, " 尚未設定憑證，不可下單!"},
        {TGatePurpose::Optimise, false, true, " 尚未設定憑證，不可一鍵最佳化 !"},
        {TGatePurpose::Optimise, true, false, " 尚未驗證電子密碼，不可一鍵最佳化 !"},
        {TGatePurpose::CancelAll, true, false, " 尚未驗證電子密碼，不可下停利單!"},
        {TGatePurpose::Order, true, true, ""},
    };
    // clang-format on
    CHTMode mode(true);
    TXAcc acc;
    acc.AccNo = QStringLiteral("0005678");
    acc.SetName(QStringLiteral("王"));
    for (const Case& c : cases) {
        acc.ekeyed = c.ekeyed;
        acc.logined = c.logined;
        const TGateRefusal r = CertRefusal(&acc, AccText(&acc), c.purpose);
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(r.Refused, !text.isEmpty());
        EXPECT_EQ(r.Kind, text.isEmpty() ? QString() : QStringLiteral("K"));
        EXPECT_EQ(r.Text, text.isEmpty() ? QString() : QStringLiteral("此帳號 0005678-王") + text);
    }
    EXPECT_FALSE(CertRefusal(nullptr, QString(), TGatePurpose::Order).Refused);
}
