// The confirmation and change dialogs of the order actions: what "確定"
// makes of a new price, the rules that follow the price text, the texts
// they show, and the confirmation as the settings dialog reaches it.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include "tests/support/TestSupport.h"
#include "tests/support/shell/OdrTestKit.h"
#include "tests/support/views/ModalAnswers.h"
#include "views/dialogs/OdrDialogs.h"
#include "views/ViewsModule.h"

namespace {

// Checks the order dialogs at two levels: the plain functions that judge a price text, then the
// dialogs that use them. The fixture gives the future a floor, a ceiling and a list of valid
// prices, and the helpers XOdr and Odr make the derivative and stock orders to be changed. A price
// text leads to one of a few steps: accept, refuse with a message, stay open, or ask about a
// market price. Modal dialogs block in exec, so their answers are queued beforehand with
// TModalAnswers.
class OdrDialogs : public OdrWorld {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestApp());
        OdrWorld::SetUp();
        ftr->SetFloorPrice(Cur("15000"));
        ftr->SetCeilPrice(Cur("18000"));
        ftr->SetRefPrice(Cur("16500"));
        // The valid steps are just these four prices. A price inside the limits but not in the
        // list, such as 16999.5, is off step.
        for (const char* p : {"16999", "17000", "17001", "18000"}) ftr->PriceList.Add(Cur(p));
    }
    void TearDown() override
    {
        // The orders are made from the base world's accounts and products, so they are released
        // before it is torn down.
        orders_.clear();
        OdrWorld::TearDown();
    }
    // Makes a derivative order for two lots, a future at 17000 or an option at 100. The type
    // defaults to a single future, so callers with options or spreads name theirs.
    TXOdr* XOdr(TQuote* q, TBS bs, TXOdrType type = xotF)
    {
        std::unique_ptr<TXOdr> made;
        // Whatever is not a TFtr is cast to TOpt unchecked, so q must be one of the two.
        if (auto* f = dynamic_cast<TFtr*>(q))
            made = TXOdr::CreateNewFtrOdr("1", "00000001", xacc, bs, f, 2, Cur("17000"), false, mtLimit, olROD);
        else
            made =
                TXOdr::CreateNewOptOdr("1", "00000001", xacc, bs, static_cast<TOpt*>(q), 2, Cur("100"), olROD, mtLimit);
        made->SetXOdrType(type);
        orders_.push_back(std::move(made));
        // The fixture owns the order. The pointer stays valid when the vector grows, since only
        // the unique_ptrs move.
        return orders_.back().get();
    }
    TOdr* Odr(TBS bs, TOType* type)
    {
        stkOrders_.push_back(TOdr::CreateNewOdr("00000002", acc, "2330", type, pNormal, bs, 1, Cur("500"), QString(), 0,
                                                olROD, mtLimit, nullptr, QString(), QString()));
        return stkOrders_.back().get();
    }

    std::vector<std::unique_ptr<TXOdr>> orders_;
    std::vector<std::unique_ptr<TOdr>> stkOrders_;
};

