#pragma once
// The hotkey page's grid: one row per command (FuncID 1-25) with its
// caption, the display text of its key, a check box that turns the binding
// on, and the code in a hidden column. A key press stores its code in the
// current row (with Alt held it clears the row); a mouse press on the
// current row's name stores the button's code. Only the check boxes edit.
#include <QTableWidget>
#include "quicktrade/settings/HotKeys.h"

class THKGrid : public QTableWidget {
    Q_OBJECT
public:
    enum Column { hcName, hcKey, hcEnabled, hcCode };

    explicit THKGrid(QWidget* parent = nullptr);

    // Rows from the bindings; row of FuncID f is f - 1.
    void Fill(const std::array<THotKeyBinding, kHotKeyCount>& rows);
    // The bindings as the grid holds them (entry 0 unused).
    std::array<THotKeyBinding, kHotKeyCount> Bindings() const;
    QString Code(TFuncID id) const;
    bool Enabled(TFuncID id) const;
    void SetEnabled(TFuncID id, bool on);
    QString KeyText(TFuncID id) const;
    QString Hint(TFuncID id) const;
    // Two rows that are on share a non-empty code.
    bool HasDuplicate() const;

    static int RowOf(TFuncID id) { return int(id) - 1; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void SetCode(int row, const QString& code);
};
