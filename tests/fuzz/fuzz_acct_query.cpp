// Fuzz target: the account-query replies (holdings 113 and 513, open
// positions 213 in both layouts, the position query 219, profit and loss,
// the one-key optimisation, the order error detail and the foreign-account
// reply) over whatever the gateway might send.
//
// Input: one mode byte, then the reply as it reaches the handler. Bits 0-3
// pick the handler; bit 4 sets the averages from the 219 records (FtrAve
// off); bit 5 has the position-query and foreign windows show the account.
//
// No reply may make a handler fail; every reply ends the query it answers
// (its marker is clear afterwards), and a foreign reply never leaves more
// commands waiting than were sent.
#include <cstdint>

#include "model/trading/AccDefs.h"
#include "model/market/ExFtrDefs.h"
#include "gateway/link/FormComu.h"
#include "model/market/FtrDefs.h"
#include "tests/fuzz/FuzzWorld.h"
#include "model/core/ProgramState.h"
#include "model/core/QELGlobals.h"
#include "common/Sinks.h"
#include "gateway/GatewayServices.h"

namespace {
using fuzz::Check;

struct Views : IAcctQueryViews {
    TXAcc* shown = nullptr;
    bool ftrAve = true;
    TXAcc* XHoldsAcc() const override { return shown; }
    void ClearXHolds() override {}
    void ReloadGridXHolds(const QStringList&) override {}
    void AddXPL(const QString&) override {}
    TXAcc* XExHoldsAcc() const override { return shown; }
    void ReloadGridXExHolds() override {}
    void UpdateExXPL(TXAcc*) override {}
    void SubscribeStk(TStk*, const QString&) override {}
    bool FtrAve() const override { return ftrAve; }
    bool G233Confirm() const override { return true; }
    void AddErrKind(const QString&, const QString&) override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    fuzz::EnsureApp("fuzz_acct_query");
    fuzz::DropSinks();
    const uint8_t mode = data[0];
    const QByteArray reply(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    fuzz::ScopedState state;
    Product_NO = (mode & 15) == 2 ? 0 : 1;
    auto* acc = new TAcc;
    acc->BranchID = QStringLiteral("9A9");
    acc->AccNo = QStringLiteral("0011111");
    AccList()->AddAcc(acc);
    auto* xacc = new TXAcc;
    xacc->BranchID = QStringLiteral("9A9");
    xacc->AccNo = QStringLiteral("0022222");
    XAccList()->AddXAcc(xacc);
    auto f = std::make_unique<TFtr>(QStringLiteral("FITX"), QStringLiteral("202403"));
    f->IdYYYYMM = QStringLiteral("FITX   202403");
    FtrList->AddFtr(std::move(f));
    OptList->AddOpt(std::make_unique<TOpt>(QStringLiteral("TXO"), Currency(16500), cpCall, QStringLiteral("202403")));
    ExFtrList->AddExFtr(std::make_unique<TExFtr>(QStringLiteral("CMEES"), QStringLiteral("202403")));

    Views views;
    views.ftrAve = !(mode & 0x10);
    if (mode & 0x20) views.shown = xacc;
    TRegistration viewsReg(GatewayServices().AcctViews, &views);
    TComuSettings settings;
    settings.PROXY = true;
    {
        TfrmComu comu(nullptr, settings);
        comu.AutoQryHoldTimer.stop();
        comu.OdrSeqNoList = {QStringLiteral("00000101"), QStringLiteral("00000102")};
        switch (mode & 15) {
        case 0:
            comu.Queries().SetHoldAcc(acc);
            comu.ProcGet113(reply);
            Check(!comu.Queries().HoldAcc());
            break;
        case 1:
            comu.Queries().SetHoldAcc(acc);
            comu.ProcGet513(reply);
            Check(!comu.Queries().HoldAcc());
            break;
        case 2:
            comu.Queries().SetAcc213(xacc);
            comu.ProcGetXHold0(reply);
            Check(!comu.Queries().Acc213());
            break;
        case 3:
            comu.Queries().SetAcc213(xacc);
            comu.ProcGetXHold1(reply);
            Check(!comu.Queries().Acc213());
            break;
        case 4:
            comu.Queries().SetAcc219(xacc);
            comu.ProcGetXHold(reply);
            Check(!comu.Queries().Acc219());
            break;
        case 5:
            comu.Queries().SetAcc218(xacc, comu.Queries().Date218());
            comu.ProcGetXPL(reply);
            Check(!comu.Queries().Acc218());
            break;
        case 6: comu.ProcGet233(reply); break;
        case 7: comu.ProcGet308(reply); break;
        default:
            comu.GethAcctinfo(xacc, QStringLiteral("hacctobj,hposilist"));
            comu.GethAcctinfo(xacc, QStringLiteral("hacctobj,hposilist"));
            comu.Proc862(reply);
            comu.Proc862(reply);
            Check(comu.ExHoldCmdsPending().size() <= 2);
            break;
        }
    }
    viewsReg.Reset();
    return 0;
}