TEST_F(OdrDialogs, WhatOkMakesOfANewPrice)
{
    TFtr* spread = Keep(std::make_unique<TFtr>(QStringLiteral("FITX/FITX"), QStringLiteral("202403")));
    // A spread is a price difference, so its limits may lie on both sides of zero: -5 is valid
    // here and -500 is not.
    spread->SetFloorPrice(Cur("-100"));
    spread->SetCeilPrice(Cur("100"));
    spread->PriceList.Add(Cur("-5"));
    TOType cash("0", true, "現股"), margin("2", true, "融資"), shortSale("4", true, "融券"),
        dayTrade("9", true, "當沖");
    using A = TChgPriceAnswer;
    // Each case sets one of odr and xodr and leaves the other null; that decides whether the stock
    // or the derivative rules apply.
    struct Case {
        const char* name;
        TOdr* odr;
        TXOdr* xodr;
        const char* text;
        A::TStep step;
        // The answer carries a price even when it refuses: 18001 comes back as typed. An empty
        // text gives the limit price of the order's side, and "+" gives 0.
        const char* price;
        // Only derivative orders change to mtMktPrice on an empty text. Stock orders stay mtLimit
        // and are priced at the limit itself, such as 550 for a buy.
        TMktPriceType type;
        // Buys take the ceiling and sells the floor, but margin, short and day-trade stock sells
        // take the reference price, 500 here.
        TPriceType market;
        QString error;
    };
    // The range is checked before the step: 18001 is outside the limits and also missing from the
    // list, and it gets this message.
    const QString outside = QStringLiteral("輸入價位超過漲跌幅!!");
    // Only derivative orders with one price list get this. The stock price 501.3 passes without a
    // step check, and a two-leg option order is checked for neither step nor range.
    const QString offStep = QStringLiteral("輸入價格非正確檔位!!");
    TXOdr* buy = XOdr(ftr, bsBuy);
    TXOdr* sell = XOdr(ftr, bsSell);
    // clang-format off
    const Case cases[] = {
        {"a step inside",              nullptr, buy, "17001",   A::Accept, "17001", mtLimit,    ptNone,  {}},
        {"the ceiling and a tick",     nullptr, buy, "18001",   A::Refuse, "18001", mtLimit,    ptNone,  outside},
        {"between two steps",          nullptr, buy, "16999.5", A::Refuse, "16999.5", mtLimit,  ptNone,  offStep},
        {"market buy",                 nullptr, buy, "",        A::AskMarket, "18000", mtMktPrice, ptCeil,  {}},
        {"market sell",                nullptr, sell, "",       A::AskMarket, "15000", mtMktPrice, ptFloor, {}},
        {"range",                      nullptr, buy, "+",       A::Accept, "0",     mtScope,    ptNone,  {}},
        {"two legs: no check",         nullptr, XOdr(opt, bsBuy, xotO2), "-5", A::Accept, "-5", mtLimit, ptNone, {}},
        {"a spread below zero",        nullptr, XOdr(spread, bsBuy, xotF2), "-5", A::Accept, "-5", mtLimit, ptNone, {}},
        {"a spread outside",           nullptr, XOdr(spread, bsBuy, xotF2), "-500", A::Refuse, "-500", mtLimit, ptNone, outside},
        {"stock inside, no step",      Odr(bsBuy, &cash), nullptr, "501.3", A::Accept, "501.3", mtLimit, ptNone, {}},
        {"stock outside",              Odr(bsBuy, &cash), nullptr, "551", A::Refuse, "551", mtLimit,   ptNone,  outside},
        {"stock market buy",           Odr(bsBuy, &cash), nullptr, "",   A::AskMarket, "550", mtLimit, ptCeil,  {}},
        {"stock market sell",          Odr(bsSell, &cash), nullptr, "",  A::AskMarket, "450", mtLimit, ptFloor, {}},
        {"margin sell at reference",   Odr(bsSell, &margin), nullptr, "", A::AskMarket, "500", mtLimit, ptEven, {}},
        {"short sale at reference",    Odr(bsSell, &shortSale), nullptr, "", A::AskMarket, "500", mtLimit, ptEven, {}},
        {"day-trade sell at reference", Odr(bsSell, &dayTrade), nullptr, "", A::AskMarket, "500", mtLimit, ptEven, {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        const A a = ChgPriceAnswer(QString::fromUtf8(c.text), c.odr, c.xodr, {});
        EXPECT_EQ(a.Step, c.step) << c.name;
        EXPECT_EQ(a.Price, Cur(c.price)) << c.name;
        EXPECT_EQ(a.MktPriceType, c.type) << c.name;
        EXPECT_EQ(a.MarketType, c.market) << c.name;
        EXPECT_EQ(a.Error, c.error) << c.name;
        if (c.step == A::AskMarket) {
            // The market price text is only compared where the market question would show it.
            EXPECT_EQ(a.MarketPrice, Cur(c.price).toString()) << c.name;
        }
    }

    // A stock marked for the full market sells at its floor whatever the type.
    stk->MarkM = true;
    EXPECT_EQ(ChgPriceAnswer("", Odr(bsSell, &margin), nullptr, {}).MarketType, ptFloor);
    stk->MarkM = false;
    // With the mark off, the margin sell is back at the reference price and the answer names the
    // stock by its Id6Name.
    EXPECT_EQ(ChgPriceAnswer("", Odr(bsSell, &margin), nullptr, {}).MarketName, stk->Id6Name);
    // In its first five days a stock has no market price.
    stk->SetCeilPrice(Cur("9995"));
    const A first = ChgPriceAnswer("", Odr(bsBuy, &cash), nullptr, {});
    EXPECT_EQ(first.Step, A::FirstFiveDays);
    EXPECT_EQ(first.Error, QStringLiteral("首五日掛牌股票不得以市價委託!"));
}

TEST_F(OdrDialogs, ThePriceWarningRunsForLimitOrdersOnly)
{
    TXOdr* buy = XOdr(ftr, bsBuy);
    QList<Currency> asked;
    TChgPriceWarning warning;
    warning.Ftr = true;
    // Stands in for the user's reply. It records each value it is asked about and returns false,
    // meaning the warning was declined.
    warning.Ask = [&](TFtrOpt* product, Currency value, TBS side) {
        EXPECT_EQ(product, ftr);
        EXPECT_EQ(side, bsBuy);
        asked << value;
        return false;
    };
    EXPECT_EQ(ChgPriceAnswer("17000", nullptr, buy, warning).Step, TChgPriceAnswer::Stay) << "declined: stays open";
    EXPECT_EQ(asked, QList<Currency>{Cur("17000")});
    warning.Ftr = false;
    warning.Opt = true; // the option switch leaves futures alone
    EXPECT_EQ(ChgPriceAnswer("17000", nullptr, buy, warning).Step, TChgPriceAnswer::Accept);
    warning.Ftr = true;
    // The order itself is now a market order, so the same text "17000" is accepted without asking,
    // although the futures switch is on.
    buy->SetMktPriceType(mtMktPrice);
    EXPECT_EQ(ChgPriceAnswer("17000", nullptr, buy, warning).Step, TChgPriceAnswer::Accept);
    // Still the one question from the first call: neither of the later two reached Ask.
    EXPECT_EQ(asked.size(), 1);
}

TEST_F(OdrDialogs, TheRulesThatFollowThePriceText)
{
    // An empty text and "+" do not go with ROD, so the choice moves to IOC. FOK may stay, and a
    // plain price changes nothing.
    EXPECT_EQ(CheckOdrLimitText("ROD", ""), "IOC");
    EXPECT_EQ(CheckOdrLimitText("ROD", "+"), "IOC");
    EXPECT_EQ(CheckOdrLimitText("ROD", "17000"), "ROD");
    EXPECT_EQ(CheckOdrLimitText("FOK", ""), "FOK");
    EXPECT_EQ(ChgPriceValidChars("17"), "1234567890.+-");
    // A point or minus already in the text leaves the valid characters, so a second one cannot be
    // typed.
    EXPECT_EQ(ChgPriceValidChars("17.5"), "1234567890+-");
    EXPECT_EQ(ChgPriceValidChars("-5"), "1234567890.+");

    TXOdr* x = XOdr(ftr, bsBuy);
    TXOdr* two = XOdr(opt, bsBuy, xotO2);
    // The order type alone makes this a spread order; the product is the same future as in x.
    TXOdr* spread = XOdr(ftr, bsBuy, xotF2);
    TOType cash("0", true, "現股");
    TOdr* s = Odr(bsBuy, &cash);
    struct Case {
        const TOdr* odr;
        const TXOdr* xodr;
        // Counts for derivative orders only: 17000 is enabled with true and disabled with false,
        // while the stock order is enabled with false.
        bool chosen;
        // A single-product order may have an empty text but needs a price above zero otherwise.
        // Two legs have no market price, so "" and "+" are off, while 0 is allowed. A spread may
        // go below zero, as with "-3".
        const char* text;
        bool enabled;
    };
    // clang-format off
    const Case cases[] = {
        {nullptr, x, true, "17000", true},  {nullptr, x, false, "17000", false}, {nullptr, x, true, "", true},
        {nullptr, x, true, "0", false},     {nullptr, x, true, "-1", false},     {nullptr, x, true, ".", false},
        {nullptr, two, true, "", false},    {nullptr, two, true, "+", false},    {nullptr, two, true, "0", true},
        {nullptr, spread, true, "-3", true}, {s, nullptr, false, "", true},      {s, nullptr, false, "501", true},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(ChgPriceOkEnabled(c.odr, c.xodr, c.chosen, c.text), c.enabled)
            << c.text << (c.xodr ? int(c.xodr->XOdrType()) : -1);
}

TEST_F(OdrDialogs, TheChangePriceDialogShowsTheOrderAndMarketPricesAfterIOC)
{
    TOdrDialogs dialogs;
    TdlgConfirmXChgPrice& dlg = *dialogs.ConfirmXChgPrice;
    TXOdr* x = XOdr(ftr, bsSell);
    // Starts from ROD so that the change to IOC on "確定" can be seen.
    x->SetOdrLimit_Str("ROD");
    dlg.SetXOdr(x);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("委託改價確認"));
    EXPECT_EQ(dlg.lbStkIdName->text(), x->Id() + "-" + x->YYYYMM());
    EXPECT_EQ(dlg.lbCurPrice->text(), "17000");
    EXPECT_EQ(dlg.lbCeilPrice->text(), "18000");
    EXPECT_EQ(dlg.lbFloorPrice->text(), "15000");
    EXPECT_EQ(dlg.cbxOdrLimit->currentText(), "ROD");
    EXPECT_EQ(dlg.ValidChars(), kChgPriceChars);
    // The price buttons copy their label into the price edit.
    const std::pair<QToolButton*, const char*> buttons[] = {
        {dlg.btnCeil, "18000"}, {dlg.btnFloor, "15000"}, {dlg.btnRef, "16500"}};
    for (const auto& [button, price] : buttons) {
        button->click();
        EXPECT_EQ(dlg.edtPrice->text(), price);
    }

    // Empty text with "ROD": "確定" turns it to "IOC" before the market question.
    TModalAnswers answers;
    QString asked;
    // The market question opens from inside this click, so its answer must already be queued
    // before exec runs. The price buttons left 16500 in the edit; only if the dialog opens with it
    // empty does the click mean a market order.
    answers.Then("dlgConfirmXChgPrice", [&](QDialog&) { dlg.btnOk->click(); });
    answers.Then("dlgConfirmMktPrice", [&](QDialog& d) {
        auto& mkt = static_cast<TdlgConfirmMktPrice&>(d);
        // Copied out while the question is open and compared after exec has returned.
        asked = mkt.lbStkName->text() + "|" + mkt.stPrice->text() + "|" + mkt.lbBS->text();
        EXPECT_EQ(dlg.cbxOdrLimit->currentText(), "IOC");
        EXPECT_EQ(mkt.PriceType(), ptFloor);
        mkt.btnOk->click();
    });
    ASSERT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_EQ(asked, x->Id() + "|15000|賣出 ?");
    EXPECT_EQ(dlg.MktPriceType, mtMktPrice);
    // A market sell carries the floor as its price.
    EXPECT_EQ(dlg.Price, Cur("15000"));
    EXPECT_EQ(dlg.OdrLimit, olIOC);
    EXPECT_EQ(dlg.DMA_flag(), "I");
    EXPECT_EQ(dlg.DMAPriceTypeStr(), "M");
    EXPECT_EQ(dlg.MktPriceTypeStr(), "1");

    // A "+" anywhere in the text leaves "+" alone.
    answers.Then("dlgConfirmXChgPrice", [&](QDialog&) {
        dlg.edtPrice->setText("17+");
        EXPECT_EQ(dlg.edtPrice->text(), "+");
        dlg.btnOk->click();
    });
    ASSERT_EQ(dlg.exec(), QDialog::Accepted);
    // "+" goes through without a market question and leaves the price at zero. No answer was
    // queued for such a question, and the empty Unanswered list below confirms that none came.
    EXPECT_EQ(dlg.MktPriceTypeStr(), "2");
    EXPECT_EQ(dlg.Price, Currency());
    EXPECT_EQ(answers.Left(), 0);
    EXPECT_TRUE(answers.Unanswered.isEmpty());

    // A two-leg option order opens with "確定" disabled and no prices.
    TXOdr* two = XOdr(opt, bsBuy, xotO2);
    dlg.SetXOdr(two);
    EXPECT_EQ(dlg.ValidChars(), kChgPriceSpreadChars);
    EXPECT_TRUE(dlg.lbCeilPrice->text().isEmpty());
    answers.Then("dlgConfirmXChgPrice", [&](QDialog& d) {
        EXPECT_FALSE(dlg.btnOk->isEnabled());
        // Some answer has to close the dialog, or exec would not return; "確定" is disabled here, so
        // it is rejected.
        d.reject();
    });
    EXPECT_EQ(dlg.exec(), QDialog::Rejected);
}

TEST_F(OdrDialogs, TheChangePriceEditTakesWhatIsTypedKeyByKey)
{
    // No limits or steps are set on this spread, since its cases only type and never confirm.
    TFtr* spread = Keep(std::make_unique<TFtr>(QStringLiteral("FITX/FITX"), QStringLiteral("202403")));
    TOType cash("0", true, "現股");
    TOdrDialogs dialogs;
    TdlgConfirmXChgPrice& dlg = *dialogs.ConfirmXChgPrice;
    struct Case {
        const char* name;
        TXOdr* xodr;
        TOdr* odr;
        const char* typed;
        // A character that is not valid is dropped and typing goes on: "1.2.3" loses its second
        // point and gives "1.23". A plus clears what stands there, and the digits after it are not
        // taken, so "17+5" ends as "+".
        const char* shown;
    };
    // clang-format off
    const Case cases[] = {
        {"a future's decimal",         XOdr(ftr, bsBuy), nullptr, "17250.5", "17250.5"},
        {"one point only",             XOdr(ftr, bsBuy), nullptr, "1.2.3",   "1.23"},
        {"a spread below zero",        XOdr(spread, bsBuy, xotF2), nullptr, "-12", "-12"},
        {"one minus only",             XOdr(spread, bsBuy, xotF2), nullptr, "-1-2.5", "-12.5"},
        {"two legs below zero",        XOdr(opt, bsBuy, xotO2), nullptr, "-0.5", "-0.5"},
        {"letters never",              XOdr(ftr, bsBuy), nullptr, "17a0b", "170"},
        {"a plus leaves a plus",       XOdr(ftr, bsBuy), nullptr, "17+5",  "+"},
    };
    // clang-format on
    for (const Case& c : cases) {
        if (c.xodr) dlg.SetXOdr(c.xodr);
        else dlg.SetOdr(c.odr);
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg)) << c.name;
        // Sent as single key presses, so each character passes the edit's own filter, which
        // setText would not show.
        QTest::keyClicks(dlg.edtPrice, QString::fromUtf8(c.typed));
        EXPECT_EQ(dlg.edtPrice->text(), QString::fromUtf8(c.shown)) << c.name;
        // Hidden so that the next case opens it anew. The expected texts only hold if the edit
        // starts empty each time.
        dlg.hide();
    }

    // A typed decimal price goes through: Enter, then Enter on the time in force.
    ftr->PriceList.Add(Cur("17000.5"));
    dlg.SetXOdr(XOdr(ftr, bsBuy));
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    QTest::keyClicks(dlg.edtPrice, QStringLiteral("17000.5"));
    QTest::keyClick(dlg.edtPrice, Qt::Key_Return);
    QTest::keyClick(dlg.cbxOdrLimit, Qt::Key_Return);
    // The dialog was opened with show, not exec, so its outcome is read from result().
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.Price, Cur("17000.5"));
    EXPECT_EQ(dlg.MktPriceType, mtLimit);
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join('\n').toStdString();

    EXPECT_TRUE(ChgPriceTakes("17.5", "17", kChgPriceChars)) << "taking away always";
    // The arguments are the old text and the new one. A pasted text with a second point is refused
    // as a whole, whereas typing the same keys loses only that point.
    EXPECT_FALSE(ChgPriceTakes("", "1.2.3", kChgPriceChars)) << "a pasted text, key by key";
}

