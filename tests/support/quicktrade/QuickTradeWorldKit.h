#pragma once
// The worlds the window tests of quick trade stand in without gwsim.
// QuickTradeWindowWorld: the order hub's world (OdrWorld) with the
// quick-trade settings of a folder of the test's own, windows made and kept
// for the test, and what a fixture takes of the rest: the error list and
// log recorded, program globals held at a value, a logged-in shell, the
// window registry and the order views, armed touches filed in a product's
// list. What a fixture takes is let go again in reverse at tear-down.
// QuickTradeProgramWorld: the main window as the start-up makes it, over a
// program folder of its own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <vector>
#include "app/QelModules.h"
#include "common/Sinks.h"
#include "common/WenloIni.h"
#include "gateway/GatewayServices.h"
#include "gateway/session/SessionGlobals.h"
#include "model/core/QELGlobals.h"
#include "model/trading/TouchDefs.h"
#include "quicktrade/registry/DialogSelFtrOpt.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/touch/TouchBook.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "shell/ShellServices.h"
#include "shell/mainwindow/FormMain.h"
#include "shell/mainwindow/MainState.h"
#include "tests/support/TestSupport.h"
#include "tests/support/gateway/ComuTestKit.h"
#include "tests/support/quicktrade/QuickTradeSettingsKit.h"
#include "tests/support/quicktrade/QuickTradeTestView.h"
#include "tests/support/quicktrade/TypeQty.h"
#include "tests/support/shell/OdrTestKit.h"
#include "tests/support/shell/ShellTestKit.h"

