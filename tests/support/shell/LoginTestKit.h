/*
 * Runs the real login dialog and main window against fakes that note most of their calls as short
 * texts in one shared list, calls_, so a test can check the order of steps across the gateway,
 * market data, quick-trade, account views and communication form. LoginTest registers the fakes in
 * SetUp; a test then calls Start, which writes the ini files and builds state, window and dialog
 * on them, and Stop takes them down again. Only the proxy link is real: a timer dials a QTcpSocket
 * until it connects or the tries run out. Answers the login waits for are given by the test
 * through the fakes' public fields and stored callbacks.
 */
#pragma once
// What the login tests share: a gateway session that records what the
// login asks of it and opens a real proxy link to 127.0.0.1, stand-ins for
// the market data, quick-trade and account-view areas, a keychain in
// memory, and the main window with its login dialog in a program folder.
#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include "model/trading/AccDefs.h"
#include "app/QelModules.h"
#include "shell/login/AfterLogin.h"
#include "shell/login/DialogLogin.h"
#include "shell/login/FormLoginStatus.h"
#include "shell/mainwindow/FormMain.h"
#include "shell/ShellServices.h"
#include "shell/mainwindow/MainState.h"
#include "model/core/ProgramState.h"
#include "shell/mainwindow/Prompts.h"
#include "common/SecretStore.h"
#include "tests/support/shell/ShellTestKit.h"
#include "common/Sinks.h"
#include "shell/settings/SiteSettings.h"
#include "tests/support/TestSupport.h"
#include "common/TextUtil.h"
#include "common/WenloIni.h"

using TCalls = QStringList;

// A step list that answers from a script; srWait and srErr stick as the
// real one's do.
class TScriptedSteps : public IExeLoginList {
public:
    TSubRet Run() override
    {
        // Only NextState sets the state, never a step's return value. With one scripted step
        // returning srMNext, the first Run returns that and the second srEnd, leaving runs at 2;
        // after NextState(srWait) a third returns srWait and runs stays 2.
        if (state == srWait || state == srErr) return state;
        ++runs;
        if (script.empty()) return srEnd;
        // The step is copied and taken off the queue before it runs, and no member is touched
        // after it. A step may therefore add further steps, or have the gateway free this very
        // list.
        auto step = script.front();
        script.pop_front();
        return step();
    }
    void NextState(TSubRet aState) override
    {
        // Other values are dropped, so NextState(srMNext) does not lift a wait. srEnd does replace
        // srWait or srErr, and Run then goes on with the script, since it does not stop on srEnd.
        if (aState == srEnd || aState == srWait || aState == srErr) state = aState;
    }
    std::deque<std::function<TSubRet()>> script;
    TSubRet state = srMNext;
    int runs = 0;
};

// Stands in for the gateway. Requests, targets and settings are stored for the test to read, and
// calls_ is a reference to the fixture's list, which must outlive this object.
class TFakeLoginGateway : public ILoginGateway {
public:
    explicit TFakeLoginGateway(TCalls& calls) : calls_(calls)
    {
        // At 100 ms a tick, the 100 ticks of giveUpTicks come to the 10 seconds named in the
        // timeout text. A test that wants a quick timeout lowers giveUpTicks.
        proxyTimer_.setInterval(100);
        QObject::connect(&proxyTimer_, &QTimer::timeout, [this] { ProxyTick(); });
    }

    // Without a login dialog both values are empty. They go into a single arg call, so a password
    // that itself holds %1 or %2 is not taken for a placeholder.
    QString Req077() override
    {
        // As the request builder does: the attribute carries the password escaped.
        return QStringLiteral("<req gate_func='077' cust_id='%1' cust_pass='%2' />")
            .arg(dlgLogin() ? dlgLogin()->LoginID() : QString(),
                 XmlEscape(dlgLogin() ? dlgLogin()->LoginPW() : QString()));
    }
    void SetReq077Str(const QString& aReq) override { req077Str = aReq; }
    void Proc077(const QByteArray& aAns) override
    {
        // The answer is kept raw and not parsed: the same identity is filled in whatever it says.
        // This happens before onReply, so the hook already sees the dialog's agent, branch and
        // company.
        calls_ << QStringLiteral("Proc077");
        reply = aAns;
        if (dlgLogin()) {
            dlgLogin()->AgentID = QStringLiteral("A123456789");
            dlgLogin()->AgentName = QStringLiteral("王小明");
            dlgLogin()->BranchID = QStringLiteral("000");
            dlgLogin()->CompanyID = QStringLiteral("9999");
        }
        if (onReply) onReply();
    }
    void LoginCheck() override { calls_ << QStringLiteral("LoginCheck"); }