TEST_F(OdrDialogs, TheReduceDialogOnlyWarnsAboveTheQuantityLeft)
{
    EXPECT_EQ(ChgXQtyWarning("5", 3), QStringLiteral("注意取消數量 已大於 可取消數量( 5 > 3)"));
    // The quantity left may be used up in full: 3 of 3 gives no warning, and a text that is no
    // number gives none either.
    EXPECT_TRUE(ChgXQtyWarning("3", 3).isEmpty());
    EXPECT_TRUE(ChgXQtyWarning("x", 3).isEmpty());

    TOdrDialogs dialogs;
    TdlgChgXQty& dlg = *dialogs.ChgXQty;
    // The caller sets the quantity left before opening; the warning compares against it.
    dlg.QtyXLeft = 3;
    TModalAnswers answers;
    answers.Then("dlgChgXQty", [&](QDialog&) {
        EXPECT_EQ(dlg.sedtQty->text(), "1");
        dlg.sedtQty->setValue(5);
        dlg.btnOk->click();
    });
    EXPECT_EQ(dlg.exec(), QDialog::Accepted) << "the warning does not stop it";
    EXPECT_EQ(prompts.messages, QStringList{"注意取消數量 已大於 可取消數量( 5 > 3)"});
    EXPECT_EQ(dlg.sedtQty->text(), "5");
}

