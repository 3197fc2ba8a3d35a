#pragma once
// The quantity picker: a grid of ready quantities (in thousands when asked)
// under the control that asked. A click takes the quantity; Enter or Esc
// closes without one. Clicks and keys within 100 ms of showing are ignored:
// they were meant for the window underneath.
#include "common/InstanceSlot.h"
#include <QDialog>
#include "common/DateTime.h"

class QTableWidget;

class TdlgSelQty;

QEL_INSTANCE_SLOT("shell", TdlgSelQty, dlgSelQty)

class TdlgSelQty : public QDialog {
    Q_OBJECT
public:
    static constexpr int Cols = 10;
    static constexpr int Rows = 7;
    static constexpr int64_t GuardMs = 100;

    explicit TdlgSelQty(QWidget* owner = nullptr);
    ~TdlgSelQty() override;

    // The quantity of a cell, in units of u (1, or 1000 with M1000).
    static int CellValue(int row, int col, int u);

    // A click on a cell: takes its text and closes, unless within the guard.
    void CellClicked(int row, int col);
    // Enter or Esc released: closes without a choice, unless within the guard.
    void KeyReleased(int key);

    QTableWidget* Grid = nullptr;
    TDateTime aNow = 0;
    bool M1000 = false;
    QString Ret;

protected:
    void showEvent(QShowEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool Guarded() const;

private:
    // Holds dlgSelQty() while this one lives.
    TRegistration instanceSlot_{TRegistration::TryRegister(dlgSelQtySlot(), this)};
};
