/*
 * Sets up order entry so that nothing leaves the process: the hub, entry, draws its numbers from
 * TTestTransport, which lists the send steps instead of carrying them out. OdrWorld registers
 * transport, prompts and login before it builds the state and the hub, then adds accounts and
 * products and sets the trading switches. The recording windows and views are not installed by the
 * fixture; OdrViews() starts empty and a test puts in what it needs. Accepted goes round the hub
 * and files a finished order straight into the store and the books.
 */
#pragma once
// What the order-entry tests share: a transport that hands out numbers and
// records the send steps, a login, recording windows, and a small trading
// world (program state, main state, the order hub, accounts and products).
#include <gtest/gtest.h>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>
#include <tuple>
#include <vector>
#include "model/trading/AccDefs.h"
#include "model/market/ExFtrDefs.h"
#include "model/market/FtrDefs.h"
#include "shell/mainwindow/MainState.h"
#include "shell/orders/OdrEntry.h"
#include "model/trading/OdrStore.h"
#include "shell/orders/OdrTransport.h"
#include "shell/orders/OdrViews.h"
#include "model/core/ProgramState.h"
#include "shell/mainwindow/Prompts.h"
#include "model/core/QELGlobals.h"
#include "model/core/Services.h"
#include "tests/support/shell/ShellTestKit.h"
#include "common/Sinks.h"
#include "shell/settings/SiteSettings.h"
#include "model/market/StkDefs.h"
#include "tests/support/TestMoney.h"
#include "model/trading/XOdrBooks.h"
#include "shell/ShellServices.h"

class TTestTransport : public IOdrTransport {
public:
    QString GetNextOdrSeqNo() override
    {
        // With left at 2 the calls give 87400001 and 87400002, then log an error and return an
        // empty text. A negative left is never lowered, so -1 does not run out. Numbers are padded
        // with zeros to eight digits.
        if (left == 0) {
            AddErr(kNoOdrSeqNoText);
            return {};
        }
        if (left > 0) --left;
        return QStringLiteral("%1").arg(++next, 8, 10, QLatin1Char('0'));
    }
    void RunSendStep(TOdrSendStep step) override { steps.append(step); }
    void StartGwOrderWatch() override { ++gwWatch; }
    bool EnFtrNoKey() const override { return enFtrNoKey; }
    // Every category starts disconnected; a test sets the ones it needs.
    bool AckMatConnected(TTradeCategory c) const override { return connected[c]; }
    bool OdrsApplied() const override { return applied; }
    void ChkPThread() override { ++wakes; }
    int QueuedReports() const override { return queued; }

    int next = 87400000;
    int left = -1; // numbers still to hand out; -1 without end
    QList<TOdrSendStep> steps;
    int gwWatch = 0;
    bool enFtrNoKey = false;
    bool connected[kTradeCategoryCount] = {};
    bool applied = true;
    int wakes = 0;
    int queued = 0;
};

// The login and branch can be changed by a test, the agent is fixed. The default branch is that of
// the securities account in OdrWorld, not that of the derivatives account, F02.
class TTestLogin : public ILoginIdentity {
public:
    QString LoginID() const override { return loginId; }
    QString AgentID() const override { return QStringLiteral("A01"); }
    QString BranchID() const override { return branchId; }
    QString loginId = QStringLiteral("A123456789");
    QString branchId = QStringLiteral("9A1");
};

class TRecordingPrompts : public IPrompts {
public:
    void ShowMessage(const QString& text) override { messages << text; }
    bool Confirm(const QString&, const QString& text) override
    {
        // Questions are kept apart from messages. Setting answer to false plays the user
        // declining.
        questions << text;
        return answer;
    }
    QStringList messages;
    QStringList questions;
    bool answer = true;
};

