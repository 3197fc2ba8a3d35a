// The product chooser: the types a login offers, the stock page's phonetic
// search, the futures and spread grids with their filter, the options grid,
// and multi-select opening registered windows.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include "common/WenloIni.h"
#include "model/market/QELDefs.h"
#include "quicktrade/products/DialogQTList.h"
#include "quicktrade/registry/DialogSelFtrOpt.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "quicktrade/registry/QuickTradeRegistrar.h"
#include "tests/support/quicktrade/ProductWorldKit.h"

using namespace pwkit;

namespace {

class ChooserTest : public ProductWorld {
protected:
    // The chooser's product of a futures cell by its row code and month header.
    static TQuote* FtrCell(TSelFtrOptWindow& w, int row, const QString& header)
    {
        QTableWidget* g = w.gridFtrs();
        // Column 0 is skipped because the months begin at column 1. A header cell may have no
        // item, so the pointer is tested before its text is read. A month that is not offered
        // gives null.
        for (int c = 1; c < g->columnCount(); ++c)
            if (g->item(0, c) && g->item(0, c)->text() == header) return w.CellProduct(g, row, c);
        return nullptr;
    }
};

// The four flags are set before each window is built, so every case starts with a new chooser made
// under its own permissions.
TEST_F(ChooserTest, TheLoginsCategoriesDecideTheTypesOffered)
{
    struct Case {
        bool stk, ftr, ftr2, foreign;
        QStringList texts;
        bool panelShown;
    };
    // The first case offers a single type and expects the type panel hidden, since there is
    // nothing to choose between. Two or four types show it.
    const Case cases[] = {
        {false, true, false, false, {QStringLiteral("國內期貨")}, false},
        {true, true, false, false, {QStringLiteral("證券"), QStringLiteral("國內期貨")}, true},
        {true, true, true, true,
         {QStringLiteral("證券"), QStringLiteral("國內期貨"), QStringLiteral("價差單"), QStringLiteral("國外期貨")},
         true},
    };
    for (const Case& c : cases) {
        EnStk = c.stk;
        EnFtr = c.ftr;
        EnFtr2 = c.ftr2;
        EnForeign = c.foreign;
        TSelFtrOptWindow w;
        EXPECT_EQ(w.TypeTexts(), c.texts);
        // The window is never shown here, so isVisible() would be false in every case. isHidden()
        // tells whether the panel itself was hidden explicitly.
        EXPECT_EQ(!w.plTop()->isHidden(), c.panelShown);
        // ProdTypeIdx maps a market to its place among the offered types, with -1 for one not
        // offered. Domestic futures follow stocks, so their index is 1 when stocks are offered and
        // drops to 0 when they are not.
        EXPECT_EQ(w.ProdTypeIdx[omFtr], c.stk ? 1 : 0);
        EXPECT_EQ(w.ProdTypeIdx[omStk], c.stk ? 0 : -1);
        EXPECT_EQ(w.SelProdType(), c.stk ? omStk : omFtr);
    }
}

// The functions under test are static and work on plain text, so this needs no market world and no
// window.
TEST(ChooserSymbols, TheGivenPositionsAreComparedAsTwoDigits)
{
    // e1 to e3 are the entries for the three positions. "061005" splits into 06, 10 and 05. A
    // one-digit entry counts as its two-digit form, so "6" matches 06, and {"6", "", "6"} fails
    // because 06 is not 05. An empty entry accepts anything at its position, but three empty
    // entries match nothing.
    struct Case {
        const char *e1, *e2, *e3;
        bool matches;
    };
    // The stock's code is "061005": ㄊ, ㄌ, ㄉ.
    const Case cases[] = {
        {"6", "", "", true},    {"", "10", "", true},  {"", "", "5", true},    {"6", "10", "", true},
        {"", "10", "05", true}, {"6", "", "5", true},  {"06", "10", "5", true}, {"5", "", "", false},
        {"6", "", "6", false},  {"", "", "", false},   {"38", "", "", false},  {"6", "11", "5", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TSelFtrOptWindow::BpmMatches(QStringLiteral("061005"), QString::fromLatin1(c.e1),
                                               QString::fromLatin1(c.e2), QString::fromLatin1(c.e3)),
                  c.matches)
            << c.e1 << '|' << c.e2 << '|' << c.e3;
    // The numbers run through the phonetic alphabet in its usual order from 1 to 37. The samples
    // take both ends and the places where a new group starts: 22 is the first medial and 25 the
    // first of the remaining finals. The number just past the end, 38, gives an empty text.
    EXPECT_EQ(TSelFtrOptWindow::BpmSymbol(1), QStringLiteral("ㄅ"));
    EXPECT_EQ(TSelFtrOptWindow::BpmSymbol(5), QStringLiteral("ㄉ"));
    EXPECT_EQ(TSelFtrOptWindow::BpmSymbol(6), QStringLiteral("ㄊ"));
    EXPECT_EQ(TSelFtrOptWindow::BpmSymbol(22), QStringLiteral("ㄧ"));
    EXPECT_EQ(TSelFtrOptWindow::BpmSymbol(25), QStringLiteral("ㄚ"));
    EXPECT_EQ(TSelFtrOptWindow::BpmSymbol(37), QStringLiteral("ㄦ"));
    EXPECT_EQ(TSelFtrOptWindow::BpmSymbol(38), QString());
}

TEST_F(ChooserTest, FirstAndThirdSymbolsListTheNonWarrantStocksOfThatCode)
{
    // The world's own stock reads ㄊ ㄐ ㄉ: out of the way.
    stk->BPM = QStringLiteral("010101");
    // With 6 first and 5 third, 1101 and 1102 fit although their middle codes, 10 and 02, differ.
    // 0301 has the same code as 1101 but is added as a warrant, 1103 fails on the third position
    // and 1104 on the first.
    AddStk(QStringLiteral("1101"), QStringLiteral("甲"), QStringLiteral("061005"));
    AddStk(QStringLiteral("1102"), QStringLiteral("乙"), QStringLiteral("060205"));
    AddStk(QStringLiteral("0301"), QStringLiteral("丙"), QStringLiteral("061005"), true);
    AddStk(QStringLiteral("1103"), QStringLiteral("丁"), QStringLiteral("061006"));
    AddStk(QStringLiteral("1104"), QStringLiteral("戊"), QStringLiteral("051005"));
    TSelFtrOptWindow w;
    w.SetSelProdType(omStk);
    // Setting the text is enough to run the look-up: the symbol beside the entry follows at once,
    // and the list is ready after the second entry. The middle entry stays empty, so it does not
    // restrict the result.
    w.edt(0)->setText(QStringLiteral("6"));
    EXPECT_EQ(w.edtSymbol(0)->text(), QStringLiteral("ㄊ"));
    w.edt(2)->setText(QStringLiteral("5"));
    EXPECT_EQ(w.edtSymbol(2)->text(), QStringLiteral("ㄉ"));
    QStringList listed;
    // An entry's text begins with the four-digit id, which left(4) cuts out. Sorting keeps the
    // comparison independent of the order in which the chooser lists its matches.
    for (int i = 0; i < w.lbxStks()->count(); ++i) listed << w.lbxStks()->item(i)->text().left(4);
    listed.sort();
    EXPECT_EQ(listed, QStringList({"1101", "1102"}));

    // A listed stock chosen by a click fills both look-ups and opens 確定.
    w.lbxStksClick(0);
    EXPECT_TRUE(w.btnOk()->isEnabled());
    EXPECT_FALSE(w.edtStkID()->text().isEmpty());
    // "110" is the start of several ids but names no stock, so the earlier choice no longer counts
    // and the button closes. The full id "1103" opens it again, although that stock is not in the
    // phonetic result.
    w.edtStkIDChange(QStringLiteral("110"));
    EXPECT_FALSE(w.btnOk()->isEnabled());
    w.edtStkIDChange(QStringLiteral("1103"));
    EXPECT_TRUE(w.btnOk()->isEnabled());
    EXPECT_EQ(w.Quote, GlobalMarket()->FindStk(QStringLiteral("1103")));
}

// TXF is added last and is still expected in row 1, with 小型臺指 in row 2 and 台化期 after them, so the
// order cannot come from the order of adding. The four rows are one header row and three products.
TEST_F(ChooserTest, PriorityProductsComeFirstAndSpreadsAreMadeFromTheirLegs)
{
    AddFtr("CDF", QStringLiteral("202401"), QStringLiteral("台化期"));
    AddFtr("MXF", QStringLiteral("202401"), QStringLiteral("小型臺指"));
    for (const char* m : {"202401", "202402", "202403"}) AddFtr("TXF", QString::fromLatin1(m), QStringLiteral("臺指"));
    TSelFtrOptWindow w;
    w.SetSelProdType(omFtr);
    QTableWidget* g = w.gridFtrs();
    ASSERT_EQ(g->rowCount(), 4);
    // The list finds the future under "FITX" although it was added as "TXF". The two codes name
    // the same product, and FindFtr is given the first.
    EXPECT_EQ(FtrCell(w, 1, QStringLiteral("202402")), FtrList->FindFtr(QStringLiteral("FITX"), QStringLiteral("202402")));
    EXPECT_EQ(w.CellProduct(g, 2, 1)->Name(), QStringLiteral("小型臺指"));
    // RowLabel counts products from 0 and leaves out the header row, while CellProduct takes grid
    // rows. Label 2 therefore belongs to grid row 3, not to the row checked just above.
    EXPECT_TRUE(w.RowLabel(2).contains(QStringLiteral("台化期"))) << w.RowLabel(2).toStdString();
    // Row 0 holds the month texts that FtrCell searches, but it has no height, so the user does
    // not see it.
    EXPECT_EQ(g->rowHeight(0), 0);

    // The same grid is filled again, now with pairs of months. Three months give 3 * 2 / 2 = 3
    // pairs, ordered by the near leg and then by the far one.
    w.SetSelProdType(omFtr2);
    QStringList headers;
    for (int c = 1; c < g->columnCount(); ++c) headers << g->item(0, c)->text();
    EXPECT_EQ(headers, QStringList({"202401;202402", "202401;202403", "202402;202403"}));
    // Only TXF has two months: the other rows are dropped.
    ASSERT_EQ(g->rowCount(), 2);
    // Column 2 is the second pair, 202401 with 202403. The cell shows each month without its
    // century, joined by a slash, which gives 2401/2403.
    auto* spread = dynamic_cast<TFtr*>(w.CellProduct(g, 1, 2));
    ASSERT_NE(spread, nullptr);
    EXPECT_TRUE(spread->isFtr2);
    EXPECT_EQ(g->item(1, 2)->text(), QStringLiteral("2401/2403"));
    EXPECT_EQ(Ftr2List->Count(), 3);
    // Found again on the next showing, not made twice.
    w.SetSelProdType(omFtr2);
    EXPECT_EQ(Ftr2List->Count(), 3);
    // The same pointer comes back, so anything that already holds the spread still refers to the
    // product in the list.
    EXPECT_EQ(w.CellProduct(g, 1, 2), spread);
}

TEST_F(ChooserTest, TypingInOneDomesticFilterEmptiesTheOtherTwo)
{
    AddFtr("CDF", QStringLiteral("202401"), QStringLiteral("台化期"));
    AddFtr("TXF", QStringLiteral("202401"), QStringLiteral("臺指"));
    TSelFtrOptWindow w;
    w.SetSelProdType(omFtr);
    // The other two filters are filled first, so that finding them empty afterwards shows they
    // were cleared.
    w.E_002()->setText(QStringLiteral("台化"));
    w.E_003()->setText(QStringLiteral("1326"));
    w.E_001()->setText(QStringLiteral("TX"));
    // The argument tells the handler which entry was typed in. That one keeps its text and the
    // others are emptied. "TX" then leaves one product below the header row, and 台化 no longer
    // takes part in the filter.
    w.DomesticFilterChange(w.E_001());
    EXPECT_TRUE(w.E_002()->text().isEmpty());
    EXPECT_TRUE(w.E_003()->text().isEmpty());
    ASSERT_EQ(w.gridFtrs()->rowCount(), 2);
    EXPECT_EQ(w.CellProduct(w.gridFtrs(), 1, 1)->Name(), QStringLiteral("臺指"));
}

TEST_F(ChooserTest, OptionsSitCallsLeftPutsRightAroundTheirStrikes)
{
    AddFtr("TXF", QStringLiteral("202401"));
    // Three strikes, two months and both sides make twelve TXO options. The single TEO option adds
    // a second product to the combo box, so that TXO standing first means something.
    for (int strike : {16400, 16500, 16600})
        for (const char* m : {"202401", "202402"})
            for (TCP cp : {cpCall, cpPut}) AddOpt("TXO", strike, cp, QString::fromLatin1(m));
    AddOpt("TEO", 500, cpCall, QStringLiteral("202401"));
    TSelFtrOptWindow w;
    w.SetSelProdType(omFtr);
    ASSERT_GE(w.CB_001()->count(), 2);
    EXPECT_TRUE(w.CB_001()->itemText(0).startsWith(QStringLiteral("TXO ")));
    QTableWidget* g = w.gridOpts();
    // Three header rows come before the strikes. Row 3 is therefore 16400 and row 4 is 16500, with
    // the strike itself in column 5.
    ASSERT_EQ(g->rowCount(), 3 + 3);
    EXPECT_EQ(g->item(3, 5)->text(), QStringLiteral("16400"));
    // The nearest month beside the strikes.
    auto* call = dynamic_cast<TOpt*>(w.CellProduct(g, 4, 4));
    // Puts start at column 6 and their months run outward to the right, so column 7 is the second
    // month, 202402. The calls mirror this: column 4, next to the strike, is the nearest month.
    auto* put = dynamic_cast<TOpt*>(w.CellProduct(g, 4, 7));
    ASSERT_NE(call, nullptr);
    ASSERT_NE(put, nullptr);
    EXPECT_EQ(call->CP, cpCall);
    EXPECT_EQ(call->YYYYMM, QStringLiteral("202401"));
    EXPECT_EQ(put->CP, cpPut);
    EXPECT_EQ(put->YYYYMM, QStringLiteral("202402"));
    EXPECT_EQ(g->item(4, 5)->text(), QStringLiteral("16500"));
    // Two months of calls need just columns 4 and 3. Column 2 is left over and yields null.
    EXPECT_EQ(w.CellProduct(g, 4, 2), nullptr);
}

TEST_F(ChooserTest, MultiSelectOpensOneRegisteredWindowPerTickedCell)
{
    AddFtr("TXF", QStringLiteral("202401"));
    AddFtr("TXF", QStringLiteral("202402"));
    TOpt* call = AddOpt("TXO", 16500, cpCall, QStringLiteral("202401"));
    // Domestic derivatives only: the chooser opens on their page.
    EnStk = false;
    TdlgQTList lists(folder_.Path());
    TQuickTradeRegistrar registrar;
    registrar.CreateSelFtrOpt();
    ASSERT_NE(SelFtrOptWindow(), nullptr);
    // The calls below go through the shell's service interface, and the check after this line
    // makes sure that the registrar created here is the one behind it.
    IQuickTradeServices* services = ShellServices().QuickTrade.Get();
    ASSERT_EQ(services, static_cast<IQuickTradeServices*>(&registrar));

    bool ticked = false;
    // ChooseMulti runs the dialog modally and does not return until it closes, so the clicks must
    // be queued beforehand. The zero timer fires once the dialog's event loop is running. If the
    // chooser is not visible by then, ticked stays false and the test reports it.
    QTimer::singleShot(0, [&] {
        TSelFtrOptWindow* w = SelFtrOptWindow();
        if (!w->isVisible()) return;
        w->CellClick(w->gridFtrs(), 1, 1);
        w->CellClick(w->gridFtrs(), 1, 2);
        // The grid is searched for the call by pointer, so this test does not depend on the layout
        // of the options grid.
        for (int r = 0; r < w->gridOpts()->rowCount(); ++r)
            for (int c = 0; c < w->gridOpts()->columnCount(); ++c)
                if (w->CellProduct(w->gridOpts(), r, c) == call) w->CellClick(w->gridOpts(), r, c);
        ticked = true;
        w->btnMultiDone()->click();
    });
    TQuote* chosen = nullptr;
    // False is the expected result even though products were ticked: the outcome of a multi-select
    // is the windows it opens, not one product handed back to the caller.
    EXPECT_FALSE(services->ChooseMulti(chosen));
    EXPECT_TRUE(ticked);
    EXPECT_FALSE(SelFtrOptWindow()->isVisible());
    EXPECT_FALSE(SelFtrOptWindow()->isMuitiMode);
    const QList<QWidget*> forms = services->QuickTradeForms();
    // Two futures months and one call were ticked, one window for each.
    ASSERT_EQ(forms.size(), 3);
    QList<TFtrOpt*> bound;
    for (QWidget* f : forms) {
        EXPECT_TRUE(f->isVisible());
        bound << registrar.FtrOpt(f);
    }
    EXPECT_EQ(bound.count(call), 1);
    EXPECT_EQ(bound.count(FtrList->FindFtr(QStringLiteral("FITX"), QStringLiteral("202402"))), 1);
    // forms is a local copy of the list, so deleting the windows does not disturb the loop. They
    // are removed while the registrar still exists.
    for (QWidget* f : forms) delete f;
}

TEST_F(ChooserTest, TheProductButtonsChoiceComesBackAsAFuture)
{
    TFtr* txf = AddFtr("TXF", QStringLiteral("202401"));
    TdlgQTList lists(folder_.Path());
    TQuickTradeRegistrar registrar;
    registrar.CreateSelFtrOpt();
    QTimer::singleShot(0, [] {
        TSelFtrOptWindow* w = SelFtrOptWindow();
        EXPECT_FALSE(w->plMulti()->isVisibleTo(w));
        // In single choice a click on a product cell both chooses it and ends the dialog. No
        // further button is pressed, and ChooseFtrOpt returns true.
        w->CellClick(w->gridFtrs(), 1, 1);
    });
    TFtrOpt* chosen = nullptr;
    EXPECT_TRUE(registrar.ChooseFtrOpt(chosen));
    EXPECT_EQ(chosen, txf);
}

// The window's product button: the chooser opens on the window's market,
// and the market comes back as the chosen product's.
TEST_F(ChooserTest, TheWindowsChoiceOpensOnItsMarketAndBringsTheProductsMarket)
{
    TFtr* txf = AddFtr("TXF", QStringLiteral("202401"));
    TdlgQTList lists(folder_.Path());
    TQuickTradeRegistrar registrar;
    registrar.CreateSelFtrOpt();
    // The start value is neither of the markets used below, so a callback that never ran would
    // show up in the check of opened.
    TOdrMkt opened = omExFtr;
    QTimer::singleShot(0, [&] {
        TSelFtrOptWindow* w = SelFtrOptWindow();
        opened = w->SelProdType();
        w->SetSelProdType(omFtr);
        w->CellClick(w->gridFtrs(), 1, 1);
    });
    // market works in both directions: it goes in as the page to open, stocks, and comes back as
    // the chosen product's market, futures. The callback reads the page before switching it.
    TOdrMkt market = omStk;
    TQuote* chosen = nullptr;
    EXPECT_TRUE(registrar.ChooseProduct(market, chosen));
    EXPECT_EQ(opened, omStk);
    EXPECT_EQ(chosen, static_cast<TQuote*>(txf));
    EXPECT_EQ(market, omFtr);

    // A cancelled chooser returns false and leaves the caller's market as it was passed in.
    QTimer::singleShot(0, [] { SelFtrOptWindow()->reject(); });
    market = omFtr;
    EXPECT_FALSE(registrar.ChooseProduct(market, chosen));
    EXPECT_EQ(market, omFtr);
}

TEST_F(ChooserTest, ClosingKeepsTheHeightInTheUsersFile)
{
    TWenloIni user(folder_.Path(QStringLiteral("User/User.ini")));
    TSelFtrOptWindow w(&user);
    w.SetSelProdType(omFtr2);
    w.show();
    w.reject();
    // The height is written when the window is rejected. The default of -1 cannot equal a real
    // height, so a missing key fails the check.
    EXPECT_EQ(user.ReadInteger(QStringLiteral("SelFtrOpt"), QStringLiteral("Height"), -1), w.height());
}

} // namespace
