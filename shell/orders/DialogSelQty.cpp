/*
 * Shows a fixed grid of ready quantities and leaves the clicked one, as text, in Ret. Each showing
 * clears Ret, restarts the guard time and fills the cells again, so M1000 has to be set before the
 * dialog is shown. A click stores the text and accepts; Enter or Esc rejects on release and leaves
 * Ret empty. Both ways out ask Guarded() first.
 */
#include "shell/orders/DialogSelQty.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTableWidget>
#include <QVBoxLayout>
#include "common/Clock.h"

namespace {
constexpr int kColWidth = 50;
}

TdlgSelQty::TdlgSelQty(QWidget* owner) : QDialog(owner, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("選擇數量"));
    Grid = new QTableWidget(Rows, Cols, this);
    Grid->horizontalHeader()->hide();
    Grid->verticalHeader()->hide();
    Grid->horizontalHeader()->setDefaultSectionSize(kColWidth);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(Grid, &QTableWidget::cellClicked, this, &TdlgSelQty::CellClicked);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Grid);
    // The scroll bars are off, so the fixed size must hold every cell: 10 columns of 50 make 500
    // pixels, plus the frame on both sides.
    const int w = Cols * kColWidth + 2 * Grid->frameWidth();
    const int h = Rows * Grid->verticalHeader()->defaultSectionSize() + 2 * Grid->frameWidth();
    setFixedSize(w, h);
}

TdlgSelQty::~TdlgSelQty() { instanceSlot_.Reset(); }

// With u = 1 the rows run 1 to 10, 10 to 100, 15 to 105, 50 to 450 and then 499, 600 to 1500, 1600
// to 2500, and 2600 to 3500. A row outside 0 to 6 gives 0.
int TdlgSelQty::CellValue(int row, int col, int u)
{
    switch (row) {
    case 0: return u * (col + 1);
    case 1: return u * (col + 1) * 10;
    case 2: return u * (10 * col + 15);
    case 3: return col == 9 ? u * 499 : u * (col + 1) * 50;
    case 4: return u * (100 * col + 600);
    case 5: return u * (100 * col + 1600);
    case 6: return u * (100 * col + 2600);
    default: return 0;
    }
}

void TdlgSelQty::showEvent(QShowEvent* event)
{
    Ret.clear();
    aNow = NowUtc8();
    const int u = M1000 ? 1000 : 1;
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < Cols; ++c) {
            auto* item = new QTableWidgetItem(QString::number(CellValue(r, c, u)));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The table owns its items and deletes the one it replaces, so filling it again at
            // each showing does not pile them up.
            Grid->setItem(r, c, item);
        }
    QDialog::showEvent(event);
    activateWindow();
}

// The limit itself is outside the guard: 99 ms after showing is ignored, 100 ms counts.
bool TdlgSelQty::Guarded() const { return DateTimeToUnixMs(NowUtc8()) - DateTimeToUnixMs(aNow) < GuardMs; }

void TdlgSelQty::CellClicked(int row, int col)
{
    if (Guarded()) return;
    const QTableWidgetItem* item = Grid->item(row, col);
    Ret = item ? item->text() : QString();
    accept();
}

void TdlgSelQty::KeyReleased(int key)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Escape) return;
    if (Guarded()) return;
    reject();
}

void TdlgSelQty::keyPressEvent(QKeyEvent* event)
{
    // Enter and Esc act on release, after the guard.
    const int key = event->key();
    // QDialog would close on Esc at the press, without asking the guard, so these keys are not
    // passed on to it.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TdlgSelQty::keyReleaseEvent(QKeyEvent* event)
{
    KeyReleased(event->key());
    QDialog::keyReleaseEvent(event);
}
