/*
 * Checks two widget helpers: one tells whether a window has the stay-on-top flag, with null
 * counting as no, and one fits grid columns to their text.
 */
#include <gtest/gtest.h>
#include <QApplication>
#include <QFontMetrics>
#include <QTableWidget>
#include "common/TextUtil.h"
#include "common/widgets/GridUtil.h"
#include "tests/support/TestSupport.h"

TEST(PubLibWidgets, IsTopMost)
{
    if (!EnsureTestApp()) GTEST_SKIP() << "no widget application";
    QWidget w;
    EXPECT_FALSE(IsTopMost(&w));
    w.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    EXPECT_TRUE(IsTopMost(&w));
    EXPECT_FALSE(IsTopMost(nullptr));
}

TEST(PubLibWidgets, AutoSizeGridColsFitsWidestText)
{
    if (!EnsureTestApp()) GTEST_SKIP() << "no widget application";
    QTableWidget grid(2, 2);
    grid.setHorizontalHeaderLabels({QStringLiteral("A"), QStringLiteral("a much longer heading")});
    grid.setItem(0, 0, new QTableWidgetItem(QStringLiteral("short")));
    grid.setItem(1, 0, new QTableWidgetItem(QStringLiteral("the widest cell text")));
    grid.setItem(0, 1, new QTableWidgetItem(QStringLiteral("x")));
    AutoSizeGridCols(&grid);
    const QFontMetrics fm(grid.font());
    const int line = grid.showGrid() ? 1 : 0;
    // The widest text is a cell in the first column and the heading in the second, so both must be
    // measured. With grid lines shown, a text 120 pixels wide needs 131.
    EXPECT_EQ(grid.columnWidth(0), fm.horizontalAdvance(QStringLiteral("the widest cell text")) + 10 + line);
    EXPECT_EQ(grid.columnWidth(1), fm.horizontalAdvance(QStringLiteral("a much longer heading")) + 10 + line);
}