    TSocketTarget SocketTarget(TGwSocketId s) const override
    {
        // A socket without a target gives a default one; find is used because operator[] would add
        // an entry and cannot be called on a const map.
        auto it = targets.find(s);
        return it == targets.end() ? TSocketTarget() : it->second;
    }
    void SetSocketTarget(TGwSocketId s, const TSocketTarget& t) override { targets[s] = t; }
    void CloseSocket(TGwSocketId s) override
    {
        closed.push_back(s);
        // Only the proxy has a socket behind it; for the others the close is just noted. The timer
        // is not stopped here, so while it runs its next tick dials again.
        if (s == TGwSocketId::SktProxy) proxy.abort();
    }
    bool SocketActive(TGwSocketId s) const override
    {
        // A link still being looked up or connected does not count as active, and every socket but
        // the proxy reads as inactive.
        return s == TGwSocketId::SktProxy && proxy.state() == QAbstractSocket::ConnectedState;
    }
    void OpenAckMat(TTradeCategory c) override { calls_ << QStringLiteral("open ") + TradeCategoryTag(c); }
    void SetProxyTimer(bool enabled) override
    {
        // The count starts anew on either call, so switching the timer on again gives the full
        // number of tries.
        ticks_ = 0;
        if (enabled) proxyTimer_.start();
        else proxyTimer_.stop();
    }
    bool ProxyTimerEnabled() const override { return proxyTimer_.isActive(); }
    // Recorded only; when the link gives up depends on giveUpTicks, not on this value.
    void SetProXYTimeout(int ticks) override { proXYTimeout = ticks; }
    void SetFLoginCnt(int count) override { loginCnt = count; }

    IExeLoginList* ExeLoginList() const override { return steps.get(); }
    void FreeExeLoginList() override
    {
        // Noted even when there is no list to free.
        calls_ << QStringLiteral("free steps");
        steps.reset();
    }
    void SetTimerTimeout(bool enabled) override
    {
        calls_ << (enabled ? QStringLiteral("timeout on") : QStringLiteral("timeout off"));
    }

    void SetTradingDate(TDateTime value) override { tradingDate = value; }
    void SetMktDateTime(TDateTime value) override { mktDateTime = value; }
    void StartLoadAckMat(TTradeCategory c, std::function<void()> done) override
    {
        calls_ << QStringLiteral("load ") + TradeCategoryTag(c);
        // The load does not finish by itself: the test calls loaders[c] when the data is to have
        // arrived. A second load of the same category replaces the earlier callback.
        loaders[c] = std::move(done);
    }
    void AddAutoQryAcc(TAccObj* acc) override { calls_ << QStringLiteral("query ") + acc->AccNo; }

    // The proxy link's connect timer: tries every tick, gives up after giveUpTicks.
    void ProxyTick()
    {
        if (proxy.state() == QAbstractSocket::ConnectedState) {
            proxyTimer_.stop();
            return;
        }
        // The count is raised before the comparison: with giveUpTicks at 100, ticks 1 to 100 may
        // dial and tick 101 gives up. With 0 the first unconnected tick gives up without dialling.
        if (++ticks_ > giveUpTicks) {
            proxyTimer_.stop();
            delete frmLoginStatus();
            AddErr(QStringLiteral("ProXY Connect Timeout (10 secs) ..."));
            return;
        }
        // An attempt under way is left alone, as dialling again would disturb it. A refused one
        // falls back to UnconnectedState and is tried again on the next tick, with the target read
        // afresh.
        if (proxy.state() == QAbstractSocket::UnconnectedState) {
            const TSocketTarget t = SocketTarget(TGwSocketId::SktProxy);
            proxy.connectToHost(t.ConnectName(), t.Port);
        }
    }

    QTcpSocket proxy;
    int giveUpTicks = 100;
    std::map<TGwSocketId, TSocketTarget> targets;
    std::vector<TGwSocketId> closed;
    std::map<TTradeCategory, std::function<void()>> loaders;
    std::unique_ptr<TScriptedSteps> steps;
    std::function<void()> onReply;
    QString req077Str;
    QByteArray reply;
    // -1 in this and the next field means that the login has not set it.
    int proXYTimeout = -1;
    int loginCnt = -1;
    TDateTime tradingDate = 0, mktDateTime = 0;

private:
    TCalls& calls_;
    QTimer proxyTimer_;
    int ticks_ = 0;
};

