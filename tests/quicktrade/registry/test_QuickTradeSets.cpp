// Window sets in the program folder: saving the open quick-trade windows
// and opening them again in three passes, the nearest-month ids, a missing
// set, the five-best windows' file, and the control panel's buttons.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <climits>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include "common/Clock.h"
#include "app/QelModules.h"
#include "common/WenloIni.h"
#include "model/trading/TouchDefs.h"
#include "quicktrade/registry/DialogSelFtrOpt.h"
#include "quicktrade/registry/FormAllQTControl.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "quicktrade/registry/QuickTradeRegistrar.h"
#include "quicktrade/registry/QuickTradeSet.h"
#include "quicktrade/window/RadioGroup.h"
#include "shell/mainwindow/FormMain.h"
#include "tests/support/quicktrade/QuickTradeTestView.h"
#include "tests/support/quicktrade/TypeQty.h"
#include "tests/support/quicktrade/QuickTradeSettingsKit.h"
#include "tests/support/TestSupport.h"
#include "tests/support/quicktrade/QuickTradeWorldKit.h"
#include "tests/support/shell/OdrTestKit.h"
#include "views/fivebest/FormX5Best.h"
#include "views/ViewsModule.h"
#include "quicktrade/touch/TouchBook.h"

namespace {

// Mid-month, mid-day: the machine's zone cannot move the day.
ScopedClock At(int y, int m, int d) { return ScopedClock::atUtc8(EncodeDate(y, m, d) + 0.5); }

// Builds a TXF contract month that is in no list yet. The caller moves it into FtrList and keeps
// the plain pointer that AddFtr returns. "202601" gives NewId "TXFA6", the id the set files below
// use to name the January contract, and the limits lie 50 either side of the reference price of
// 17000.
std::unique_ptr<TFtr> ListedFtr(const char* yyyymm)
{
    // The constructor gets the id trimmed, while IdYYYYMM below joins the untrimmed id to the
    // month. The two must not be swapped when this is changed.
    auto f = std::make_unique<TFtr>(NewId3ToId(QStringLiteral("TXF")).trimmed(), QString::fromLatin1(yyyymm));
    f->NewId3 = QStringLiteral("TXF");
    f->NewId = f->NewId3 + f->MY();
    f->IdYYYYMM = NewId3ToId(QStringLiteral("TXF")) + f->YYYYMM;
    // Drops the century: "202601" becomes "2601".
    f->YYMM = f->YYYYMM.mid(2, 4);
    f->SetName(QStringLiteral("臺指"));
    f->SetRefPrice(Cur("17000"));
    f->SetCeilPrice(Cur("17050"));
    f->SetFloorPrice(Cur("16950"));
    return f;
}

// Fixture for saving and restoring window sets. SetUp puts settings, accounts and products in
// place before the registrar makes the registry. A test then opens windows with Open, saves them,
// loads a set, calls Settle and looks at Windows() again. TearDown undoes this in the opposite
// direction, windows first.
class QuickTradeSetTest : public OdrWorld {
protected:
    void SetUp() override
    {
        OdrWorld::SetUp();
        // A failed ASSERT here skips the test body, but TearDown still runs, so the clean-up has
        // to cope with a half-built fixture.
        ASSERT_TRUE(EnsureTestApp());
        ASSERT_TRUE(dir.isValid());
        Settings(QString());
        // A second stock account: a restored stock window does not take it back.
        acc2 = new TAcc();
        acc2->BranchID = QStringLiteral("9A1");
        acc2->AccNo = QStringLiteral("0007777");
        acc2->SetName(QStringLiteral("李小美"));
        AccList()->AddAcc(acc2);
        other = NewXAcc("0009999", QStringLiteral("林小華"));
        // Only the pointers are kept, so tests can compare a window's product by identity and not
        // by its text.
        jan = FtrList->AddFtr(ListedFtr("202601"));
        feb = FtrList->AddFtr(ListedFtr("202602"));
        auto o = std::make_unique<TOpt>(QStringLiteral("TXO"), Cur("16500"), cpCall, QStringLiteral("202601"));
        o->SetRefPrice(Cur("10"));
        o->SetCeilPrice(Cur("12"));
        o->SetFloorPrice(Cur("9"));
        call = OptList->AddOpt(std::move(o));
        registrar = std::make_unique<TQuickTradeRegistrar>();
        // Makes the registry that dlgSelFtrOpt() returns. Windows() is empty until this has run.
        registrar->CreateSelFtrOpt();
        ASSERT_NE(dlgSelFtrOpt(), nullptr);
        // Set files are looked up under ExeDir. Pointing it at the test's own folder makes SetPath
        // and the registry speak of the same files.
        dlgSelFtrOpt()->ExeDir = folder_.Path();
    }
    // Windows go first, while the registry and settings they work with still exist. Then the
    // views, the registrar and the settings are released, and the base world goes last.
    void TearDown() override
    {
        // Windows() returns a list of its own, so the loop is not disturbed when a closing window
        // leaves the registry.
        for (TfrmQuickTrade* w : Windows()) w->CloseByProgram();
        // No event loop runs here, so deletions put off with deleteLater must be delivered by
        // hand. Otherwise the closed windows would outlive the objects reset below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        views.reset();
        registrar.reset();
        settings.reset();
        OdrWorld::TearDown();
    }
    // Writes the given settings text and rebuilds the three settings objects through the fixture's
    // own pointers. SetUp calls it with no text, and a test that needs other values calls it again
    // before opening or loading windows.
    void Settings(const QString& lines) { WriteQuickTradeSettings(dir, lines, qelIni, config, settings); }