// A window that notes every call as one word.
class TRecordingQuickTrade : public IQuickTradeWindow {
public:
    void OdrChange(TOdr*) override { Note("OdrChange"); }
    void XOdrChange(TXOdr*) override { Note("XOdrChange"); }
    void SetResizeOpen(bool open) override { Note(open ? "ResizeOn" : "ResizeOff"); }
    void UpdateButtons(int) override { Note("UpdateButtons"); }
    void AdjStyle() override { Note("AdjStyle"); }
    void AdjMulOrds() override { Note("AdjMulOrds"); }
    void AdjFormWidth() override { Note("AdjFormWidth"); }
    void UpdateAccVols(const QString& s) override { Note("UpdateAccVols " + s.toStdString()); }
    void UpdateXAccVols(const QString& s) override { Note("UpdateXAccVols " + s.toStdString()); }

    QStringList calls;
    bool fails = false;

private:
    void Note(const std::string& call)
    {
        // Noted before the throw, so a failing window still shows that it was called. With fails
        // set, every call of the interface throws.
        calls << QString::fromStdString(call);
        if (fails) throw std::runtime_error("window gone");
    }
};

// One object for four interfaces. Its single UpdateXOdr serves both the order list and the foreign
// positions view, so listXOdrs cannot tell which of the two was called; TTestExHolds can.
class TTestViews : public IQuickTradeRegistry, public IXOdrsView, public IXExHoldsView, public ICutXOrd {
public:
    QList<IQuickTradeWindow*> QuickTradeForms() const override { return windows; }
    bool FShowing() const override { return showing; }
    void UpdateOdr(TOdr* o) override { listOdrs << o; }
    void UpdateXOdr(TXOdr* o) override { listXOdrs << o; }
    // The same quantity for every product.
    int GetQty(TQuote*) const override { return cutQty; }

    // Not owned; the windows must live as long as they are listed here.
    QList<IQuickTradeWindow*> windows;
    bool showing = true;
    QList<TOdr*> listOdrs;
    QList<TXOdr*> listXOdrs;
    int cutQty = 0;
};

// The foreign positions window on its own: it shares UpdateXOdr's name
// with the order list.
class TTestExHolds : public IXExHoldsView {
public:
    void UpdateXOdr(TXOdr* o) override { seen << o; }
    QList<TXOdr*> seen;
};