class QuickTradeWindowWorld : public OdrWorld {
protected:
    void SetUp() override
    {
        OdrWorld::SetUp();
        ASSERT_TRUE(EnsureTestApp());
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override
    {
        if (viewsShown_) OdrViews().QuickTrade = nullptr;
        windows.clear();
        window.reset();
        // The products may outlive the test: they keep no touch of it.
        for (TTouch* t : touches) {
            auto& list = t->FQuote->TouchList;
            if (const qsizetype i = list.indexOfObject(t); i >= 0) list.removeAt(i);
        }
        touches.clear();
        registry.reset();
        settings.reset();
        shellReg.Reset();
        logReg.Reset();
        errReg.Reset();
        for (auto it = atEnd_.rbegin(); it != atEnd_.rend(); ++it) (*it)();
        atEnd_.clear();
        OdrWorld::TearDown();
    }

    // "config.ini" of the folder with a [Quick Trade] section of the lines, read afresh.
    TdlgQuickTradeSettings& Settings(const QString& lines = QString())
    {
        return WriteQuickTradeSettings(dir, lines, qel, config, settings);
    }
    // The program's error list and log go to sink.
    void RecordSink()
    {
        errReg = TRegistration(ErrorSinkSlot(), &sink);
        logReg = TRegistration(LogSinkSlot(), &sink);
    }
    // A program global at the value for the test, back as it was after.
    template <typename T, typename V>
    void Hold(T& global, V value)
    {
        Save(global);
        global = value;
    }
    template <typename T>
    void Save(T& global)
    {
        atEnd_.push_back([&global, was = global] { global = was; });
    }
    // Run at tear-down, before the order hub's world goes (in reverse order).
    void AtEnd(std::function<void()> fn) { atEnd_.push_back(std::move(fn)); }
    // The [Touch] bands read from the test's folder.
    void TouchBandsHere()
    {
        SetTouchSettingsFile(dir.filePath(QStringLiteral("QELGlobals.ini")));
        AtEnd([] { SetTouchSettingsFile(QString()); });
    }
    // The gateway's shell, logged in (in front of the one there when asked).
    void LoggedInShell(bool inFront = false)
    {
        shell.logined = true;
        shellReg = inFront ? TRegistration::InFrontOf(GatewayServices().ComuShell, &shell)
                           : TRegistration(GatewayServices().ComuShell, &shell);
    }
    // Order events reach the windows listed in views.
    void ShowViews()
    {
        OdrViews().QuickTrade = &views;
        viewsShown_ = true;
    }
    // What an order event meets at once: the refresh timers off, no outside
    // confirmation, no futures sub-accounts; the error list and log recorded.
    void QuietOrderGlobals()
    {
        Hold(QTDTime, 0);
        Hold(QTDelTime, 0);
        Hold(External, false);
        Hold(EnFtrSubacc, false);
        RecordSink();
    }
    // Windows join the registry and hear the hub's order events.
    void ListenWindows()
    {
        registry = std::make_unique<TdlgSelFtrOpt>();
        ShowViews();
    }
    // The day's prices of a product.
    static void Band(TQuote* q, int ref, int ceil, int floor)
    {
        q->SetRefPrice(Currency(ref));
        q->SetCeilPrice(Currency(ceil));
        q->SetFloorPrice(Currency(floor));
    }

    // A window of the market on its first account and the product, kept in
    // windows; in the registry and the order views when asked, shown at
    // 700 by 700 when asked.
    struct TOpen {
        QString qty;
        bool registered = false;
        bool listed = false;
        bool shown = false;
    };
    TfrmQuickTrade* Window(TOdrMkt market, TQuote* q, const TOpen& how)
    {
        auto w = NewBoundWindow(market, q);
        if (!how.qty.isEmpty()) TypeQty(w, how.qty);
        if (how.shown) {
            w->resize(700, 700);
            w->show();
            QApplication::processEvents();
        }
        if (how.registered) registry->AddQuickTradeForm(&QTView(w).Core(), w.get());
        if (how.listed) views.windows << w.get();
        windows.push_back(std::move(w));
        return windows.back().get();
    }
    // A window as the menu makes one, of the market, on
    // the account and product when given; kept in windows, in the registry
    // when asked.
    TfrmQuickTrade* MenuWindow(TOdrMkt market, TQuote* quote, bool registered, TAccObj* account = nullptr)
    {
        auto w = std::make_unique<TfrmQuickTrade>(market);
        if (auto* x = dynamic_cast<TXAcc*>(account)) w->SetXAcc(x);
        else if (auto* a = dynamic_cast<TAcc*>(account)) QTView(w).SetAcc(a);
        if (quote) QTView(w).Core().WriteQuote(quote);
        if (registered) registry->AddQuickTradeForm(&QTView(w).Core(), w.get());
        windows.push_back(std::move(w));
        return windows.back().get();
    }
    // The one window of a single-window test, bound as Window binds one.
    TfrmQuickTrade& SoleWindow(TOdrMkt market, TQuote* q, const QString& qty = QString())
    {
        window = NewBoundWindow(market, q);
        if (!qty.isEmpty()) TypeQty(window, qty);
        return *window;
    }
    // The row of a price in the window's ladder.
    static int Row(const TfrmQuickTrade& w, int price)
    {
        const TQuickTradeCore& c = const_cast<TfrmQuickTrade&>(w).Core();
        return c.RowOfIndex(c.GetPriceIdx(Currency(price)));
    }
    static int Row(const TfrmQuickTrade* w, int price) { return Row(*w, price); }

    // An armed touch of the window (of its account unless another is
    // given), filed through the book in the product's list under its key and
    // its number, kept in touches.
    TTouch* ArmTouch(TfrmQuickTrade* w, TQuote* q, TBS side, Currency ref, Currency trigger, int qty = 1,
                     TAccObj* owner = nullptr)
    {
        auto t = std::make_unique<TTouch>(tkNormal, q, owner ? owner : w->Core().AccObj(), ref, trigger, side, qty,
                                          olROD, QStringLiteral("0"), QStringLiteral("1"));
        TTouchBook::SetEnabled(t.get(), true);
        TTouchBook::TakeOver(t.get(), w->Core().Handle());
        t->ID = QString::number(touches.size() + 1);
        const QString key = t->key() + t->ID;
        TTouch* kept = TTouchBook(q->TouchList).Add(key, std::move(t));
        touches.push_back(kept);
        return kept;
    }

    QTemporaryDir dir;
    RecordingSink sink;
    comutest::FakeShell shell;
    TRegistration errReg, logReg, shellReg;
    std::unique_ptr<TWenloIni> qel, config;
    std::unique_ptr<TdlgQuickTradeSettings> settings;
    std::unique_ptr<TdlgSelFtrOpt> registry;
    TTestViews views;
    std::unique_ptr<TfrmQuickTrade> window;
    std::vector<std::unique_ptr<TfrmQuickTrade>> windows;
    std::vector<TTouch*> touches;

private:
    std::vector<std::function<void()>> atEnd_;
    bool viewsShown_ = false;
};

// The program's main window as the start-up makes it: the site settings
// name the product, the user's settings copy the older colours once; the
// prompts recorded (every question answered yes unless told).
class QuickTradeProgramWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestApp());
        promptsReg = TRegistration(ShellServices().Prompts, &prompts);
    }
    void TearDown() override
    {
        main.reset();
        state.reset();
        promptsReg.Reset();
    }
    // The site and user settings, each with the lines given after its own.
    void WriteSettings(const QString& globals = QString(), const QString& user = QString())
    {
        WriteText(folder.Path("QELGlobals.ini"),
                  QStringLiteral("[Name]\nproduct=QELTEST\n[Params]\nProduct_NO=3\n") + globals);
        WriteText(folder.Path("User/config.ini"), QStringLiteral("[Params]\nIniCopyLevel=1\n") + user);
    }
    void Start()
    {
        state = std::make_unique<TMainState>(folder.ExePath());
        main = std::make_unique<TFrmMain>(*state, QStringList());
    }
    // The quick-trade windows the program has open.
    static QList<TfrmQuickTrade*> Windows()
    {
        QList<TfrmQuickTrade*> out;
        if (IQuickTradeServices* qt = ShellServices().QuickTrade.Get())
            for (QWidget* w : qt->QuickTradeForms())
                if (auto* f = qobject_cast<TfrmQuickTrade*>(w)) out << f;
        return out;
    }

    TProgramFolder folder;
    TRecordingPrompts prompts;
    TRegistration promptsReg;
    std::unique_ptr<TMainState> state;
    std::unique_ptr<TFrmMain> main;
};

// The program's modules with the main window, started as the start-up
// starts it (the site settings with the fixture's lines added).
class QuickTradeStartedWorld : public QuickTradeProgramWorld {
protected:
    void SetUp() override
    {
        QuickTradeProgramWorld::SetUp();
        WriteSettings(GlobalsLines());
        Start();
    }
    virtual QString GlobalsLines() const { return QString(); }

    TQelModules modules;
};