    // Lists the registered quick-trade windows in registry order, which the tests rely on when
    // they match index i to section i. It gives an empty list when there is no registry, so
    // TearDown can call it after a failed SetUp.
    static QList<TfrmQuickTrade*> Windows()
    {
        QList<TfrmQuickTrade*> out;
        if (dlgSelFtrOpt())
            for (const TQuickTradeEntry& e : dlgSelFtrOpt()->QuickTradeForms())
                if (auto* w = qobject_cast<TfrmQuickTrade*>(e.Form)) out << w;
        return out;
    }
    // A window as the menu opens one, with its product and account.
    TfrmQuickTrade* Open(TOdrMkt market, TQuote* product, TAccObj* account, const QRect& place)
    {
        auto* w = qobject_cast<TfrmQuickTrade*>(registrar->NewQuickTrade(nullptr, market));
        registrar->AddQuickTradeForm(w);
        w->show();
        if (product) QTView(w).Core().WriteQuote(product);
        // The kind of account picks the setter. A null account passes both casts as null, so the
        // window keeps the account it started with.
        if (auto* x = dynamic_cast<TXAcc*>(account)) w->SetXAcc(x);
        else if (auto* a = dynamic_cast<TAcc*>(account)) QTView(w).SetAcc(a);
        w->move(place.topLeft());
        w->resize(place.size());
        return w;
    }
    // "QuickTrades01" becomes the path of QuickTrades01.ini in the folder that ExeDir names.
    QString SetPath(const char* name) const { return folder_.Path(QString::fromLatin1(name) + QStringLiteral(".ini")); }
    // The closed windows are destroyed on the next turn of the loop.
    static void Settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Holds the settings files only. The window sets are written to folder_ of the base world.
    QTemporaryDir dir;
    std::unique_ptr<TWenloIni> qelIni, config;
    std::unique_ptr<TdlgQuickTradeSettings> settings;
    std::unique_ptr<TQuickTradeRegistrar> registrar;
    std::unique_ptr<TViewsModule> views;
    // Plain pointers for comparing; the fixture does not delete what they point to.
    TAcc* acc2 = nullptr;
    TXAcc* other = nullptr;
    TFtr* jan = nullptr;
    TFtr* feb = nullptr;
    TOpt* call = nullptr;
};

TEST_F(QuickTradeSetTest, ThreeWindowsComeBackInOrderWithTheirPlacesAndChoices)
{
    // The clock holds this day until the variable leaves scope. It must cover both saving and
    // loading, since "TXF&" is turned into a contract by date.
    auto day = At(2026, 1, 15);
    // Binding would put the default quantity back.
    Settings(QStringLiteral("EnZeroQty=0\n"));
    TfrmQuickTrade* s = Open(omStk, stk, acc2, QRect(10, 20, 420, 600));
    ASSERT_EQ(s->Core().Acc(), acc2);
    TfrmQuickTrade* f = Open(omFtr, nullptr, other, QRect(300, 40, 460, 640));
    // The window gets the nearest-month id and the contract separately. The set has to store the
    // id, "TXF&", and not the January contract it stands for on this day.
    QTView(f).Core().SetFtrOptID(QStringLiteral("TXF&"));
    QTView(f).Core().WriteFtrOpt(jan);
    ASSERT_EQ(f->Core().XAcc(), other);
    TfrmQuickTrade* o = Open(omFtr, call, nullptr, QRect(700, 60, 400, 580));
    TypeQty(f, QStringLiteral("3"));
    QTView(f).btnQty(0)->setText(QStringLiteral("7"));
    QTView(f).rgLaw()->SetItemIndex(1);
    QTView(f).btnTouchClick();
    QTView(f).sedtStopLossTick()->setValue(4);
    QTView(f).sedtTakeProfitTick()->setValue(6);
    // Both boxes are ticked before saving so that finding them clear after loading means
    // something: a restored window must not come back with its stop-loss or take-profit switched
    // on.
    QTView(f).CBxStopLoss()->setChecked(true);
    QTView(f).CBxTakeProfit()->setChecked(true);
    QTView(f).rgTouchMode()->SetItemIndex(2);
    // This choice and the open code below must differ from what a new window has, or the later
    // check that they were not restored would pass for any result. The two ASSERT_NE checks
    // further down guard this.
    QTView(f).rgOdrLimit()->SetItemIndex(2);
    QTView(f).rgOpenCode()->SetItemIndex(1);
    QTView(o).rgTouchDel()->SetItemIndex(3);

    // Places as the windows took them (the layout keeps a minimum width).
    const QRect places[] = {QRect(s->pos(), s->size()), QRect(f->pos(), f->size()), QRect(o->pos(), o->size())};
    dlgSelFtrOpt()->SaveQuickTradeForms(QStringLiteral("QuickTrades01"));
    ASSERT_TRUE(QFile::exists(SetPath("QuickTrades01")));
    {
        const TWenloIni ini(SetPath("QuickTrades01"));
        QStringList sections, keys;
        ini.ReadSections(&sections);
        // One section for each window, numbered from 0 in the order they were opened.
        EXPECT_EQ(sections, (QStringList{"0", "1", "2"}));
        ini.ReadSection(QStringLiteral("1"), &keys);
        // The comparison covers order and letter case as well, so mixed spellings such as "COlBA"
        // and "COLBM" are part of the expected file. This is the derivatives window, hence FtrID
        // and XAcc where the stock window has StkID and Acc.
        const QStringList expected = {
            "OdrMkt", "FtrID", "XAcc",  "Qty",   "Qty1",  "Qty2",  "Qty3",  "Qty4",  "Qty5",  "btnR",
            "btnU",   "Clnt",  "Left",  "Top",   "Height", "Width", "ColBd", "ColBh", "ColBL", "COlBA",
            "COLBM",  "ColBP", "COLP",  "ColSP", "COLSM", "COLSA", "ColSL", "ColSh", "ColSd", "rgLaw",
            "TouchMode", "StopLossTick", "StopLossMove", "TakeProfitTick", "TouchDel", "OdrLimit", "OpenCode",
            "TouchIndex"};
        EXPECT_EQ(keys, expected);
        EXPECT_EQ(ini.ReadString("1", "FtrID", ""), "TXF&");
        // Trimmed, so that any padding of the stored stock id does not matter.
        EXPECT_EQ(ini.ReadString("0", "StkID", "").trimmed(), "2330");
        EXPECT_EQ(ini.ReadString("0", "Acc", ""), "0007777");
        EXPECT_EQ(ini.ReadString("2", "OptID", ""), call->Id10());
    }
    int newOdrLimit = 0, newOpenCode = 0;
    {
        // What a window has before any set touches it.
        TfrmQuickTrade plain(omFtr);
        newOdrLimit = QTView(plain).rgOdrLimit()->ItemIndex();
        newOpenCode = QTView(plain).rgOpenCode()->ItemIndex();
    }
    // Stops the test if the saved choices equal a new window's, since the checks after loading
    // could then tell nothing.
    ASSERT_NE(newOdrLimit, 2);
    ASSERT_NE(newOpenCode, 1);

    // Forgets what saving logged, so the search at the end sees only the lines of the load.
    DefaultSink().clear();
    // Loading first closes the windows that are open, which is why three are found afterwards and
    // not six. After Settle the pointers s, f and o are dangling and must not be used; places was
    // copied beforehand for this reason.
    dlgSelFtrOpt()->CreateQuickTradeForms(QStringLiteral("QuickTrades01"));
    Settle();
    const QList<TfrmQuickTrade*> back = Windows();
    ASSERT_EQ(back.size(), 3);
    EXPECT_EQ(back[0]->Core().Stk(), stk);
    EXPECT_EQ(back[0]->Core().Acc(), acc) << "the stock account is not read back";
    EXPECT_EQ(back[1]->Core().Ftr(), jan);
    EXPECT_EQ(back[1]->Core().FtrOptID(), "TXF&");
    EXPECT_EQ(back[1]->Core().XAcc(), other);
    EXPECT_EQ(back[2]->Core().Opt(), call);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(back[i]->isVisible());
        EXPECT_EQ(QRect(back[i]->pos(), back[i]->size()), places[i]);
        EXPECT_FALSE(QTView(back[i]).CBxStopLoss()->isChecked());
        EXPECT_FALSE(QTView(back[i]).CBxTakeProfit()->isChecked());
        // Each restored window is still open to resizing after the load.
        EXPECT_TRUE(back[i]->Core().ResizeOpen());
    }
    TfrmQuickTrade* g = back[1];
    EXPECT_EQ(QTView(g).edtQty()->text(), "3");
    EXPECT_EQ(QTView(g).btnQty(0)->text(), "7");
    EXPECT_EQ(QTView(g).rgLaw()->ItemIndex(), 1);
    // The touch button was clicked with item 1 of rgLaw chosen, and that index has to survive the
    // round trip too.
    EXPECT_EQ(QTView(g).FOldTouchIndex(), 1);
    EXPECT_EQ(QTView(g).sedtStopLossTick()->value(), 4);
    EXPECT_EQ(QTView(g).sedtTakeProfitTick()->value(), 6);
    EXPECT_EQ(QTView(g).rgTouchMode()->ItemIndex(), 2);
    EXPECT_EQ(QTView(back[2]).rgTouchDel()->ItemIndex(), 3);
    // EnOC is off: the order condition and open code stay as a new window has them.
    EXPECT_EQ(QTView(g).rgOdrLimit()->ItemIndex(), newOdrLimit);
    EXPECT_EQ(QTView(g).rgOpenCode()->ItemIndex(), newOpenCode);
    EXPECT_TRUE(prompts.questions.isEmpty());

