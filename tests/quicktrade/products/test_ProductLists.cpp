// The product-list editor and the window's product buttons: the recent
// list, the editor's commands and files, the buttons' tabs and the market
// switch of a button.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTabBar>
#include <QTableWidget>
#include "common/AnsiCodec.h"
#include "model/market/FtrIds.h"
#include "model/trading/TouchDefs.h"
#include "model/trading/XPosDefs.h"
#include "quicktrade/products/DialogQTList.h"
#include "quicktrade/registry/DialogSelFtrOpt.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "tests/support/quicktrade/QuickTradeTestView.h"
#include "tests/support/quicktrade/ProductWorldKit.h"
#include "quicktrade/touch/TouchBook.h"

using namespace pwkit;

namespace {

// Fixture for tests that work on real list files. Each tab of the editor has one file in the
// test's folder, and the tests write and read these files through TdlgQTList's own static
// functions.
class ProductListTest : public ProductWorld {
protected:
    void SetUp() override
    {
        ProductWorld::SetUp();
        dir = folder_.Path();
    }
    QString File(int tab) const { return dir + TdlgQTList::FileName(tab); }
    // A month of this year: exchange symbols name their year by its last digit.
    static QString Ym(int month) { return MonthFromNow(0).left(4) + QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0')); }
    // The file's bytes as lines, code page 950.
    QStringList Lines(int tab) const { return TdlgQTList::ReadList(File(tab)); }
    // Both ends are included, in rising order: Ids(1, 20) gives 1101 to 1120. The recent list runs
    // the other way, so its tests reverse the result.
    static QStringList Ids(int from, int to)
    {
        QStringList out;
        for (int i = from; i <= to; ++i) out << QString::number(1100 + i);
        return out;
    }
    QString dir;
};

// Twenty-one stocks exist but twenty are entered at first, which fills the list exactly to its
// limit.
TEST_F(ProductListTest, TheRecentListKeepsTwentyNewestFirstAndIgnoresARepeat)
{
    for (int i = 1; i <= 21; ++i) AddStk(QString::number(1100 + i), QStringLiteral("股%1").arg(i));
    TdlgQTList editor(dir);
    for (int i = 1; i <= 20; ++i) editor.AddToC(GlobalMarket()->FindStk(QString::number(1100 + i)));
    QStringList newest = Ids(1, 20);
    std::reverse(newest.begin(), newest.end());
    // No save is called in between: AddToC itself brings the file up to date.
    EXPECT_EQ(Lines(TdlgQTList::kRecentTab), newest);

    // The twenty-first product goes to the top and pushes out the oldest, 1101, so the list now
    // runs from 1121 down to 1102.
    editor.AddToC(GlobalMarket()->FindStk(QStringLiteral("1121")));
    QStringList expected = Ids(2, 21);
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(Lines(TdlgQTList::kRecentTab), expected);
    // A product already listed keeps even its place.
    editor.AddToC(GlobalMarket()->FindStk(QStringLiteral("1110")));
    EXPECT_EQ(Lines(TdlgQTList::kRecentTab), expected);
    // The list in memory and the file must agree after each change, also after one that was
    // ignored.
    EXPECT_EQ(editor.SLQuote(), expected);
}

TEST_F(ProductListTest, ARecentListReadBeforeLoginKeepsItsEntriesUntilTheListsAreLoaded)
{
    // 9999 is never added to the market, so it stands for an id that remains unknown even after
    // login.
    TdlgQTList::WriteList(File(TdlgQTList::kRecentTab), {"1101", "9999", "1102"});
    // Before login nothing is known yet: nothing may go.
    TdlgQTList early(dir);
    EXPECT_EQ(early.SLQuote(), QStringList({"1101", "9999", "1102"}));
    EXPECT_EQ(Lines(TdlgQTList::kRecentTab), QStringList({"1101", "9999", "1102"}));

    AddStk(QStringLiteral("1101"), QStringLiteral("甲"));
    TStk* estk = AddStk(QStringLiteral("1102"), QStringLiteral("乙"));
    // 1102 is known to the market by now, so this flag is what makes the pruning drop it. 9999
    // goes because it names nothing.
    estk->IsEstk = true;
    // Pruning needs the loaded product lists: run on an empty market it would find no entry known.
    // It shortens the list in memory and rewrites the file as well.
    early.PruneRecent();
    EXPECT_EQ(early.SLQuote(), QStringList({"1101"}));
    EXPECT_EQ(Lines(TdlgQTList::kRecentTab), QStringList({"1101"}));
}

TEST_F(ProductListTest, AShortFileSavesAsTwentyLinesInCodePage950AndCancelWritesNothing)
{
    AddStk(QStringLiteral("2330"), QStringLiteral("台積電"));
    TFtr* txf = AddFtr("TXF", Ym(1), QStringLiteral("臺指"));
    // The five lines cover a known stock, a blank, a future, an unknown id and a repeat. Unlike
    // the recent list, an edited list may name a product twice.
    const QStringList five = {"2330", "", txf->FullID(), "9999", "2330"};
    TdlgQTList::WriteList(File(0), five);
    TdlgQTList editor(dir);
    // Showing the form reads the files into the grid. Column 1 holds the id and column 3 the
    // product's name.
    editor.FormShow();
    QTableWidget* g = editor.SG01();
    EXPECT_EQ(g->item(0, 3)->text(), GlobalMarket()->FindStk(QStringLiteral("2330"))->GetNameFormat1());
    EXPECT_TRUE(g->item(1, 1)->text().isEmpty());
    EXPECT_EQ(g->item(2, 1)->text(), txf->FullID());
    // An id that names nothing leaves its row empty.
    EXPECT_TRUE(g->item(3, 1)->text().isEmpty());

    // 關閉 after an edit: the file stays as it was.
    editor.ClearRow(0);
    editor.reject();
    EXPECT_EQ(Lines(0), five);

    // Showing the form again reads the file afresh, so the row cleared before the cancel is back
    // and is saved as 2330.
    editor.FormShow();
    editor.btnOkClick();
    const QStringList saved = Lines(0);
    ASSERT_EQ(saved.size(), 20);
    // The unknown 9999 is saved as a blank line instead of being left out. Closing the gap would
    // move the products after it to other buttons.
    EXPECT_EQ(saved.mid(0, 5), QStringList({"2330", "", txf->FullID(), "", "2330"}));
    // The file is opened without text mode, so the bytes are compared as stored, including the
    // carriage return before each line feed.
    QFile f(File(0));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith(QByteArray("2330\r\n\r\n")));
    // After saving, the other tabs have their files too, though none of them was edited.
    for (int tab = 1; tab <= TdlgQTList::kRecentTab; ++tab) EXPECT_TRUE(QFile::exists(File(tab))) << tab;
}

TEST_F(ProductListTest, NearMonthCodesKeepTheIdsHeadAndAddTheirMark)
{
    const QString month1 = MonthFromNow(0);
    const QString month2 = MonthFromNow(1);
    AddFtr("TXF", month1);
    TFtr* far = AddFtr("TXF", month2);
    TOpt* call = AddOpt("TXO", 16500, cpCall, month2);
    AddOpt("TXO", 16500, cpCall, month1);
    // The third line is blank, which gives a row that has no product and therefore no near-month
    // form.
    TdlgQTList::WriteList(File(0), {call->FullID(), far->FullID(), QString()});
    TdlgQTList editor(dir);
    editor.FormShow();
    QTableWidget* g = editor.SG01();
    EXPECT_TRUE(editor.NearMonthApplies(0));
    EXPECT_FALSE(editor.NearMonthApplies(2));

    // With true the mark is @, with false it is &. The option keeps its first eight characters,
    // the length of TXO16500, then C for the call. Its month is gone, so the code no longer names
    // a fixed month.
    editor.ChangeNearMonth(0, true);
    EXPECT_EQ(g->item(0, 1)->text(), call->FullID().left(8) + QStringLiteral("C@"));
    editor.ChangeNearMonth(1, false);
    // A future has no strike or side to keep, so the three-letter product code and the mark are
    // enough.
    EXPECT_EQ(g->item(1, 1)->text(), QStringLiteral("TXF&"));
    EXPECT_EQ(editor.SL(0).mid(0, 2), QStringList({call->FullID().left(8) + QStringLiteral("C@"), "TXF&"}));
}

TEST_F(ProductListTest, EditingRowsThroughTheChooserDraggingAndClearingAll)
{
    AddStk(QStringLiteral("2330"), QStringLiteral("台積電"));
    TFtr* txf = AddFtr("TXF", Ym(1));
    TdlgQTList editor(dir);
    editor.ChooseProduct = [txf](TQuote*& chosen) {
        chosen = txf;
        return true;
    };
    editor.FormShow();
    editor.EditRow(3);
    // value() returns an empty text for an index past the end, so these checks also hold for a
    // list shorter than the row asked for.
    EXPECT_EQ(editor.SL(0).value(3), txf->FullID());
    editor.MoveRow(3, 0);
    EXPECT_EQ(editor.SL(0).value(0), txf->FullID());
    EXPECT_TRUE(editor.SL(0).value(3).isEmpty());

    // A typed id that names nothing is refused.
    editor.SG01()->item(5, 1)->setText(QStringLiteral("ZZZZ"));
    EXPECT_TRUE(editor.SG01()->item(5, 1)->text().isEmpty());
    // Writing into the id cell counts as typing. A known id passes the same check that emptied
    // ZZZZ and is copied into the tab's list.
    editor.SG01()->item(5, 1)->setText(QStringLiteral("2330"));
    EXPECT_EQ(editor.SL(0).value(5), QStringLiteral("2330"));

    // First the question is answered with no, and the list must stay untouched. After a yes the
    // list still has its twenty places, each of them empty.
    prompts.answer = false;
    editor.ClearAllClick();
    EXPECT_EQ(prompts.questions.last(), QStringLiteral("是否確定全部刪除?"));
    EXPECT_EQ(editor.SL(0).value(0), txf->FullID());
    prompts.answer = true;
    editor.ClearAllClick();
    EXPECT_EQ(editor.SL(0), QStringList(20, QString()));
}

// ---- Product buttons ---------------------------------------------------------------------

class ProductButtonsTest : public ProductListTest {
protected:
    // The base set-up comes first because it fills dir, which the editor receives in its
    // constructor.
    void SetUp() override
    {
        ProductListTest::SetUp();
        editor = std::make_unique<TdlgQTList>(dir);
        registry = std::make_unique<TdlgSelFtrOpt>();
    }
    // Taken down in the reverse order of the set-up, so that the registry and the editor are gone
    // before the world beneath them.
    void TearDown() override
    {
        registry.reset();
        editor.reset();
        ProductListTest::TearDown();
    }
    // Empty buttons are included as empty texts, so a caption's index is its button's index and a
    // blank page equals twenty empty strings.
    QStringList Captions(TfrmQuickTrade& w) const
    {
        QStringList out;
        for (int i = 0; i < 20; ++i) out << QTView(w).B_(i)->text();
        return out;
    }
    // Held by pointer because the editor needs dir, which has no value until SetUp runs.
    std::unique_ptr<TdlgQTList> editor;
    std::unique_ptr<TdlgSelFtrOpt> registry;
};

TEST_F(ProductButtonsTest, EachTabReadsItsOwnListAndUnknownIdsLeaveTheirButtonEmpty)
{
    AddStk(QStringLiteral("2330"), QStringLiteral("台積電"));
    AddStk(QStringLiteral("2317"), QStringLiteral("鴻海"));
    TdlgQTList::WriteList(File(0), {"2330", "9999", "2317"});
    TdlgQTList::WriteList(File(TdlgQTList::kRecentTab), {"2317"});
    TfrmQuickTrade w(omStk);
    QTView(w).ts001Change(0);
    EXPECT_EQ(QTView(w).B_(0)->text(), QStringLiteral("2330 台積電"));
    EXPECT_TRUE(QTView(w).B_(1)->text().isEmpty());
    // The unknown 9999 leaves no id behind, and 2317 stays on button 2 instead of moving up.
    // Position in the file decides the button.
    EXPECT_TRUE(QTView(w).FIDs(1).isEmpty());
    EXPECT_EQ(QTView(w).B_(2)->text(), QStringLiteral("2317 鴻海"));
    // Clicking the empty button does nothing.
    QTView(w).B_01Click(1);
    EXPECT_EQ(w.Core().Quote(), nullptr);
    // With ChgQTColor the bound product's button turns red.
    ChgQTColor = true;
    QTView(w).B_01Click(2);
    EXPECT_EQ(w.Core().Quote(), GlobalMarket()->FindStk(QStringLiteral("2317")));
    EXPECT_EQ(QTView(w).B_(2)->palette().color(QPalette::ButtonText), QColor(Qt::red));
    EXPECT_NE(QTView(w).B_(0)->palette().color(QPalette::ButtonText), QColor(Qt::red));

    QTView(w).ts001Change(12);
    EXPECT_EQ(QTView(w).B_(0)->text(), QStringLiteral("2317 鴻海"));
    // The recent tab has just filled button 0, so blank captions here also show that a switch
    // clears what the previous tab left.
    for (int tab = 5; tab <= 9; ++tab) {
        QTView(w).ts001Change(tab);
        EXPECT_EQ(Captions(w), QStringList(20, QString())) << tab;
    }
    // A tab without a file of its own reads the first list; a missing file is made empty.
    QFile::remove(File(3));
    QTView(w).ts001Change(3);
    EXPECT_TRUE(QFile::exists(File(3)));
    EXPECT_EQ(Captions(w), QStringList(20, QString()));
}

// A fresh program folder as ./run.sh lays it out: the sample list names the
// sample day's futures of its two nearest months and its stocks, and the
// window shows each on a labelled button under its tab "1".
TEST_F(ProductButtonsTest, AFreshRunFolderShowsTheSampleListOnLabelledButtons)
{
    QProcess gwsim;
    gwsim.start(QStringLiteral(QEL_GWSIM), {QStringLiteral("--months")});
    ASSERT_TRUE(gwsim.waitForFinished(60000));
    // The split is at spaces alone, so a line end stays attached to the last month. That is why
    // the months are trimmed wherever they are used.
    const QStringList months = QString::fromLatin1(gwsim.readAllStandardOutput()).split(u' ', Qt::SkipEmptyParts);
    ASSERT_EQ(months.size(), 2);
    // The futures and stocks must exist before the window reads the list, because an id that names
    // no product leaves its button empty.
    for (const QString& m : months) {
        AddFtr("TXF", m.trimmed(), QStringLiteral("臺指"));
        AddFtr("CDF", m.trimmed(), QStringLiteral("台積電期"));
    }
    AddStk(QStringLiteral("2330"), QStringLiteral("台積電"));
    AddStk(QStringLiteral("2317"), QStringLiteral("鴻海"));

    QProcess setup;
    setup.start(QStringLiteral("bash"), {QStringLiteral(QEL_SOURCE_DIR "/scripts/sample-lists.sh"), dir,
                                         QStringLiteral(QEL_GWSIM)});
    ASSERT_TRUE(setup.waitForFinished(60000));
    ASSERT_EQ(setup.exitCode(), 0) << setup.readAllStandardError().constData();

    TfrmQuickTrade w(omStk);
    QTView(w).SetcbxAccs(omFtr);
    w.show();
    QApplication::processEvents();
    // The arrow at the top right opens the right panel.
    if (QTView(w).plRPanel()->isHidden()) {
        auto* arrow = w.findChild<QPushButton*>(QStringLiteral("btnRPanel"));
        ASSERT_NE(arrow, nullptr);
        QTest::mouseClick(arrow, Qt::LeftButton);
        QApplication::processEvents();
    }
    ASSERT_TRUE(QTView(w).plRPanel()->isVisible());
    EXPECT_EQ(QTView(w).ts001()->tabText(0), QStringLiteral("1"));
    // The captions carry the last two digits of the month: 202401 would appear as 臺指(01).
    const QString m0 = months[0].trimmed().right(2), m1 = months[1].trimmed().right(2);
    const QStringList shown = Captions(w);
    EXPECT_EQ(shown.mid(0, 6), (QStringList{"臺指(" + m0 + ")", "臺指(" + m1 + ")", "台積電期(" + m0 + ")",
                                            "台積電期(" + m1 + ")", QStringLiteral("2330 台積電"),
                                            QStringLiteral("2317 鴻海")}));
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(QTView(w).B_(i)->isVisible()) << i;
    // A later run leaves a list the user has edited as it is.
    TdlgQTList::WriteList(File(0), {"2317"});
    // The process object can be started again because its first run has finished.
    setup.start(QStringLiteral("bash"), {QStringLiteral(QEL_SOURCE_DIR "/scripts/sample-lists.sh"), dir,
                                         QStringLiteral(QEL_GWSIM)});
    ASSERT_TRUE(setup.waitForFinished(60000));
    EXPECT_EQ(Lines(0), QStringList{QStringLiteral("2317")});
}

TEST_F(ProductButtonsTest, TheSecondPositionsTabShowsPositionsTwentyOneToForty)
{
    // Twelve months of two products give 24 futures, more than the twenty that one page of buttons
    // can hold.
    for (int m = 1; m <= 12; ++m) {
        AddFtr("TXF", Ym(m));
        AddFtr("MXF", Ym(m));
    }
    QStringList expected;
    for (int i = 0; i < FtrList->Count(); ++i) {
        TFtr* f = FtrList->GetFtr(i);
        // Each future gets a position with a quantity of 1. Ownership passes to the account in the
        // next call, so the id is read from the future afterwards and not from pos.
        auto pos = std::make_unique<TXAccFtrOpt>(xacc, f);
        pos->OldXMats.SetBQty(1);
        xacc->XAccFtrOpts->AddXAccFtrOpt(std::move(pos));
        expected << f->NewId;
    }
    expected.sort();
    // With twenty or fewer positions both sides of the last comparison would be empty, and it
    // would prove nothing.
    ASSERT_GT(expected.size(), 20);
    TfrmQuickTrade w(omStk);
    w.WriteQTOdrMkt(omFtr);
    w.SetXAcc(xacc);
    QTView(w).WriteQTLstMkt(omFtr);
    QTView(w).ts001Change(11);
    QStringList shown;
    for (int i = 0; i < 20; ++i)
        if (!QTView(w).FIDs(i).isEmpty()) shown << QTView(w).FIDs(i);
    // The pages run in order of id, so this one starts at the twenty-first entry of the sorted
    // list. Empty buttons were skipped while collecting.
    EXPECT_EQ(shown, expected.mid(20));
}

TEST_F(ProductButtonsTest, AButtonOfAnotherMarketSwitchesTheWindowAndSparesOtherWindowsTouches)
{
    TStk* tsmc = AddStk(QStringLiteral("2330"), QStringLiteral("台積電"));
    TFtr* txf = AddFtr("TXF", Ym(1));
    TdlgQTList::WriteList(File(0), {txf->FullID()});
    TfrmQuickTrade mine(omStk);
    TfrmQuickTrade other(omStk);
    // Both windows get the same market, account and stock, so that the window itself is the one
    // thing that tells their touches apart.
    for (TfrmQuickTrade* w : {&mine, &other}) {
        w->WriteQTOdrMkt(omStk);
        QTView(w).SetAcc(acc);
        QTView(w).Core().WriteQuote(tsmc);
    }
    // Each window arms a touch on the account's stock.
    auto arm = [&](TfrmQuickTrade& w, const char* id) {
        auto t = std::make_unique<TTouch>(tkNormal, tsmc, acc, Currency(50), Currency(50), bsBuy, 1, olROD,
                                          QStringLiteral("0"), QStringLiteral("1"));
        // The touch is armed and then tied to the window's handle. This link lets a window find
        // its own touches among those on the same stock.
        TTouchBook::SetEnabled(t.get(), true);
        TTouchBook::TakeOver(t.get(), w.Core().Handle());
        t->ID = QString::fromLatin1(id);
        TTouch* raw = t.get();
        // The two touches have the same terms, so key() alone would not separate them, and the ID
        // is appended. The raw pointer is taken before the move because the stock's list owns the
        // touch afterwards.
        const QString key = t->key() + t->ID;
        tsmc->TouchList.add(key, std::move(t));
        return raw;
    };
    TTouch* mineTouch = arm(mine, "1");
    TTouch* otherTouch = arm(other, "2");
    QTView(mine).WriteQTLstMkt(omStk);
    QTView(mine).ts001Change(0);
    // Any question asked during the switch is answered with yes.
    prompts.answer = true;
    QTView(mine).B_01Click(0);
    EXPECT_EQ(mine.Core().Quote(), txf);
    EXPECT_EQ(mine.ReadQTOdrMkt(), omFtr);
    // Leaving the stock disarms the touch of the window that switched. The other window's touch
    // stays armed, although it is on the same stock and account.
    EXPECT_FALSE(mineTouch->Enabled());
    EXPECT_TRUE(otherTouch->Enabled());
}

} // namespace
