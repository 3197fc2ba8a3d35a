// The order list's actions: where each request is queued in each transport
// mode, the questions they ask, the debounce of F4, "整戶全刪" and the
// hidden mass cancels. The confirmations are answered as a person would.
#include <vector>
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimeZone>
#include <QElapsedTimer>
#include <QWindow>
#include <QToolButton>
#include "common/Clock.h"
#include "common/WenloIni.h"
#include "common/widgets/ModalFront.h"
#include "model/core/QELGlobals.h"
#include "model/market/Contracts.h"
#include "shell/settings/DialogConfig.h"
#include "shell/settings/SiteSettings.h"
#include "tests/support/TestSupport.h"
#include "tests/support/shell/OdrTestKit.h"
#include "tests/support/views/ModalAnswers.h"
#include "views/orders/FormXOdrs.h"
#include "views/dialogs/OdrDialogs.h"

namespace {

using Step = TOdrSendStep;

// Each test files orders in the books, builds the list window with Make, selects rows and triggers
// an action, then reads from the books and the recording transport what was queued. A modal
// question blocks the action that opens it, so its answer is planned through the answers member
// before the trigger. The world, the settings file and the window are built anew for each test.
class OrderActions : public OdrWorld {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestApp());
        OdrWorld::SetUp();
        // Widgets and timers once the application exists.
        dialogs = std::make_unique<TOdrDialogs>();
        answers = std::make_unique<TModalAnswers>();
        // Both flags are global and outlive the fixture, so their values are kept here and put
        // back in TearDown; a test that sets DisableFtrOdrs must not switch derivatives off for
        // the next one.
        savedDisable_ = DisableFtrOdrs;
        savedExternal_ = External;
        DisableFtrOdrs = false;
        External = false;
        // ShownStk asks for order type 0, so it has to exist. The check keeps a second copy out of
        // the table when an earlier test has already added it.
        if (!OTypes().GetOType(0)) OTypes().AddOType(std::make_unique<TOType>("0", true, "現股"));
        // The prices the tests type for ftr, 17000 and 17001, lie between this floor and ceiling
        // and stand in its price list. exFtr gets no such setup here; the F5 test gives it its
        // own.
        ftr->SetFloorPrice(Cur("15000"));
        ftr->SetCeilPrice(Cur("18000"));
        for (const char* p : {"16999", "17000", "17001"}) ftr->PriceList.Add(Cur(p));
        // The file is written before the ini object opens it. Tests then change settings through
        // state->iniConfig, in a folder of their own.
        WriteText(folder_.Path("User/config.ini"), "[Config]\n");
        state->iniConfig = std::make_unique<TWenloIni>(folder_.Path("User/config.ini"));
    }
    void TearDown() override
    {
        // The window goes first: it holds a plain pointer to the dialogs and shows rows for orders
        // that belong to the world, so both must outlive it.
        form.reset();
        answers.reset();
        dialogs.reset();
        DisableFtrOdrs = savedDisable_;
        External = savedExternal_;
        OdrWorld::TearDown();
    }
    // Call it once the application exists. Dialogs must be set before an action runs, since the
    // answers click the buttons of this same set of dialogs.
    void Make()
    {
        form = std::make_unique<TfrmXOdrs>(nullptr, nullptr);
        form->Dialogs = dialogs.get();
        form->show();
    }
    // An accepted derivatives order the list shows.
    TXOdr* Shown(TXAcc* a, TQuote* q, const char* ackNo, int qty = 2)
    {
        TXOdr* o = Accepted(a, q, ackNo, qty);
        // This is the step beyond Accepted that tests selecting rows need. The delete-all and
        // mass-cancel tests use Accepted alone.
        XOdrBooks().XOdrsDisp.AddXOdr(o);
        return o;
    }
    // The stock counterpart of Shown: an accepted limit order to buy 2 of 2330 at 500, placed
    // straight into the stock display book.
    TOdr* ShownStk(const char* ackNo)
    {
        // The counter is raised before use and padded to eight digits, so the first stock order is
        // 00000501 and no two in a test share a number.
        TOdr* odr = OdrStore().Add(TOdr::CreateNewOdr(QStringLiteral("%1").arg(++stkSeq_, 8, 10, QLatin1Char('0')), acc,
                                                      "2330", OTypes().GetOType(0), pNormal, bsBuy, 2, Cur("500"),
                                                      QString(), 0, olROD, mtLimit, nullptr, QString(), QString()));
        odr->SetAckNo(QString::fromLatin1(ackNo));
        // The quantity left comes back in the key of a price change: 2 here is the 0002 that the
        // F5 test expects.
        odr->SetQtyLeft(2);
        odr->SetStatus(osOK);
        StkBooks().OdrsDisp.AddOdr(odr);
        return odr;
    }
    // Replaces the selection with the rows of these orders. The grid is reloaded first, so orders
    // filed or changed since the window was made have their current rows before RowOf looks them
    // up.
    void Select(const QList<TOdrObj*>& orders)
    {
        form->ReloadGridXOdrs(false);
        form->GridXOdrs->clearSelection();
        for (TOdrObj* o : orders)
            form->GridXOdrs->selectionModel()->select(form->model.index(form->model.RowOf(o), 0),
                                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Every request waiting, as book + what its key holds after the number.
    QStringList Queued() const
    {
        // The result is grouped by book in a fixed order, not by time of queuing: 202, 852, 205,
        // 853, then stock, then XML. Tests that read last() depend on this, because each later
        // request they make falls in a later group.
        QStringList out;
        const TXOdrBooks& b = XOdrBooks();
        const std::pair<const char*, const TXOdrList*> books[] = {
            {"202", &b.XOdrsChg}, {"852", &b.ExXOdrsChg}, {"205", &b.XOdrsChgPrice}, {"853", &b.ExXOdrsChgPrice}};
        // A key starts with an eight-digit request number, which mid(8) drops. A key of 87000001
        // followed by 0000 is listed as 0000, so expectations need not know the number.
        for (const auto& [name, book] : books)
            for (qsizetype i = 0; i < book->Count(); ++i)
                out << QString::fromLatin1(name) + u' ' + book->GetXOdr(i)->AckNo().trimmed() + u' '
                           + book->Key(i).mid(8);
        for (qsizetype i = 0; i < StkBooks().OdrsChg.Count(); ++i)
            out << "102 " + StkBooks().OdrsChg.GetOdr(i)->AckNo().trimmed() + u' ' + StkBooks().OdrsChg.Key(i).mid(8);
        // XML requests carry fields instead of a key. The order type and flag are joined without a
        // space, as in LI, and when both are empty the text ends in a space, as in "xml K1 4 0 0
        // ".
        for (qsizetype i = 0; i < b.XOdrsNewSend.count(); ++i) {
            const TXOdrNewSend* s = b.XOdrsNewSend.GetSend(i);
            out << "xml " + s->XOdr()->AckNo().trimmed() + u' ' + s->Exectype() + u' ' + QString::number(s->Qty())
                       + u' ' + s->Price().toString() + u' ' + s->OrdType() + s->OrdFlag();
        }
        return out;
    }
    // The other half of the keys that Queued cuts off, for the derivatives book XOdrsChg alone.
    QStringList SeqNos() const
    {
        QStringList out;
        for (qsizetype i = 0; i < XOdrBooks().XOdrsChg.Count(); ++i) out << XOdrBooks().XOdrsChg.Key(i).left(8);
        return out;
    }
    // Sets all three flags at once, so a case never inherits one from the case before it. With all
    // three false an order has no route.
    void Mode(bool proxy, bool proxyF, bool dma)
    {
        PROXY = proxy;
        PROXYF = proxyF;
        EnDMA = dma;
    }
    // The confirmation of F4 answered with OK; its message noted.
    void ConfirmF4()
    {
        // Plan this before the trigger: the action returns only after the question has closed. One
        // call answers one question, so a test that expects two must plan two.
        answers->Then("dlgConfirm", [this](QDialog& d) {
            confirmed << d.windowTitle() + u'|' + dialogs->Confirm->lbMsg->text();
            dialogs->Confirm->btnOk->click();
        });
    }
    // An empty limit leaves the dialog's own choice alone, as the stock changes here do.
    void ChangePrice(const QString& text, const QString& limit = QString())
    {
        answers->Then("dlgConfirmXChgPrice", [this, text, limit](QDialog&) {
            TdlgConfirmXChgPrice& d = *dialogs->ConfirmXChgPrice;
            // findText gives -1 for a text the box does not hold, and that index would clear the
            // choice, so the limit must be spelled as the box spells it.
            if (!limit.isEmpty()) d.cbxOdrLimit->setCurrentIndex(d.cbxOdrLimit->findText(limit));
            d.edtPrice->setText(text);
            d.btnOk->click();
        });
    }
    // Plans the answer to the next reduction dialog. Zero lots is allowed, to test the refusal.
    void Reduce(int lots)
    {
        answers->Then("dlgChgXQty", [this, lots](QDialog&) {
            // The texts are noted before the value is typed, so they show the dialog as it opened.
            reduceTexts << dialogs->ChgXQty->lbChgMsg->text() + u'|' + dialogs->ChgXQty->lbChgQty->text();
            dialogs->ChgXQty->sedtQty->setValue(lots);
            dialogs->ChgXQty->btnOk->click();
        });
    }
    // Checks both directions: a planned answer left over means an expected question never came,
    // and an unanswered name means a dialog opened that the test did not foresee.
    void AllAnswered()
    {
        EXPECT_EQ(answers->Left(), 0);
        EXPECT_TRUE(answers->Unanswered.isEmpty()) << answers->Unanswered.join(',').toStdString();
    }

    // Members are destroyed in reverse order of declaration, so even without TearDown the window
    // would go before the answers and the dialogs.
    std::unique_ptr<TOdrDialogs> dialogs;
    std::unique_ptr<TModalAnswers> answers;
    std::unique_ptr<TfrmXOdrs> form;
    // Filled by the planned answers while the dialogs are open, and read by the tests after the
    // action has returned.
    QStringList confirmed, reduceTexts;

private:
    bool savedDisable_ = false;
    bool savedExternal_ = false;
    int stkSeq_ = 500;
};

// Milliseconds since the epoch for a UTC time on one fixed day. The program clock runs eight hours
// ahead, so 01:00 here is 09:00 in the log.
int64_t UtcMs(int h, int m, int s, int ms)
{
    return QDateTime(QDate(2026, 12, 15), QTime(h, m, s, ms), QTimeZone::utc()).toMSecsSinceEpoch();
}

TEST_F(OrderActions, ASecondF4WithinASecondIsRefusedAndLogged)
{
    int64_t now = UtcMs(1, 0, 0, 0); // 09:00:00 on the program clock
    // The clock reads the variable by reference, so assigning to now moves the program's time
    // without waiting.
    const ScopedClock clock([&now] { return now; });
    Shown(xacc, ftr, "A0001");
    Shown(xacc, ftr, "A0002");
    Make();
    Select({form->model.RowObj(0)});
    ConfirmF4();
    form->actF4->trigger();
    EXPECT_EQ(XOdrBooks().XOdrsChg.Count(), 1);

    // Half a second after the accepted press. The limit in the log line is that press plus one
    // second: 09:00:00.500 is still below 09:00:01.000.
    now = UtcMs(1, 0, 0, 500);
    Select({form->model.RowObj(1)});
    DefaultSink().clear();
    // No answer is planned, because a refused press must stop before the question; AllAnswered
    // would report a dialog that opened here.
    form->actF4->trigger();
    EXPECT_EQ(DefaultSink().errors(), QStringList{"連點刪單小於 1 秒 ..."});
    EXPECT_TRUE(DefaultSink().lines().contains("DelayF4 : 09:00:00.500 <09:00:01.000 "))
        << DefaultSink().lines().join('\n').toStdString();
    EXPECT_EQ(XOdrBooks().XOdrsChg.Count(), 1);

    // A second after the accepted press, not after the refused one.
    now = UtcMs(1, 0, 1, 0);
    // Exactly one second after the accepted press is enough. Had the refused press at .500
    // restarted the wait, the limit would be 01.500 and this press would be refused too.
    ConfirmF4();
    form->actF4->trigger();
    EXPECT_EQ(XOdrBooks().XOdrsChg.Count(), 2);
    AllAnswered();
}

TEST_F(OrderActions, F4AsksAboutTheCancellableRowsAndGivesEachItsOwnNumber)
{
    TXOdr* a = Shown(xacc, ftr, "A0001");
    TXOdr* done = Shown(xacc, ftr, "A0002");
    TXOdr* b = Shown(xacc, opt, "A0003");
    Make();
    // With nothing left to cancel, the order stays in the list and can be selected, but F4 must
    // pass over it.
    done->SetQtyXLeft(0);
    Select({a, done, b});
    ConfirmF4();
    form->actF4->trigger();
    // Three rows are selected and two are counted: the question speaks of what can be cancelled,
    // not of the selection.
    EXPECT_EQ(confirmed, QStringList{"刪單確認|是否確認取消選取的 2 筆可取消之委託單?"});
    // The tail 0000 marks a cancel of the whole order. A reduction by F8 puts the number of lots
    // there instead.
    EXPECT_EQ(Queued(), QStringList({"202 A0001 0000", "202 A0003 0000"}));
    const QStringList numbers = SeqNos();
    ASSERT_EQ(numbers.size(), 2);
    // The request number is part of the key, so two orders cancelled by one press must not share
    // it.
    EXPECT_NE(numbers.at(0), numbers.at(1));
    EXPECT_EQ(transport.steps, QList<Step>(2, Step::XOdr202));
}

TEST_F(OrderActions, TheCancelQuestionOpensInFrontOfTheListWithTheFocus)
{
    // As the program does: every modal window in front of those on top.
    InstallModalsInFront();
    Shown(xacc, ftr, "A0001");
    Make();
    // This is what makes the test meaningful: with the list itself kept on top, a question lacking
    // the same flag could open behind it.
    ASSERT_TRUE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    form->activateWindow();
    // The window system activates windows asynchronously, so the test waits until the list really
    // has the focus before asking for another window to take it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    Select({form->model.RowObj(0)});
    bool active = false, onTop = false;
    answers->Then("dlgConfirm", [&](QDialog& d) {
        // Activation arrives as an event, so the loop keeps events running and gives up after 30
        // seconds. The results are stored and checked after the dialog has closed.
        QElapsedTimer waited;
        waited.start();
        while (QApplication::activeWindow() != &d && waited.elapsed() < 30000) QTest::qWait(10);
        active = QApplication::activeWindow() == &d;
        // A widget has no window handle until its native window exists, hence the null check
        // before reading the flags.
        onTop = d.windowHandle() && d.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
        QTest::mouseClick(dialogs->Confirm->btnOk, Qt::LeftButton);
    });
    // A real mouse click on the button, not a trigger of the action, so the focus changes as it
    // would for a user.
    QTest::mouseClick(form->btnCancelXOdr, Qt::LeftButton);
    EXPECT_TRUE(active);
    EXPECT_TRUE(onTop);
    EXPECT_EQ(Queued(), QStringList{"202 A0001 0000"});
    AllAnswered();
}

TEST_F(OrderActions, F4QueuesEachOrderWhereItsModeTakesIt)
{
    // One row per transport mode and kind of order. notSent rows expect no request and no
    // transport step, but an error in the log.
    struct Case {
        const char* name;
        bool proxy, proxyF, dma;
        int kind; // 0 future, 1 foreign future, 2 stock, 3 quote
        QStringList queued;
        QList<Step> steps;
        bool notSent;
    };
    // clang-format off
    const Case cases[] = {
        {"proxy future",     true,  false, false, 0, {"202 K1 0000"}, {Step::XOdr202},   false},
        {"proxy foreign",    true,  false, false, 1, {"852 K1 0000"}, {Step::ExXOdr852}, false},
        {"proxy stock",      true,  false, false, 2, {"102 K1 0000"}, {Step::Odr102},    false},
        {"xml future",       false, false, true,  0, {"xml K1 4 0 0 "}, {Step::XmlOrder}, false},
        {"xml stock",        false, false, true,  2, {},              {},                true},
        {"proxied xml stock", true, true,  false, 2, {"102 K1 0000"}, {Step::Odr102},    false},
        {"no route",         false, false, false, 0, {},              {},                true},
        {"a quote",          true,  false, false, 3, {},              {},                true},
    };
    // clang-format on
    auto* settings = new TdlgConfig(nullptr, state->iniConfig.get());
    const std::unique_ptr<TdlgConfig> owned(settings);
    // Put in front in the slot, so the program reads its settings from this dialog. The unique_ptr
    // above owns it and deletes it even if a check ends the test early.
    TRegistration configReg = TRegistration::InFrontOf(dlgConfigSlot(), settings);
    // Switches off the F4 question, so the loop plans no answers.
    state->iniConfig->WriteBool("Config", "NoConfirmDelOdr", true);
    for (const Case& c : cases) {
        form.reset(); // before its rows' orders go
        // Fresh books for each case, so Queued holds only what this case queued.
        CreateXOdrBooks();
        CreateStkBooks();
        transport.steps.clear();
        transport.gwWatch = 0;
        DefaultSink().clear();
        Mode(c.proxy, c.proxyF, c.dma);
        TOdrObj* o = nullptr;
        if (c.kind == 2) {
            o = ShownStk("K1");
        } else if (c.kind == 3) {
            // A two-sided quote, 1 lot at 16999 and 1 at 17001. It is filed and marked accepted by
            // hand, so that its being a quote is what keeps F4 from sending it.
            TXOdr* q =
                OdrStore().Add(TXOdr::CreateNewFtrMOdr("00009999", xacc, ftr, Cur("16999"), 1, Cur("17001"), 1, "R"));
            q->SetAckNo("K1");
            q->SetQtyXLeft(1);
            q->SetStatus(osOK);
            XOdrBooks().XOdrsDisp.AddXOdr(q);
            o = q;
        } else {
            // The two instruments have different types, so one side is cast to the common base for
            // the conditional to compile.
            o = Shown(xacc, c.kind == 1 ? static_cast<TQuote*>(exFtr) : ftr, "K1");
        }
        Make();
        Select({o});
        // Numbers run on through the loop, so each case compares with the value just before its
        // own press.
        const int before = transport.next;
        form->actF4->trigger();
        EXPECT_EQ(Queued(), c.queued) << c.name;
        // As vectors: two empty lists of plain values compare their null data.
        EXPECT_EQ(std::vector<TOdrSendStep>(transport.steps.begin(), transport.steps.end()),
                  std::vector<TOdrSendStep>(c.steps.begin(), c.steps.end()))
            << c.name;
        EXPECT_EQ(transport.next, before + 1) << c.name << ": the number is used up either way";
        // Set only where the request went out as XML: "xml future" gives 1, while "xml stock" has
        // the same mode but is not sent and gives 0.
        EXPECT_EQ(transport.gwWatch, c.dma && !c.proxy && !c.notSent ? 1 : 0) << c.name;
        EXPECT_EQ(!DefaultSink().errors().isEmpty(), c.notSent) << c.name;
    }
    // Takes the settings out of the slot before their owner deletes them.
    configReg.Reset();
}

TEST_F(OrderActions, F4DoesNothingWhenDerivativesOrdersAreOffAndQueuesNothingOffLine)
{
    TXOdr* a = Shown(xacc, ftr, "A0001");
    Make();
    Select({a});
    // No answer is planned for this press: with derivatives off, F4 must end before it asks.
    DisableFtrOdrs = true;
    form->actF4->trigger();
    EXPECT_TRUE(confirmed.isEmpty());
    DisableFtrOdrs = false;
    OffLine = true;
    // Clears the time of the last cancel, so the one-second guard cannot be the reason nothing is
    // queued.
    form->LastCancelTime = 0;
    ConfirmF4();
    form->actF4->trigger();
    EXPECT_EQ(confirmed.size(), 1) << "the question is still asked";
    EXPECT_TRUE(Queued().isEmpty());
    // Still the starting value: off line no number is taken. A press without a route differs, as
    // it uses one up.
    EXPECT_EQ(transport.next, 87400000);
    AllAnswered();
}

TEST_F(OrderActions, F5ChangesThePriceOfOneOrderByMode)
{
    TXOdr* a = Shown(xacc, ftr, "A0001");
    TXOdr* ex = Shown(xacc, exFtr, "E0001");
    TOdr* s = ShownStk("S0001");
    Make();
    Select({a, s});
    form->actF5Execute(); // the action itself is off with two rows

    EXPECT_EQ(prompts.messages, QStringList{"改價只能選一筆委託!"});
    EXPECT_TRUE(DefaultSink().lines().contains("actF5 Execute!"));

    Select({a});
    // No Mode call has been made yet, so the world's starting mode applies; it queues in the same
    // books as the proxy cases of F4.
    ChangePrice("17001", "ROD");
    form->actF5->trigger();
    // After the request number the tail holds the letter of the time limit and then the new price:
    // R17001 for ROD at 17001, F101 for FOK at 101.
    EXPECT_EQ(Queued(), QStringList{"205 A0001 0R17001"});
    EXPECT_EQ(a->NewPrice, Cur("17001"));
    EXPECT_EQ(a->NewMktPriceType, mtLimit);
    EXPECT_EQ(transport.steps, QList<Step>{Step::XOdr205});

    // SetUp gives limits and a price list to ftr only, so the foreign future needs its own before
    // 101 is typed.
    exFtr->SetFloorPrice(Cur("50"));
    exFtr->SetCeilPrice(Cur("150"));
    exFtr->PriceList.Add(Cur("101"));
    Select({ex});
    ChangePrice("101", "FOK");
    form->actF5->trigger();
    EXPECT_EQ(Queued().last(), "853 E0001 0F101");
    EXPECT_EQ(transport.steps.last(), Step::ExXOdr853);

    // A stock keeps its quantity left in four digits and is marked changing.
    Select({s});
    ChangePrice("510");
    form->actF5->trigger();
    EXPECT_EQ(Queued().last(), "102 S0001 0002");
    EXPECT_TRUE(s->ChangingPrice);
    EXPECT_EQ(s->NewPrice, Cur("510"));
    EXPECT_EQ(transport.steps.last(), Step::Odr102);

    // In XML mode a derivatives change goes to the second gateway.
    Mode(false, false, true);
    Select({a});
    ChangePrice("17000", "IOC");
    form->actF5->trigger();
    // A price change goes out as M with quantity 0, the new price, and LI for a limit price with
    // IOC.
    EXPECT_EQ(Queued().last(), "xml A0001 M 0 17000 LI");
    EXPECT_TRUE(DefaultSink().lines().join('\n').contains("改價:"));
    AllAnswered();
}

TEST_F(OrderActions, AChangeNotSentLeavesTheOrderAsItWas)
{
    TXOdr* a = Shown(xacc, ftr, "A0001");
    TOdr* s = ShownStk("S0001");
    Make();
    // No route at all: the user still answers the dialog, but the request cannot be queued.
    Mode(false, false, false);
    Select({a});
    ChangePrice("17001", "ROD");
    DefaultSink().clear();
    form->actF5->trigger();
    EXPECT_TRUE(Queued().isEmpty());
    // A default Currency is zero, the value before any change. A price left here would show a
    // change that was never requested.
    EXPECT_EQ(a->NewPrice, Currency());
    EXPECT_EQ(DefaultSink().errors().size(), 1);
    EXPECT_EQ(transport.next, 87400001) << "the number is used up";

    Select({s});
    ChangePrice("510");
    form->actF5->trigger();
    EXPECT_FALSE(s->ChangingPrice);
    EXPECT_EQ(s->NewPrice, Currency());
    // The log was cleared before the first press only, so this counts one error for the
    // derivatives order and one for the stock.
    EXPECT_EQ(DefaultSink().errors().size(), 2);
    AllAnswered();
}

TEST_F(OrderActions, F8ReducesByTheLotsEnteredInFourDigits)
{
    TXOdr* a = Shown(xacc, ftr, "A0001", 5);
    Make();
    Select({a});
    // Zero lots brings a message and no request. In a key 0000 stands for a full cancel, so a zero
    // let through would cancel the whole order.
    Reduce(0);
    form->actF8->trigger();
    EXPECT_EQ(prompts.messages, QStringList{"取消口數為零 !!"});
    EXPECT_TRUE(Queued().isEmpty());

    Reduce(3);
    form->actF8->trigger();
    EXPECT_EQ(reduceTexts.last(), "請輸入欲減量之口數|目前可減量口數 : 5");
    // The key carries the lots to take off, 3, not the 2 that would remain of 5.
    EXPECT_EQ(Queued(), QStringList{"202 A0001 0003"});
    EXPECT_EQ(dialogs->ChgXQty->QtyXLeft, 5);

    Mode(false, false, true);
    Reduce(2);
    form->actF8->trigger();
    // In XML a reduction has code 5 and the lots in the quantity field, where a full cancel has
    // code 4 and quantity 0.
    EXPECT_EQ(Queued().last(), "xml A0001 5 2 0 ");
    EXPECT_TRUE(DefaultSink().lines().join('\n').contains("減量:"));
    AllAnswered();
}

TEST_F(OrderActions, DeleteAllFollowsTheSetting)
{
    Accepted(xacc, ftr, "A0001");
    Make();
    // The account picked here is the one named in the question of the first case.
    form->SetXAcc(xacc);
    auto* settings = new TdlgConfig(nullptr, state->iniConfig.get());
    const std::unique_ptr<TdlgConfig> owned(settings);
    TRegistration configReg = TRegistration::InFrontOf(dlgConfigSlot(), settings);
    struct Case {
        int sAllDel;
        QStringList questions;
    };
    // SAllDel of -1 asks with the account's number and name, 0 asks without them, and 1 does not
    // ask.
    const Case cases[] = {{-1, {"0005678(陳大文) : 是否全部商品刪單?"}}, {0, {"是否全部商品刪單?"}}, {1, {}}};
    // Each question is answered no, which leaves the orders for the next case. The case without a
    // question stands last, as it has nothing to decline.
    prompts.answer = false;
    for (const Case& c : cases) {
        prompts.questions.clear();
        state->iniConfig->WriteInteger("Config", "SAllDel", c.sAllDel);
        form->btnAllDel->click();
        EXPECT_EQ(prompts.questions, c.questions) << c.sAllDel;
    }
    configReg.Reset();
}

TEST_F(OrderActions, DeleteAllTalliesByHolderAndLeavesQueuedOrders)
{
    TXAcc* other = NewXAcc("0007777", QStringLiteral("張三"));
    Accepted(xacc, ftr, "A0001");
    Accepted(other, ftr, "B0001");
    Accepted(xacc, ftr, "A0002");
    TXOdr* waiting = Accepted(other, ftr, "B0002");
    // This order already has a request waiting, so delete-all must neither queue it again nor
    // count it.
    XOdrBooks().XOdrsChg.AddXOdr(waiting, "87000001", "0000");
    Make();
    form->AllDel();
    EXPECT_EQ(prompts.messages, QStringList{"刪除 陳大文 : 2\n刪除 張三 : 1"});
    // The three new requests and the one that was waiting.
    EXPECT_EQ(XOdrBooks().XOdrsChg.Count(), 4);

    prompts.messages.clear();
    // Both orders of this holder are queued by now, one from the setup and one from the call
    // above, so the count is zero.
    form->AllDel(other);
    EXPECT_EQ(prompts.messages, QStringList{"刪除 0筆"}) << "nothing is queued twice";
}

TEST_F(OrderActions, DeleteAllCancelsAForeignOrderOfAnEarlierWorkDate)
{
    // 06:00 of the 15th, past the 05:30 reset: the local trading date is the 15th.
    const ScopedClock clock = ScopedClock::atUtc8(EncodeDate(2026, 1, 15) + EncodeTime(6, 0, 0, 0));
    TFlowGroup day(QStringLiteral("1"), QStringLiteral("1;084500;134500;20260114"));
    // The instrument points at a local object, so the pointer has to be cleared before the test
    // returns.
    ftr->FlowGroup = &day;
    // Accepted while the group still names the 14th. The swap to the group of the 15th below turns
    // it into an order of an earlier day.
    TXOdr* domestic = Accepted(xacc, ftr, "A0001");
    // As the 9000 report of the night before filed it: its work date and session.
    TXOdr* foreign = Accepted(xacc, exFtr, "E0001");
    foreign->SetSettleDate(QStringLiteral("20260114"));
    foreign->SetDNTrading(QStringLiteral("1"));
    TFlowGroup today(QStringLiteral("1"), QStringLiteral("1;084500;134500;20260115"));
    ftr->FlowGroup = &today;
    Make();
    form->SetXAcc(xacc);
    form->btnAllDel->click();
    EXPECT_EQ(XOdrBooks().ExXOdrsChg.Count(), 1);
    // EXPECT does not stop the test, so the count is checked again before the first entry is read
    // from a list that may be empty.
    EXPECT_EQ(XOdrBooks().ExXOdrsChg.Count() ? XOdrBooks().ExXOdrsChg.GetXOdr(0) : nullptr, foreign);
    EXPECT_FALSE(XOdrBooks().XOdrsChg.FindXOdr(domestic)) << "the domestic order of the 14th stays";
    EXPECT_EQ(transport.steps, QList<Step>{Step::ExXOdr852});
    ftr->FlowGroup = nullptr;
}

// A quick-trade window that notes each call as the side and the chkHandle flag: "B-" is buy with
// the flag off. It can be told to throw.
class TTouchWindow : public TRecordingQuickTrade {
public:
    int CancelAllXTouch(TBS aBS, bool chkHandle) override
    {
        // Noted before the throw, so a window that fails still shows that it was asked.
        calls << QString(aBS == bsBuy ? "B" : "S") + (chkHandle ? "+" : "-");
        if (fails) throw std::runtime_error("window gone");
        return 0;
    }
};

TEST_F(OrderActions, TheHiddenMassCancels)
{
    Accepted(xacc, ftr, "A0001");
    TXOdr* sell = Accepted(xacc, ftr, "A0002");
    sell->SetBS(bsSell);
    Accepted(xacc, exFtr, "E0001");
    TXAcc* other = NewXAcc("0007777", QStringLiteral("張三"));
    Accepted(other, ftr, "B0001");
    Make();
    EXPECT_FALSE(form->btnCancelAllA->isVisible());
    // click() works on a hidden button as long as it is enabled, which is how these hidden actions
    // are reached.
    form->btnCancelAllA->click(); // "刪除空單"
    // The one derivatives order turned to sell is taken and the buys A0001 and B0001 stay. The
    // foreign order is queued as well, though its side was not set here.
    EXPECT_EQ(Queued(), QStringList({"202 A0002 0000", "852 E0001 0000"}));
    // New books drop the requests of the previous button, so the next check sees only its own.
    CreateXOdrBooks();
    Accepted(xacc, ftr, "A0001");
    Accepted(other, ftr, "B0001");
    form->CancelAllB->click(); // "刪除多單"
    // No account has been chosen in the window, so the orders of both holders are taken.
    EXPECT_EQ(Queued(), QStringList({"202 A0001 0000", "202 B0001 0000"}));

    CreateXOdrBooks();
    Accepted(xacc, ftr, "A0001");
    Accepted(other, ftr, "B0001");
    form->btnCancelAllNoDealed->click();
    EXPECT_TRUE(Queued().isEmpty()) << "nothing for all accounts";
    // Unlike the two buttons above, this one needs a chosen account and then takes only that
    // account's orders.
    form->SetXAcc(other);
    form->btnCancelAllNoDealed->click();
    EXPECT_EQ(Queued(), QStringList{"202 B0001 0000"});

    TTestViews views;
    TTouchWindow broken, fine;
    broken.fails = true;
    views.windows = {&broken, &fine};
    OdrViews().QuickTrade = &views;
    form->CancelAllT->click(); // "刪除觸價單"
    // The failing window throws on the buy call and is not asked for the sell side. The next
    // window still gets both calls, so one failure does not stop the rest.
    EXPECT_EQ(broken.calls, QStringList{"B-"});
    EXPECT_EQ(fine.calls, QStringList({"B-", "S-"}));
}

} // namespace