    // The program log follows the passes: each window's first pass, then its binding.
    const QStringList lines = DefaultSink().lines();
    const QString inOrder[] = {"CQTF 0 Begin", "CQTF 0 A", "CQTF 0 l", "CQTF 0 End", "CQTF 2 End",
                               "CQTF 0 B",     "CQTF 0 m", "CQTF 0 o", "CQTF 2 o"};
    qsizetype at = 0;
    for (const QString& want : inOrder) {
        // Each search starts where the last hit was, so a message logged too early is not found. A
        // missing one is reported and leaves the position alone, so the rest are still checked.
        const qsizetype found = lines.indexOf(want, at);
        EXPECT_GE(found, 0) << want.toStdString();
        if (found >= 0) at = found;
    }
}

TEST_F(QuickTradeSetTest, SectionsAreReadByTheirMarketAndTheOrderSwitches)
{
    // Section names that are not window numbers stand before and after the windows and must be
    // passed over. Section 2 spells its keys "odrmkt" and "OPTID" to show that keys are matched
    // without regard to case.
    WriteText(SetPath("QuickTrades02"), "[QTFtr]\n1=TXF&\n"
                                        "[0]\nOdrMkt=2\nFtrID=TXFA6\nXAcc=0009999\n"
                                        "[1]\nOdrMkt=1\nFtrID=TXFZ9\nXAcc=0001111\nrgLaw=9\n"
                                        "[2]\nodrmkt=1\nOPTID=" + call->Id10().toUtf8() + "\nOdrLimit=2\nOpenCode=-1\n"
                                        "[QTStk]\n1=2330\n");
    struct Case {
        const char* enOC;
        int odrLimit;
        int openCode;
    };
    // clang-format off
    const Case cases[] = {
        {"0",  0, 0},
        {"-1", 2, 0},  // a negative choice becomes the first
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.enOC);
        // The switch has to be in place before the set is loaded, as it decides whether OdrLimit
        // and OpenCode are taken from the file.
        Settings(QStringLiteral("EnOC=") + QString::fromLatin1(c.enOC) + u'\n');
        dlgSelFtrOpt()->CreateQuickTradeForms(QStringLiteral("QuickTrades02"));
        Settle();
        const QList<TfrmQuickTrade*> w = Windows();
        // Holds in the second round as well, because loading closes the three windows of the
        // first.
        ASSERT_EQ(w.size(), 3) << "QTFtr and QTStk hold no windows";
        // A spread window comes back without its product; its account is still chosen.
        EXPECT_EQ(w[0]->Core().QTOdrMkt(), omFtr2);
        // The section names TXFA6, a contract that is in the list, so the empty product comes from
        // the market and not from a failed search.
        EXPECT_EQ(w[0]->Core().Quote(), nullptr);
        EXPECT_EQ(w[0]->Core().XAcc(), other);
        // An unknown product leaves the window empty, an unknown account the first one.
        EXPECT_EQ(w[1]->Core().Quote(), nullptr);
        EXPECT_EQ(w[1]->Core().XAcc(), xacc);
        EXPECT_EQ(w[2]->Core().Opt(), call);
        // For an option the window's id is the option's own Id10.
        EXPECT_EQ(w[2]->Core().FtrOptID(), call->Id10());
        // Only the round with EnOC=-1 looks at the two choices: OdrLimit=2 is kept as 2, and
        // OpenCode=-1 comes out as 0.
        if (c.enOC[0] == '-') {
            EXPECT_EQ(QTView(w[2]).rgOdrLimit()->ItemIndex(), c.odrLimit);
            EXPECT_EQ(QTView(w[2]).rgOpenCode()->ItemIndex(), c.openCode);
        }
    }
}

