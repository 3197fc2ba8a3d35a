// Fuzz target: the gateway session's reply parsers (login 077, host time
// 000, trading day 004, the 001 login replies) over whatever the gateway
// might send.
//
// Input: one mode byte, then the reply as it reaches the parser. Bits 0-2
// pick the parser (077, 000, 004, 001 of the login, 001 of an account);
// bits 3-4 the edition (0, 3, 4, 98); bit 5 a user already logged in; bit 6
// the login progress window; bit 7 the step list running.
//
// No reply may make a parser fail; the login reply makes at most one account
// per element it holds, each account in one list; the host clock changes
// only for a readable date and time.
#include <cstdint>

#include "model/trading/AccDefs.h"
#include "gateway/link/FormComu.h"
#include "tests/fuzz/FuzzWorld.h"
#include "model/core/ProgramState.h"
#include "model/core/QELGlobals.h"
#include "gateway/session/SessionGlobals.h"
#include "common/Sinks.h"
#include "common/DayText.h"
#include "model/market/Contracts.h"
#include "gateway/GatewayServices.h"
#include "tests/support/gateway/ComuTestView.h"

namespace {
using fuzz::Check;

struct Shell : IComuShell {
    bool logined = false;
    bool status = false;
    bool Logined() const override { return logined; }
    void doTerminat(const QString&, bool) override {}
    void ShowMessage(const QString&) override {}
    void StartNewQEL() override {}
    bool LoginStatusShowing() const override { return status; }
    void LoginStatusAddErr(const QString&) override {}
    void CloseLoginStatus() override {}
    void DebugLog(const QString&) override {}
    void StartLoginTimeOut(int) override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    fuzz::EnsureApp("fuzz_gateway_session");
    fuzz::DropSinks();
    const uint8_t mode = data[0];
    const QByteArray reply(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    fuzz::ScopedState state;
    static const int kEditions[] = {0, 3, 4, 98};
    Product_NO = kEditions[(mode >> 3) & 3];
    Shell shell;
    shell.logined = mode & 0x20;
    shell.status = mode & 0x40;
    TRegistration shellReg(GatewayServices().ComuShell, &shell);
    TComuSettings settings;
    settings.PROXY = true;
    settings.OldGetFile = true;
    {
        TfrmComu comu(nullptr, settings);
        ResetSessionGlobals();
        if (mode & 0x80) {
            comu.CreateExeLogin01();
            comu.RunExeLogin();
        }
        const TDateTime hostBefore = HostDate;
        switch (mode & 7) {
        case 0: {
            comu.Proc077(reply);
            const qsizetype elements = reply.count('<');
            Check(AccList()->count() + XAccList()->count() <= elements);
            for (qsizetype i = 0; i < AccList()->count(); ++i)
                Check(AccList()->GetAcc(i) && AccList()->GetAcc(i)->AccType == acAcc);
            for (qsizetype i = 0; i < XAccList()->count(); ++i)
                Check(XAccList()->GetXAcc(i) && XAccList()->GetXAcc(i)->AccType == acXAcc);
            break;
        }
        case 1: {
            comu.Proc000(reply);
            const QByteArray body = reply.mid(63, reply.size() - 64);
            bool digits = body.size() == 14;
            for (char c : body) digits = digits && c >= '0' && c <= '9';
            if (!digits) Check(HostDate == hostBefore);
            break;
        }
        case 2: {
            // A day in force before the reply: a refused reply leaves it.
            Last1 = QStringLiteral("19991231");
            OpenN = CloseN = 0.25;
            const TSubRet r = comu.ProcGetTradingDayXml01(reply);
            Check(r == srMNext || r == srErr);
            if (r == srErr) {
                Check(Last1 == QStringLiteral("19991231") && OpenN == 0.25 && CloseN == 0.25, "a refusal keeps the day");
            } else {
                Check(Last1.isEmpty() || ReadYmd(Last1), "last1 is a date or none");
                for (TDateTime t : {OpenN, CloseN, OpenF, CloseF, OpenO, CloseO, OpenG, CloseG, Openf1, Closef1})
                    Check(t >= 0 && t < 1, "a session time is a time of day");
                if (FlowGroups)
                    for (int i = 0; i < FlowGroups->Count(); ++i)
                        if (const TFlowGroup* g = FlowGroups->GetFlowGroup(i))
                            Check(g->SettleDate().isEmpty() || ReadYmd(g->SettleDate()), "a settlement date or none");
            }
            break;
        }
        case 3: comu.SktELoginRead(reply); break;
        case 5:
            // The fixed-form login's reply makes no account, whatever it holds.
            comu.Proc007(reply);
            Check(AccList()->count() == 0 && XAccList()->count() == 0);
            break;
        default: {
            auto* acc = new TAcc;
            acc->BranchID = QStringLiteral("101");
            acc->AccNo = QStringLiteral("0000001");
            AccList()->AddAcc(acc);
            ELoginAccs->AddAcc(acc);
            TComuTestView(comu).F001Acc() = acc;
            comu.SktELoginRead(reply);
            Check(TComuTestView(comu).F001Acc() == nullptr && ELoginAccs->count() == 0);
            break;
        }
        }
    }
    shellReg.Reset();
    ResetSessionGlobals();
    return 0;
}