// Program state, main state and order hub with a recording transport, one
// securities and one derivatives account, a stock, a future, an option and
// a foreign future.
class OdrWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order must match the std::tie in TearDown: all seven are bool, so a swapped pair
        // would compile and restore the wrong switches. EnStk and IsXML are not set below but are
        // saved for tests that change them.
        saved_ = {OffLine, PROXY, PROXYF, EnDMA, EnCutXOrd, EnStk, IsXML};
        DefaultSink().clear();
        transportReg = TRegistration(ShellServices().OdrTransport, &transport);
        promptsReg = TRegistration(ShellServices().Prompts, &prompts);
        loginReg = TRegistration(Services().LoginIdentity, &login);
        OdrViews() = TOdrViews{};
        // The state comes before the hub, which is built on a reference to it.
        state = std::make_unique<TMainState>(folder_.ExePath());
        entry = std::make_unique<TOdrEntry>(*state);

        acc = new TAcc();
        acc->BranchID = QStringLiteral("9A1");
        acc->AccNo = QStringLiteral("0001234");
        acc->SetName(QStringLiteral("王小明"));
        AccList()->AddAcc(acc);
        xacc = NewXAcc("0005678", QStringLiteral("陳大文"));

        TStkMasterRec rec;
        // The id is padded with blanks to six characters.
        rec.Id = QStringLiteral("2330  ");
        rec.Name = QStringLiteral("台積電");
        rec.RefPrice = Currency(500);
        rec.CeilPrice = Currency(550);
        rec.FloorPrice = Currency(450);
        // The market takes the stock over and stk only points to it, while the other products
        // belong to this fixture through Keep.
        stk = GlobalMarket()->AddStk(std::make_unique<TStk>(rec));
        ftr = Keep(std::make_unique<TFtr>(QStringLiteral("FITX"), QStringLiteral("202403")));
        ftr->NewId = QStringLiteral("TXFC4");
        // The id padded with blanks to seven characters, then the month.
        ftr->IdYYYYMM = QStringLiteral("FITX   202403");
        opt = Keep(std::make_unique<TOpt>(QStringLiteral("TXO"), Cur("16500"), cpCall, QStringLiteral("202403")));
        exFtr = Keep(std::make_unique<TExFtr>(QStringLiteral("CME.ES"), QStringLiteral("202403")));

        // Set after the state and hub are built, so nothing their construction does to these
        // switches reaches the test.
        OffLine = false;
        PROXY = true;
        PROXYF = false;
        EnDMA = false;
        EnCutXOrd = true;
    }
    void TearDown() override
    {
        // The hub goes before its state. The books are made anew here, while the products in
        // quotes_ still exist, as those are destroyed only with the fixture.
        entry.reset();
        CreateXOdrBooks();
        CreateStkBooks();
        state.reset();
        // Drops pointers to views that may have been locals of the test body.
        OdrViews() = TOdrViews{};
        loginReg.Reset();
        promptsReg.Reset();
        transportReg.Reset();
        std::tie(OffLine, PROXY, PROXYF, EnDMA, EnCutXOrd, EnStk, IsXML) = saved_;
    }

    TXAcc* NewXAcc(const char* accNo, const QString& name)
    {
        auto* a = new TXAcc();
        a->BranchID = QStringLiteral("F02");
        a->AccNo = QString::fromLatin1(accNo);
        a->SetName(name);
        XAccList()->AddXAcc(a);
        return a;
    }

    template <typename T>
    T* Keep(std::unique_ptr<T> q)
    {
        // The pointer is read before the move, which leaves q empty. It stays valid until the
        // fixture is destroyed.
        T* kept = q.get();
        quotes_.push_back(std::move(q));
        return kept;
    }

    // An accepted order of the account under the acknowledgement number,
    // with qty left to cancel.
    TXOdr* Accepted(TXAcc* a, TQuote* q, const char* ackNo, int qty = 2)
    {
        std::unique_ptr<TXOdr> made;
        // A count of its own: the first order gets 00000001, well away from the transport's
        // 87400001.
        const QString seq = QStringLiteral("%1").arg(++accepted_, 8, 10, QLatin1Char('0'));
        // A quote that is neither TFtr nor TOpt is cast to TExFtr unchecked, so a stock or null
        // must not be passed.
        if (auto* f = dynamic_cast<TFtr*>(q))
            made =
                TXOdr::CreateNewFtrOdr(QStringLiteral("1"), seq, a, bsBuy, f, qty, Cur("100"), false, mtLimit, olROD);
        else if (auto* o = dynamic_cast<TOpt*>(q))
            made = TXOdr::CreateNewOptOdr(QStringLiteral("1"), seq, a, bsBuy, o, qty, Cur("100"), olROD, mtLimit);
        else
            made = TXOdr::CreateNewExFtrOdr(QStringLiteral("1"), seq, a, bsBuy, static_cast<TExFtr*>(q), qty,
                                            Cur("100"), Currency(), false, mtLimit, olROD);
        // The store owns the order from here on; odr and the returned pointer only refer to it.
        TXOdr* odr = OdrStore().Add(std::move(made));
        odr->SetAckNo(QString::fromLatin1(ackNo));
        odr->SetErrCode(QStringLiteral("000000"));
        // The whole quantity is left to cancel, as for an order with no fills.
        odr->SetQtyXLeft(qty);
        // Filed by hand, as no report passes through the hub that would do it.
        XOdrBooks().XOdrsOK.AddXOdr(odr);
        odr->SetStatus(osOK);
        return odr;
    }

    // Declared first and so destroyed last, after the state that was given its path.
    TProgramFolder folder_;
    ScopedProgramState programState_;
    TTestTransport transport;
    TTestLogin login;
    TRecordingPrompts prompts;
    TRegistration transportReg, promptsReg, loginReg;
    std::unique_ptr<TMainState> state;
    std::unique_ptr<TOdrEntry> entry;
    TAcc* acc = nullptr;
    TXAcc* xacc = nullptr;
    TStk* stk = nullptr;
    TFtr* ftr = nullptr;
    TOpt* opt = nullptr;
    TExFtr* exFtr = nullptr;

private:
    std::tuple<bool, bool, bool, bool, bool, bool, bool> saved_;
    std::vector<std::unique_ptr<TQuote>> quotes_;
    int accepted_ = 0;
};