TEST_F(QuickTradeSetTest, TheNearestMonthIsThatOfTheDayOfLoading)
{
    {
        // Lives in its own block so that the January clock is gone before the February one is set.
        auto saved = At(2026, 1, 15);
        TfrmQuickTrade* w = Open(omFtr, nullptr, xacc, QRect(50, 50, 400, 600));
        QTView(w).Core().SetFtrOptID(QStringLiteral("TXF&"));
        QTView(w).Core().WriteFtrOpt(FtrList->FindFtrByNewId(QStringLiteral("TXF&")));
        // Makes sure "TXF&" means January on the day of saving; otherwise finding February later
        // would show no change.
        ASSERT_EQ(w->Core().Ftr(), jan);
        dlgSelFtrOpt()->SaveQuickTradeForms(QStringLiteral("QuickTrades"));
    }
    // January's contract has expired by the 20th of February.
    auto later = At(2026, 2, 20);
    dlgSelFtrOpt()->CreateQuickTradeForms(QStringLiteral("QuickTrades"));
    Settle();
    ASSERT_EQ(Windows().size(), 1);
    EXPECT_EQ(Windows().front()->Core().Ftr(), feb);
    // The window keeps the nearest-month id itself, so saving it again would still follow the
    // calendar.
    EXPECT_EQ(Windows().front()->Core().FtrOptID(), "TXF&");
}

