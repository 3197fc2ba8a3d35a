// The grids' stored layouts and the split-order file as a handed-over
// settings archive may bring them: sizes of 2^31-1, negative ones and
// garbage. Each window opens over such files, shown (offscreen), with its
// place on the screens, its rows, columns and font within what the window
// itself can set, and paints.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScreen>
#include <QTableView>
#include <memory>
#include "common/WenloIni.h"
#include "model/trading/OdrDefs.h"
#include "model/trading/XOdrBooks.h"
#include "tests/support/TestSupport.h"
#include "tests/support/shell/OdrTestKit.h"
#include "tests/support/shell/ShellTestKit.h"
#include "views/ViewParts.h"
#include "views/orders/FormCutXOrd.h"
#include "views/orders/FormXOdrs.h"
#include "views/positions/FormRTXHolds.h"
#include "views/positions/FormXExHolds.h"

namespace {

// Each case's values, written as the file would hold them.
struct Extreme {
    const char* name;
    // One value of the row goes into several keys: width and height, and in the grid tests also
    // row height, font size and a column width. It stays text because some values are meant to
    // stretch what the reader can turn into a number.
    const char* size;  // a width, height, row height or font size
    const char* place; // a left or top
};
// The first two rows are the ends of a 32-bit int, where adding to the one or negating the other
// overflows. The third fits an int easily, so only a limit taken from the screens can catch it.
const Extreme kExtremes[] = {
    {"the largest int", "2147483647", "2147483647"},
    {"negative", "-2147483648", "-2147483648"},
    {"a little over the screen", "5000", "-300"},
};

// A test writes its ini files into folder_, builds the window over them, shows it and then
// measures it with the Expect helpers. The books are created before any window is.
class StoredLayouts : public OdrWorld {
protected:
    void SetUp() override
    {
        // The application object has to exist before screens are asked for or widgets made. A
        // fatal failure in SetUp keeps the test body from running.
        ASSERT_TRUE(EnsureTestApp());
        OdrWorld::SetUp();
        CreateXOdrBooks();
        CreateStkBooks();
        // The union with a null rectangle is the other one, so area ends as the box around all the
        // screens' usable parts.
        for (const QScreen* s : QGuiApplication::screens()) area |= s->availableGeometry();
        ASSERT_FALSE(area.isEmpty());
    }
    QString Path(const char* name) const { return folder_.Path(QString::fromLatin1(name)); }
    // The window's place and size keys of a section.
    static QString Place(const char* section, const Extreme& e)
    {
        // The third row gives Left=-300, Top=-300, Width=5000, Height=5000. The text ends in a
        // newline and opens no other section, so callers append more keys of the same section
        // directly.
        return QStringLiteral("[%1]\nLeft=%2\nTop=%2\nWidth=%3\nHeight=%3\n")
            .arg(QString::fromLatin1(section), QString::fromLatin1(e.place), QString::fromLatin1(e.size));
    }
    void ExpectOnScreens(QWidget& w) const
    {
        EXPECT_GE(w.width(), 1);
        EXPECT_GE(w.height(), 1);
        // No smaller than its controls need, else no larger than the screens.
        const QSize least = w.minimumSizeHint();
        // A window whose controls need more room than the screens offer may exceed them; otherwise
        // the screens are the limit.
        EXPECT_LE(w.width(), std::max(area.width(), least.width()));
        EXPECT_LE(w.height(), std::max(area.height(), least.height()));
        // A left edge beyond the screens is forgiven by the max, a top edge is not: with area
        // starting at 0,0, x=-300 counts as 0 and passes, while y=-300 fails. A place of
        // 2147483647 fails on either axis.
        EXPECT_TRUE(area.contains(QPoint(std::max(w.x(), area.left()), w.y()))) << w.x() << "," << w.y();
        // Grabbing renders the widget, so the paint code runs with the restored sizes. The 64 by
        // 64 corner keeps the image small whatever the window's size.
        EXPECT_FALSE(w.grab(QRect(0, 0, 64, 64)).isNull());
    }
    static void ExpectColumns(const QTableView& grid)
    {
        for (int c = 0; c < grid.model()->columnCount(); ++c) {
            // A hidden column reports width 0, so 0 is allowed here though a row must have at
            // least 1.
            EXPECT_GE(grid.columnWidth(c), 0) << c;
            EXPECT_LE(grid.columnWidth(c), kMaxStoredColumnWidth) << c;
        }
    }
    static void ExpectRows(const QTableView& grid)
    {
        const int h = grid.verticalHeader()->defaultSectionSize();
        EXPECT_GE(h, 1);
        EXPECT_LE(h, kMaxStoredRowHeight);
        // Only the upper end is checked, as a font set in pixels reports a point size of -1.
        EXPECT_LE(grid.font().pointSize(), kMaxStoredFontSize);
    }

