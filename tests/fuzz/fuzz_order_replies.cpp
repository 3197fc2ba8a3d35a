// Fuzz target: the gateway's order replies (stock 101, 501, 102, 502;
// futures 201, 202, 205; foreign 851, 852, 853), the proxy link's
// dispatcher and the sequence-number replies, over a stock and a futures
// order sent under the number 00000001.
//
// Input: lines (fuzz::Records; a first "!" line picks settings). The first
// byte of a line picks the reader (its value modulo 12: the ten replies in
// the order above, the dispatcher, a sequence-number reply); the rest is
// the reply. What the dispatcher queues is then taken as the order worker
// takes it.
//
// Nothing but the readers' own errors may leave a reader; afterwards the
// books keep their rules and every sequence number kept is eight digits.
#include <cstdint>
#include <utility>

#include "common/DateTime.h"
#include "common/Errors.h"
#include "gateway/GatewayServices.h"
#include "gateway/link/FormComu.h"
#include "gateway/reports/FtrAckMat.h"
#include "gateway/reports/StkAckMat.h"
#include "gateway/session/SessionGlobals.h"
#include "model/core/ProgramState.h"
#include "model/core/QELGlobals.h"
#include "model/market/FtrDefs.h"
#include "model/trading/AccDefs.h"
#include "model/trading/OdrStore.h"
#include "model/trading/XOdrBooks.h"
#include "tests/fuzz/FuzzWorld.h"

namespace {
using fuzz::Check;

struct Shell : IComuShell {
    bool Logined() const override { return true; }
    void doTerminat(const QString&, bool) override {}
    void ShowMessage(const QString&) override {}
    void StartNewQEL() override {}
    bool LoginStatusShowing() const override { return false; }
    void LoginStatusAddErr(const QString&) override {}
    void CloseLoginStatus() override {}
    void DebugLog(const QString&) override {}
    void StartLoginTimeOut(int) override {}
};

struct Worker : IOrderWorker {
    void ChkPThread() override {}
};

std::unique_ptr<TStk> NewStk(const char* id6)
{
    TStkMasterRec rec;
    rec.Id = QString::fromLatin1(id6);
    rec.Name = QStringLiteral("測試") + rec.Id.trimmed();
    rec.RefPrice = Currency(100);
    rec.CeilPrice = Currency(110);
    rec.FloorPrice = Currency(90);
    rec.IndustryId = QStringLiteral("24");
    rec.StkType = QStringLiteral("1");
    rec.MarkDayTrade = mdY;
    return std::make_unique<TStk>(rec);
}

// A stock and a futures order sent and waiting for their replies; the
// program state owns them and frees them with the input.
void SendOrders()
{
    GlobalMarket()->AddStk(NewStk("2330  "));
    auto* acc = new TAcc;
    acc->CompanyID = QStringLiteral("9A00");
    acc->BranchID = QStringLiteral("9A9");
    acc->AccNo = QStringLiteral("0012345");
    acc->AccNo6 = QStringLiteral("001234");
    AccList()->AddAcc(acc);
    TOdr* odr = OdrStore().Add(TOdr::CreateNewOdr(
        QStringLiteral("00000001"), acc, QStringLiteral("2330"), OTypes().FindOTypesById(QStringLiteral("0")), pNormal,
        bsBuy, 5, Currency(100), QString(), 0, olROD, mtLimit, nullptr, QString(), QString()));
    StkBooks().OdrsSent.AddOdr(odr);

    auto* xacc = new TXAcc;
    xacc->BranchID = QStringLiteral("098");
    xacc->AccNo = QStringLiteral("0012345");
    xacc->AccNo6 = QStringLiteral("001234");
    XAccList()->AddXAcc(xacc);
    auto f = std::make_unique<TFtr>(QStringLiteral("TX"), QStringLiteral("202601"));
    f->NewId3 = QStringLiteral("TXF");
    f->NewId = QStringLiteral("TXFA6");
    f->IdYYYYMM = QStringLiteral("TX     202601");
    TFtr* ftr = FtrList->AddFtr(std::move(f));
    TXOdr* xodr = OdrStore().Add(TXOdr::CreateNewFtrOdr(QStringLiteral("1"), QStringLiteral("00000001"), xacc, bsBuy,
                                                        ftr, 2, Currency(16500), false, mtLimit, olROD));
    XOdrBooks().XOdrsSent.AddXOdr(xodr);
}

void Reply(TfrmComu& comu, int reader, const QByteArray& reply)
{
    switch (reader) {
    case 0: comu.Proc101(reply); break;
    case 1: comu.Proc501(reply); break;
    case 2: comu.Proc102(reply); break;
    case 3: comu.Proc502(reply); break;
    case 4: comu.Proc201(reply); break;
    case 5: comu.Proc202(reply); break;
    case 6: comu.Proc205(reply); break;
    case 7: comu.Proc851(reply); break;
    case 8: comu.Proc852(reply); break;
    case 9: comu.Proc853(reply); break;
    case 10: comu.ProcProxyMsg(reply); break;
    default: comu.ProcGetSeqNo(reply); break;
    }
}

// The order worker's side of the dispatcher's queues.
void TakeQueued(TfrmComu& comu)
{
    struct Q {
        QByteArrayList TfrmComu::*queue;
        int reader;
    };
    static const Q kQueues[] = {{&TfrmComu::F101Que, 0}, {&TfrmComu::F102Que, 2}, {&TfrmComu::F201Que, 4},
                                {&TfrmComu::F202Que, 5}, {&TfrmComu::F205Que, 6}, {&TfrmComu::F851Que, 7},
                                {&TfrmComu::F852Que, 8}, {&TfrmComu::F853Que, 9}};
    for (const Q& q : kQueues) {
        const QByteArrayList items = std::exchange(comu.*q.queue, {});
        for (const QByteArray& item : items) Reply(comu, q.reader, item);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::EnsureApp("fuzz_order_replies");
    fuzz::DropSinks();
    QList<QByteArray> records = fuzz::Records(data, size);

    fuzz::ScopedState state;
    fuzz::ApplySettings(records);
    fuzz::FuzzGateway gateway;
    TRegistration gatewayReg(Services().Gateway, &gateway);
    Shell shell;
    TRegistration shellReg(GatewayServices().ComuShell, &shell);
    Worker worker;
    TRegistration workerReg(GatewayServices().Worker, &worker);
    TradingDate = EncodeDate(2026, 1, 5);
    StkAckMat().NoOdrMats.clear();
    ClearXReportLists();
    SendOrders();
    {
        TComuSettings settings;
        settings.PROXY = true;
        TfrmComu comu(nullptr, settings);
        for (const QByteArray& r : records) {
            try {
                Reply(comu, uchar(r.at(0)) % 12, r.mid(1));
                TakeQueued(comu);
            } catch (const EParseError&) {
            } catch (const EListError&) {
            }
        }
        fuzz::CheckProgramBooks();
        for (const QString& no : comu.OdrSeqNoList) {
            bool digits = no.size() == 8;
            for (QChar c : no) digits = digits && c.isDigit();
            Check(digits, "a sequence number kept is eight digits");
        }
    }
    StkAckMat().NoOdrMats.clear();
    ClearXReportLists();
    TradingDate = 0;
    return 0;
}
