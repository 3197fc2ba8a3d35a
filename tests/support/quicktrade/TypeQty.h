#pragma once
// Typing into the quick-trade window as the trader does.
#include <QLineEdit>
#include <QTest>

#include "tests/support/quicktrade/QuickTradeTestView.h"

// A quantity into 口數: the box's text selected and replaced by keys,
// through its validator.
template <typename Window>
void TypeQty(Window&& w, const QString& qty)
{
    QLineEdit* box = QTView(w).edtQty();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, qty);
}