    QRect area;
};

TEST_F(StoredLayouts, TheOrderListHoldsItsPlaceRowsFontAndColumns)
{
    for (const Extreme& e : kExtremes) {
        SCOPED_TRACE(e.name);
        // RowHeight and Font land in the section that Place opened. The font is one
        // comma-separated entry with the size second.
        WriteText(Path("User.ini"), Place("FormXOdrs", e) + QStringLiteral("RowHeight=%1\nFont=Tahoma,%1,0,0,0,0,0,\n")
                                                               .arg(QString::fromLatin1(e.size)));
        // Two columns take the row's values and two stay fixed: 9999999999 does not fit a 32-bit
        // int, and -7 is a small negative.
        WriteText(Path("config.ini"), QStringLiteral("[GridXOdrs]\nxocMsg=%1\nxocAcc=%2\nxocX=9999999999\nxocBS=-7\n")
                                          .arg(QString::fromLatin1(e.size), QString::fromLatin1(e.place)));
        // The form gets pointers to both, and being declared after them it is destroyed before
        // them.
        TWenloIni user(Path("User.ini")), config(Path("config.ini"));
        auto form = std::make_unique<TfrmXOdrs>(nullptr, &user, &config);
        form->show();
        ExpectOnScreens(*form);
        ExpectRows(*form->GridXOdrs);
        ExpectColumns(*form->GridXOdrs);
        EXPECT_LE(form->GridXOdrs->horizontalHeader()->height(), kMaxStoredRowHeight + 1);
        EXPECT_LE(form->GridXOdrs->verticalHeader()->defaultSectionSize(), kMaxStoredRowHeight);
    }
}

TEST_F(StoredLayouts, TheDerivativesPositionsHoldTheirPlaceRowsFontAndColumns)
{
    for (const Extreme& e : kExtremes) {
        SCOPED_TRACE(e.name);
        // Here the font size is a plain number under its own key, so both keys take the same
        // value.
        WriteText(Path("User.ini"), Place("FormRTXHolds", e) + QStringLiteral("FontSize=%1\nRowHeight=%1\n")
                                                                  .arg(QString::fromLatin1(e.size)));
        WriteText(Path("config.ini"), QStringLiteral("[GRTXHOLD]\nC1=%1\nC2=%2\nC3=garbage\n")
                                          .arg(QString::fromLatin1(e.size), QString::fromLatin1(e.place)));
        TWenloIni user(Path("User.ini")), config(Path("config.ini"));
        auto form = std::make_unique<TfrmRTXHolds>(nullptr, &user, &config);
        form->show();
        ExpectOnScreens(*form);
        ExpectRows(*form->grid);
        ExpectColumns(*form->grid);
    }
}

TEST_F(StoredLayouts, TheForeignPositionsHoldTheirPlaceAndColumns)
{
    for (const Extreme& e : kExtremes) {
        SCOPED_TRACE(e.name);
        // This window's place is read from Client.ini, and only the place is written, so rows and
        // font are not checked.
        WriteText(Path("Client.ini"), Place("FormXHolds", e));
        WriteText(Path("config.ini"), QStringLiteral("[GEXHOLD]\nC3=%1\nC4=%2\n[GEXHOLD_1]\nC1=%1\n")
                                          .arg(QString::fromLatin1(e.size), QString::fromLatin1(e.place)));
        TWenloIni client(Path("Client.ini")), config(Path("config.ini"));
        auto form = std::make_unique<TfrmXExHolds>(nullptr, &client, &config, folder_.ExePath());
        form->show();
        ExpectOnScreens(*form);
        ExpectColumns(*form->GridXHolds);
        ExpectColumns(*form->SG01);
    }
}

// The split sizes show as the boxes take them: digits up to the cap; a
// negative or unreadable size is no split.
TEST_F(StoredLayouts, TheSplitSizesShowAsTheirBoxesTakeThem)
{
    struct Case {
        const char* file;
        const char* ftr;
        const char* opt;
        bool ftrOn, optOn;
    };
    // The same 2147483647 shows as 100 in one box and 200 in the other, so each has its own cap.
    // 99999999999 is over the int range and counts as unreadable: it gives 0 and an unticked box,
    // not the cap.
    const Case cases[] = {
        {"[qty]\nFtr=2147483647\nOpt=2147483647\n", "100", "200", true, true},
        {"[qty]\nFtr=-5\nOpt=-2147483648\n", "0", "0", false, false},
        {"[qty]\nFtr=99999999999\nOpt=x\n", "0", "0", false, false},
    };
    const QString file = Path("User/CutXOrd.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        WriteText(file, QString::fromLatin1(c.file));
        auto form = std::make_unique<TfrmCutXOrd>(nullptr, file);
        form->show();
        EXPECT_EQ(form->edtFtr->text(), QLatin1String(c.ftr));
        EXPECT_EQ(form->edtOPT->text(), QLatin1String(c.opt));
        EXPECT_EQ(form->cbxChkFtr->isChecked(), c.ftrOn);
        EXPECT_EQ(form->cbxChkOpt->isChecked(), c.optOn);
        // QLineEdit::setText does not consult the validator, so the shown text is put to it here.
        // The locals are needed because validate takes both arguments by non-const reference.
        for (QLineEdit* edit : {form->edtFtr, form->edtOPT}) {
            QString text = edit->text();
            int at = 0;
            EXPECT_EQ(edit->validator()->validate(text, at), QValidator::Acceptable) << text.toStdString();
        }
    }
}

} // namespace