TEST_F(QuickTradeSetTest, AMissingSetClosesTheOpenWindowsWithoutAQuestion)
{
    TfrmQuickTrade* a = Open(omFtr, ftr, xacc, QRect(0, 0, 400, 600));
    TfrmQuickTrade* b = Open(omFtr, ftr, xacc, QRect(400, 0, 400, 600));
    auto t = std::make_unique<TTouch>(tkNormal, ftr, xacc, Currency(100), Currency(99), bsSell, 1, olROD,
                                      QStringLiteral("0"), QStringLiteral("1"));
    TTouchBook::SetEnabled(t.get(), true);
    // Ties the touch to window a by its handle, so that closing a is what disables it. Window b
    // has nothing armed.
    TTouchBook::TakeOver(t.get(), a->Core().Handle());
    t->ID = QStringLiteral("1");
    // The plain pointer and the key are both taken before the move below, which leaves t empty.
    TTouch* armed = t.get();
    const QString key = t->key() + t->ID;
    ftr->TouchList.add(key, std::move(t));
    // QPointer turns null when its window is destroyed, so these can be checked after Settle where
    // a and b cannot be used.
    QPointer<TfrmQuickTrade> pa(a), pb(b);
    DefaultSink().clear();
    prompts.answer = false; // a question would keep the window open

    dlgSelFtrOpt()->CreateQuickTradeForms(QStringLiteral("NoSuchSet"));
    Settle();
    EXPECT_TRUE(Windows().isEmpty());
    EXPECT_TRUE(pa.isNull());
    EXPECT_TRUE(pb.isNull());
    // The touch belongs to the contract's TouchList and not to the window, so it can still be read
    // once the window is gone.
    EXPECT_FALSE(armed->Enabled());
    EXPECT_TRUE(prompts.questions.isEmpty());
    const QStringList errors = DefaultSink().errors();
    // Two windows were closed but one error is logged, as only a had an armed touch.
    ASSERT_EQ(errors.size(), 1) << errors.join(u'\n').toStdString();
    EXPECT_TRUE(errors.front().contains(QStringLiteral(" 1 ")));
    // Looking for a set that does not exist must not leave an empty file behind.
    EXPECT_FALSE(QFile::exists(SetPath("NoSuchSet")));
}