// Market data without a feed: creating the form or the board flips the flag that the matching
// Exists call reads. A test can preset the flags to start with either in place, or clear connects
// to have Connect fail.
class TFakeMarketData : public IMarketDataLogin {
public:
    explicit TFakeMarketData(TCalls& calls) : calls_(calls) {}
    bool FeedFormExists() const override { return feedForm; }
    void CreateFeedForm(bool useDORQ) override
    {
        calls_ << (useDORQ ? QStringLiteral("feed form DORQ") : QStringLiteral("feed form PLAV"));
        feedForm = true;
    }
    bool Connect() override
    {
        calls_ << QStringLiteral("connect");
        return connects;
    }
    void EnablePvbkTimer() override { calls_ << QStringLiteral("pvbktimer"); }
    void UptQuery() override { calls_ << QStringLiteral("uptquery"); }
    bool QuoteBoardExists() const override { return board; }
    void CreateQuoteBoard(TWenloIni&, TWenloIni&) override
    {
        calls_ << QStringLiteral("quote board");
        board = true;
    }
    void ClearSubscriptions() override { calls_ << QStringLiteral("clear subscriptions"); }
    bool feedForm = false;
    bool connects = true;
    bool board = false;

private:
    TCalls& calls_;
};

class TFakeQuickTradeLogin : public IQuickTradeLogin {
public:
    explicit TFakeQuickTradeLogin(TCalls& calls) : calls_(calls) {}
    void ReloadHotKeyList() override { calls_ << QStringLiteral("hot keys"); }
    void CreateSelFtrOpt() override { calls_ << QStringLiteral("dlgSelFtrOpt"); }
    bool LastWindowsPos() const override { return lastWindowsPos; }
    void CreateX5BestForms() override { calls_ << QStringLiteral("x5best forms"); }
    // A form not in products gives null.
    TFtrOpt* FtrOpt(QWidget* form) const override { return products.value(form); }
    // Only the form's name is noted. products stays as it was, so FtrOpt keeps answering with the
    // earlier product; the form must not be null.
    void SetFtrOpt(QWidget* form, TFtrOpt*) override { calls_ << QStringLiteral("rebind ") + form->objectName(); }
    bool lastWindowsPos = false;
    QHash<QWidget*, TFtrOpt*> products;

private:
    TCalls& calls_;
};

class TFakeViewsLogin : public IAccountViewsLogin {
public:
    explicit TFakeViewsLogin(TCalls& calls) : calls_(calls) {}
    void CreateXPL() override { calls_ << QStringLiteral("frmXPL"); }
    // No timer is started; an interval of 500 just leaves "autoxpl 500" in the list.
    void StartAutoXPL(int intervalMs) override { calls_ << QStringLiteral("autoxpl %1").arg(intervalMs); }
    void CreateXExHolds() override { calls_ << QStringLiteral("frmXExHolds"); }

private:
    TCalls& calls_;
};

// The order worker and the sequence numbers of the communication form.
class TFakeComuLogin : public IComuServices {
public:
    explicit TFakeComuLogin(TCalls& calls) : calls_(calls) {}
    bool Login077Config() const override { return false; }
    // This and the sequence number count are fixed answers, unaffected by the create and fetch
    // calls noted below.
    bool ProcOdrsThreadAssigned() const override { return true; }
    void CreateProcOdrsThread() override { calls_ << QStringLiteral("order worker"); }
    int OdrSeqNoCount() const override { return 1000; }
    void GetNewOdrSeqNo() override { calls_ << QStringLiteral("seqno"); }
    void ResetFileReceive() override {}
    void GoReloadP08() override {}
    void CreateExeLogin01() override {}
    QString ProxyAddress() const override { return QString(); }
    bool SktAckMatActive() const override { return false; }
    bool SktAckMatFtrActive() const override { return false; }
    bool SktAckMatExFtrActive() const override { return false; }
    void AddProxyQ(const QByteArray&) override {}
    void ProcOdr9900Manual(const QByteArray&) override {}

private:
    TCalls& calls_;
};

class TLoginPrompts : public IPrompts {
public:
    void ShowMessage(const QString& text) override { messages << text; }
    bool Confirm(const QString&, const QString& text) override
    {
        // Questions land in the same list as messages, without their title, and are always
        // answered yes.
        messages << text;
        return true;
    }
    QStringList messages;
};

class LoginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failure here leaves SetUp with nothing registered. gtest skips the test body but still
        // calls TearDown, which therefore has to cope with empty members.
        ASSERT_TRUE(EnsureTestApp());
        TShellServices& shell = ShellServices();
        regs_.push_back(TRegistration(shell.Prompts, &prompts_));
        regs_.push_back(TRegistration(SecretStoreSlot(), &secrets_));
        // Held by name, as is comuReg_, so either can be reset alone while those in regs_ go
        // together.
        gwReg_ = TRegistration(shell.LoginGateway, &gw_);
        regs_.push_back(TRegistration(shell.MarketDataLogin, &md_));
        regs_.push_back(TRegistration(shell.QuickTradeLogin, &qtLogin_));
        regs_.push_back(TRegistration(shell.AccountViewsLogin, &views_));
        comuReg_ = TRegistration(shell.Comu, &comu_);
    }
    void TearDown() override
    {
        // The program ends first, so that whatever its destruction calls still meets the
        // registered fakes.
        Stop();
        regs_.clear();
        comuReg_.Reset();
        gwReg_.Reset();
        FeedHost.clear();
        FeedPort = 0;
        UseDORQ = false;
        // The site settings and switches back to their defaults for the tests that follow.
        const TWenloIni none(folder_.Path("none.ini"));
        ReadGlobals(none, none);
        ReadSwitches({});
        PLAV = false;
        DestroyQELObj();
    }

    // The settings, the start-up and the login dialog (not shown).
    void Start(const QString& globals = QString(), const QString& config = QString(), const QStringList& args = {},
               const QString& qel = QString())
    {
        WriteText(folder_.Path("QELGlobals.ini"), globals);
        // The test's text follows directly under [Params], so its lines belong to that section
        // until it opens another.
        WriteText(folder_.Path("User/config.ini"), "[Params]\nIniCopyLevel=1\n" + config);
        // The update server on a port where nothing answers, unless the test has one.
        WriteText(folder_.Path("QEL.ini"), qel.isEmpty() ? QStringLiteral("[QELServer]\nIP=127.0.0.1\nport=9\n") : qel);
        state_ = std::make_unique<TMainState>(folder_.ExePath());
        main_ = std::make_unique<TFrmMain>(*state_, args);
        // The dialog is reached through dlgLogin() afterwards. Stop does not clear dlg_, so it
        // must not be used once Stop has run.
        new TDlgLogin(*state_, main_.get());
        dlg_ = dlgLogin();
    }
    // Ends the program; the whole log of the run.
    QString Stop()
    {
        // The window goes before the state it was built on. A second call finds both pointers
        // empty, so a test may call Stop itself ahead of TearDown.
        delete frmLoginStatus();
        main_.reset();
        state_.reset();
        return Log();
    }
    QString Log() const
    {
        // Gives the first log by name, or an empty text when there is none.
        const QStringList logs = QDir(folder_.Path("Logs")).entryList({"*.log"}, QDir::Files);
        return logs.isEmpty() ? QString() : ReadText(folder_.Path("Logs/") + logs.first());
    }
    // What the log holds so far (the writer flushes every 100 ms).
    QString LogNow()
    {
        // 300 ms leaves room for several flushes. Events are processed meanwhile, so other timers,
        // such as the proxy's, also run.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return Log();
    }
    QString RememberKey() const
    {
        // Built from the config path Start writes to, for finding the remembered password in
        // secrets_.
        return SecretKey(folder_.Path("User/config.ini"), QStringLiteral("USER"), QStringLiteral("LastLoginPW"));
    }
    TAcc* AddAcc(const char* accNo)
    {
        auto* a = new TAcc();
        a->BranchID = QStringLiteral("9A1");
        a->AccNo = QString::fromLatin1(accNo);
        a->SetName(QStringLiteral("王小明"));
        // The list is handed the account with its fields already filled; nothing here deletes it.
        AccList()->AddAcc(a);
        return a;
    }
    TXAcc* AddXAcc(const char* accNo)
    {
        auto* a = new TXAcc();
        a->BranchID = QStringLiteral("F02");
        a->AccNo = QString::fromLatin1(accNo);
        a->SetName(QStringLiteral("陳大文"));
        XAccList()->AddXAcc(a);
        return a;
    }

    TProgramFolder folder_;
    TLoginPrompts prompts_;
    TMemorySecretStore secrets_;
    // Declared ahead of the fakes because each of them keeps a reference to it.
    TCalls calls_;
    TFakeLoginGateway gw_{calls_};
    TFakeMarketData md_{calls_};
    TFakeQuickTradeLogin qtLogin_{calls_};
    TFakeViewsLogin views_{calls_};
    TFakeComuLogin comu_{calls_};
    // The program's modules, made by the main window as the program makes them.
    TQelModules modules_;
    // Declared after the fakes, so registrations still held are destroyed before the objects they
    // point to.
    std::vector<TRegistration> regs_;
    TRegistration comuReg_, gwReg_;
    std::unique_ptr<TMainState> state_;
    std::unique_ptr<TFrmMain> main_;
    TDlgLogin* dlg_ = nullptr;
};