TEST_F(OdrDialogs, TheConfirmationShowsAnOrderAndKeepsNoHotKeysAfterClosing)
{
    TConfirmDetail d = ConfirmDetail(xacc, ftr, bsSell, "2", "17000", "");
    EXPECT_EQ(d.Acc, "帳號 : " + xacc->AccNoName());
    EXPECT_EQ(d.Product, "商品 : TXFC4 ");
    EXPECT_EQ(d.Side, "賣出");
    EXPECT_EQ(d.Qty, "數量 : 2");
    EXPECT_EQ(d.Price, "價格 : 17000");
    EXPECT_TRUE(d.Type.isEmpty());
    EXPECT_EQ(ConfirmDetail(acc, stk, bsBuy, "1", "500", "現股").Type, "類別 : 現股");
    // Without a product the line is left empty altogether, without even its label.
    EXPECT_TRUE(ConfirmDetail(acc, nullptr, bsBuy, "1", "500", "").Product.isEmpty());

    TViewsModule views(*state);
    // The module owns this dialog, and ShowOdrConfirm runs the same one, so its widgets can be
    // inspected while it is open.
    TdlgConfirm& confirm = *views.Dialogs().Confirm;
    TOdrConfirmFields f;
    f.AccObj = xacc;
    f.Obj = ftr;
    f.Qty = "2";
    f.Price = "17000";
    f.Caption = "確認";
    f.Msg = "請確認是否執行 !!";
    f.KeyHint = "[+,F12]執行 ; [-,ESC]取消";
    TModalAnswers answers;
    answers.Then("dlgConfirm", [&](QDialog&) {
        EXPECT_TRUE(confirm.pl002->isVisible());
        EXPECT_TRUE(confirm.bsc->isVisible());
        EXPECT_EQ(confirm.lb001->text(), "商品 : TXFC4 ");
        // The key goes straight to the button, so the test does not depend on which widget has the
        // focus. sendEvent does not take ownership, so the event may live on the stack.
        QKeyEvent f12(QEvent::KeyPress, Qt::Key_F12, Qt::NoModifier);
        QApplication::sendEvent(confirm.btnOk, &f12);
    });
    EXPECT_EQ(views.ShowOdrConfirm(f), QDialog::Accepted);
    // Closing switches the hot keys off, so each caller has to enable them again.
    EXPECT_FALSE(confirm.EnHotKey);
    EXPECT_FALSE(confirm.bsc->isVisible());

    // Shown again without the caller enabling them, F12 does nothing.
    answers.Then("dlgConfirm", [&](QDialog& d) {
        QKeyEvent f12(QEvent::KeyPress, Qt::Key_F12, Qt::NoModifier);
        QApplication::sendEvent(confirm.btnOk, &f12);
        EXPECT_TRUE(d.isVisible());
        // F12 left the dialog open, so this click is what ends exec.
        confirm.btnCancel->click();
    });
    confirm.Obj = nullptr;
    EXPECT_EQ(confirm.exec(), QDialog::Rejected);
    EXPECT_FALSE(confirm.pl002->isVisible());
    // The first dialog was accepted by F12 alone, so this line shows that the hot key runs the
    // button's own click handler.
    EXPECT_TRUE(DefaultSink().lines().contains("dlgConfirm.btnOkClick"));
    EXPECT_TRUE(DefaultSink().lines().contains("dlgConfirm.btnCancelClick"));
}

TEST_F(OdrDialogs, TheMarketQuestionPaintsItsPriceBySide)
{
    TdlgConfirmMktPrice dlg;
    struct Case {
        TPriceType type;
        QColor box;
        const char* question;
    };
    // The type decides both colour and side: floor and reference price ask about a sell, the
    // ceiling about a buy.
    const Case cases[] = {{ptFloor, Qt::green, "賣出 ?"}, {ptEven, Qt::black, "賣出 ?"}, {ptCeil, Qt::red, "買進 ?"}};
    for (const Case& c : cases) {
        dlg.SetPriceType(c.type);
        EXPECT_EQ(dlg.stPrice->palette().color(QPalette::Window), c.box);
        EXPECT_EQ(dlg.stPrice->palette().color(QPalette::WindowText), QColor(Qt::white));
        EXPECT_EQ(dlg.lbBS->text(), QString::fromUtf8(c.question));
    }
    // This type has no look of its own. The text still reads "買進 ?" from the ceiling case, which
    // therefore has to stay last in the table.
    dlg.SetPriceType(ptUp);
    EXPECT_EQ(dlg.PriceType(), ptUp);
    EXPECT_EQ(dlg.lbBS->text(), "買進 ?") << "only stored";
}

} // namespace