TEST_F(QuickTradeSetTest, FiveBestWindowsRoundTripThroughTheirFile)
{
    views = std::make_unique<TViewsModule>(*state);
    auto day = At(2026, 1, 15);
    TfrmX5Best* one = views->MakeX5Best(jan);
    TfrmX5Best* two = views->MakeX5Best(call);
    // A window without a product still gets a section when saved, giving three sections, but only
    // two windows come back.
    TfrmX5Best* none = views->MakeX5Best(nullptr);
    for (TfrmX5Best* w : {one, two, none}) w->show();
    one->setGeometry(10, 20, 300, 200);
    two->setGeometry(320, 40, 280, 180);
    ASSERT_EQ(dlgSelFtrOpt()->X5BestForms().size(), 3);
    // An older file under another spelling. Its section 9 must be gone after saving, and reading
    // it back by this same name shows that no second file was made beside it.
    WriteText(folder_.Path("x5bests.INI"), "[9]\nFtrID=stale\n");

    dlgSelFtrOpt()->SaveX5BestForms();
    {
        // Written anew over the file found without regard to case.
        const TWenloIni ini(folder_.Path("x5bests.INI"));
        QStringList sections, keys;
        ini.ReadSections(&sections);
        EXPECT_EQ(sections, (QStringList{"0", "1", "2"}));
        ini.ReadSection(QStringLiteral("0"), &keys);
        EXPECT_EQ(keys, (QStringList{"Left", "Top", "Height", "Width", "FtrID"}));
        // The contract's own id is stored here, unlike the "TXF&" of a quick-trade window that
        // follows the nearest month.
        EXPECT_EQ(ini.ReadString("0", "FtrID", ""), "TXFA6");
        EXPECT_EQ(ini.ReadString("1", "OptID", ""), call->Id10());
    }
    for (TfrmX5Best* w : {one, two, none}) w->close();
    Settle();
    // With the registry empty, the windows counted after loading can only be restored ones.
    ASSERT_TRUE(dlgSelFtrOpt()->X5BestForms().isEmpty());

    dlgSelFtrOpt()->CreateX5BestForms();
    const QList<TX5BestEntry> back = dlgSelFtrOpt()->X5BestForms();
    ASSERT_EQ(back.size(), 2) << "a window without a product is not restored";
    EXPECT_EQ(back[0].Core->FtrOpt(), jan);
    EXPECT_EQ(back[1].Core->FtrOpt(), call);
    EXPECT_EQ(back[0].Form->geometry(), QRect(10, 20, 300, 200));
    EXPECT_EQ(back[1].Form->geometry(), QRect(320, 40, 280, 180));
    EXPECT_TRUE(back[0].Form->isVisible());
}

// ---- Files from elsewhere ---------------------------------------------------------------

// The largest number a key can hold; a set file and the settings file may
// come from a handed-over archive.
const QByteArray kHuge = QByteArray::number(INT_MAX);

// The rectangle around the usable areas of all screens, taskbars and the like left out. With
// screens of different sizes it can also take in places that no screen covers. It is empty if
// there are no screens, which the set test checks before using it.
QRect ScreensArea()
{
    QRect area;
    for (const QScreen* s : QGuiApplication::screens()) area |= s->availableGeometry();
    return area;
}

TEST_F(QuickTradeSetTest, ASetOfExtremeValuesOpensAtMostItsCapOfWindowsOnTheScreen)
{
    auto day = At(2026, 1, 15);
    // Every %1 is replaced by 2147483647. MktOdrPrice gets the negative of it, so the lower bound
    // is tried as well.
    Settings(QStringLiteral("RowHeight=%1\nWheelIncrement=%1\nQtyPg=%1\nAlertSec=%1\nMktOdrPrice=-%1\n"
                            "CustomTitleFSize=%1\nTimePos=%1\nQtyC=%1\n")
                 .arg(INT_MAX));
    QByteArray set;
    // 300 sections, far above the 64 windows a load will open. Each one pushes values to both ends
    // of the integer range: Left and Top, for instance, have opposite signs.
    for (int i = 0; i < 300; ++i) {
        const QByteArray n = QByteArray::number(i);
        set += "[" + n + "]\nOdrMkt=1\nFtrID=TXFA6\nLeft=" + kHuge + "\nTop=-" + kHuge + "\nWidth=" + kHuge
               + "\nHeight=" + kHuge + "\nQty=" + kHuge + "\nCOLP=" + kHuge + "\nCOLBL=-" + kHuge
               + "\nStopLossTick=" + kHuge + "\nTakeProfitTick=-" + kHuge + "\nbtnU=" + kHuge + "\nrgLaw=" + kHuge
               + "\n";
    }
    WriteText(SetPath("QuickTrades03"), set);
    dlgSelFtrOpt()->CreateQuickTradeForms(QStringLiteral("QuickTrades03"));
    Settle();
    const QList<TfrmQuickTrade*> w = Windows();
    EXPECT_EQ(w.size(), 64);
    const QRect area = ScreensArea();
    ASSERT_FALSE(area.isEmpty());
    for (TfrmQuickTrade* one : w) {
        ASSERT_TRUE(one->isVisible());
        EXPECT_LE(one->width(), area.width());
        EXPECT_LE(one->height(), area.height());
        // Only the top left corner has to lie on the screens' area; width and height are held to
        // that area separately above.
        EXPECT_TRUE(area.contains(one->pos())) << one->x() << "," << one->y();
        EXPECT_EQ(one->Core().Ftr(), jan);
        // Binding the product sets the default quantity "QtyC", held to what
        // its box in the dialog takes.
        EXPECT_EQ(QTView(one).edtQty()->text(), QStringLiteral("99999"));
        EXPECT_EQ(one->Core().Style().RowHeight, 99);
    }
    // Each setting is held to its own range and not to a common one: the same 2147483647 is read
    // as 99, 9999 or 10, and -2147483647 as -99.
    EXPECT_EQ(settings->DialogInt(QStringLiteral("WheelIncrement")), 99);
    EXPECT_EQ(settings->DialogInt(QStringLiteral("QtyPg")), 9999);
    EXPECT_EQ(settings->DialogInt(QStringLiteral("AlertSec")), 10);
    EXPECT_EQ(settings->DialogInt(QStringLiteral("MktOdrPrice")), -99);
    EXPECT_EQ(settings->TimePos(), 2);
    // The window paints what it holds.
    w[0]->grab();
}

TEST_F(QuickTradeSetTest, FiveBestWindowsOfExtremePlacesOpenOnTheScreen)
{
    views = std::make_unique<TViewsModule>(*state);
    auto day = At(2026, 1, 15);
    QByteArray file;
    for (int i = 0; i < 100; ++i)
        file += "[" + QByteArray::number(i) + "]\nFtrID=TXFA6\nLeft=-" + kHuge + "\nTop=" + kHuge + "\nWidth=" + kHuge
                + "\nHeight=" + kHuge + "\n";
    WriteText(folder_.Path("X5Bests.ini"), file);
    dlgSelFtrOpt()->CreateX5BestForms();
    const QList<TX5BestEntry> back = dlgSelFtrOpt()->X5BestForms();
    // The same cap of 64 as for quick-trade windows, here out of 100 sections.
    EXPECT_EQ(back.size(), 64);
    const QRect area = ScreensArea();
    for (const TX5BestEntry& e : back) {
        EXPECT_LE(e.Form->width(), area.width());
        EXPECT_LE(e.Form->height(), area.height());
        // Weaker than the check for quick-trade windows: some part of the window must show, not
        // necessarily its corner.
        EXPECT_TRUE(area.intersects(e.Form->geometry())) << e.Form->x() << "," << e.Form->y();
    }
    back[0].Form->grab();
    // TearDown closes quick-trade windows only, so the five-best ones are closed here.
    for (const TX5BestEntry& e : back) e.Form->close();
    Settle();
}

// ---- The control panel --------------------------------------------------------------------

TEST(AllQTControl, ThirtyButtonsOnA1920PixelScreenFillTwentyThreeInTheFirstRow)
{
    int firstRow = 0;
    for (int i = 0; i < 30; ++i) {
        const QRect r = Tfrm_AllQTControl::QTButtonRect(i, 1920);
        EXPECT_EQ(r.size(), QSize(80, 30));
        if (r.top() == 0) ++firstRow;
    }
    // Buttons are 80 by 30 and stand 82 apart. 23 of them take 23 * 82 = 1886 pixels, and a 24th
    // would end at 1886 + 80 = 1966, past 1920.
    EXPECT_EQ(firstRow, 23);
    EXPECT_EQ(Tfrm_AllQTControl::QTButtonRect(22, 1920).topLeft(), QPoint(22 * 82, 0));
    EXPECT_EQ(Tfrm_AllQTControl::QTButtonRect(23, 1920).topLeft(), QPoint(0, 32));
    // Index 29 is 23 + 6, so it stands at place 6 of the second row, which starts at 32.
    EXPECT_EQ(Tfrm_AllQTControl::QTButtonRect(29, 1920).topLeft(), QPoint(6 * 82, 32));
    // Narrower than a button: one a row.
    EXPECT_EQ(Tfrm_AllQTControl::QTButtonRect(2, 50).topLeft(), QPoint(0, 64));
}

// Puts a window into each of three states and clicks its button once. The outcome depends only on
// the state before the click, and a minimised window counts as one to bring back, not one to hide.
TEST(AllQTControl, AButtonRestoresHidesOrShowsItsWindow)
{
    ASSERT_TRUE(EnsureTestApp());
    struct Case {
        const char* name;
        void (*prepare)(QWidget&);
        bool visible;
        bool minimized;
    };
    // clang-format off
    const Case cases[] = {
        {"minimised is restored", [](QWidget& w) { w.showMinimized(); }, true,  false},
        {"shown is hidden",       [](QWidget& w) { w.show(); },          false, false},
        {"hidden is shown",       [](QWidget& w) { w.hide(); },          true,  false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        QWidget panel;
        c.prepare(window);
        // Declared after its parent panel, so it is destroyed first and takes itself off the
        // panel. In the other order the panel would try to delete a button that lives on the
        // stack.
        TQTButton button(&panel, &window);
        button.click();
        EXPECT_EQ(window.isVisible(), c.visible);
        EXPECT_EQ(window.isMinimized(), c.minimized);
    }
}

TEST_F(QuickTradeSetTest, ThePanelRefreshesWhenShownOrForcedWithTheWindowsCaptions)
{
    Tfrm_AllQTControl* panel = frm_AllQTControl();
    ASSERT_NE(panel, nullptr);
    // A fixed width makes the button places independent of the machine's screen.
    panel->ScreenWidth = [] { return 1920; };
    Open(omStk, stk, acc, QRect(0, 0, 400, 600));
    // Hidden and not forced: nothing is built.
    EXPECT_TRUE(panel->QTButtons().isEmpty());
    // Forced, so the buttons are built although the panel is hidden.
    registrar->ReFreshAllQT(true);
    ASSERT_EQ(panel->QTButtons().size(), 1);
    panel->show();
    TfrmQuickTrade* f = Open(omFtr, jan, xacc, QRect(0, 0, 400, 600));
    const QList<TQTButton*> buttons = panel->QTButtons();
    ASSERT_EQ(buttons.size(), 2) << "a window opening rebuilds the shown panel";
    EXPECT_EQ(buttons[1]->FQT(), f);
    EXPECT_EQ(buttons[1]->text(), f->Core().Texts().ProductCaption);
    // The second button of the row: 80 wide plus a gap of 2 puts it at 82.
    EXPECT_EQ(buttons[1]->geometry(), QRect(82, 0, 80, 30));
    // Rebinding renames the button; closing takes it away.
    QTView(f).Core().WriteFtrOpt(feb);
    EXPECT_EQ(panel->QTButtons()[1]->text(), f->Core().Texts().ProductCaption);
    f->close();
    EXPECT_EQ(panel->QTButtons().size(), 1);
    panel->hide();
}

// The program's modules with the main window, as the start-up makes them.
class AllQTControlMenuTest : public QuickTradeStartedWorld {};

TEST_F(AllQTControlMenuTest, ThePanelsButtonsRunTheMenuActions)
{
    Tfrm_AllQTControl* panel = frm_AllQTControl();
    ASSERT_NE(panel, nullptr) << "made with the area at start";
    EXPECT_EQ(panel->parentWidget(), main.get());
    // The registry is normally made at login. Without this call the panel's actions would have no
    // registry to put a new window in.
    ShellServices().QuickTradeLogin.Get()->CreateSelFtrOpt();

    main->GoMenuAction(QStringLiteral("frmAllQTControl"));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->QTButtons().isEmpty());
    panel->ActionButton(0)->click(); // 新增閃電
    const QList<QWidget*> forms = ShellServices().QuickTrade.Get()->QuickTradeForms();
    ASSERT_EQ(forms.size(), 1);
    EXPECT_TRUE(forms[0]->isVisible());
    ASSERT_EQ(panel->QTButtons().size(), 1);
    EXPECT_EQ(panel->QTButtons()[0]->FQT(), forms[0]);
    panel->ActionButton(3)->click(); // 全部隱藏
    // Qt still reports a minimised window as visible, so this shows that the action really hides
    // it, although its code is "AllQTMin".
    EXPECT_FALSE(forms[0]->isVisible());
    panel->ActionButton(2)->click(); // 全部顯示
    EXPECT_TRUE(forms[0]->isVisible());
    // The codes stand in button order, so the clicks above on 0, 3 and 2 ran "frmQuickTrade",
    // "AllQTMin" and "AllQTRE". Moving a button means moving its code as well.
    const char* const codes[] = {"frmQuickTrade", "MuitiQT", "AllQTRE", "AllQTMin", "QTAlign"};
    for (int i = 0; i < 5; ++i) EXPECT_STREQ(Tfrm_AllQTControl::ActionCode(i), codes[i]);
}

} // namespace
