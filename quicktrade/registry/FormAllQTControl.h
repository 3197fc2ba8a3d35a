#pragma once
// The control panel "閃電控制面板" (frm_AllQTControl): five buttons for the
// window-wide menu actions and one button per registered quick-trade
// window, rebuilt on demand. Made once with the quick-trade area at start
// and lives to the end. Main thread.
#include <QPushButton>
#include <QPointer>
#include <functional>
#include "common/InstanceSlot.h"
#include "common/widgets/FormBase.h"

class QScrollArea;
class QWidget;

QEL_INSTANCE_SLOT("quicktrade", Tfrm_AllQTControl, frm_AllQTControl)

// A window's button on the panel; FQT is the window it stands for.
class TQTButton : public QPushButton {
    Q_OBJECT
public:
    TQTButton(QWidget* AOwner, QWidget* aQT);
    QWidget* FQT() const { return fqt_; }
    // A minimised window is restored; else a shown one is hidden and a
    // hidden one shown and brought to the front.
    void QTBOnClick();

private:
    QPointer<QWidget> fqt_;
};

class Tfrm_AllQTControl : public T_FrmBase {
    Q_OBJECT
public:
    explicit Tfrm_AllQTControl(QWidget* owner = nullptr);
    ~Tfrm_AllQTControl() override;

    static constexpr int kBtnWidth = 80;
    static constexpr int kBtnHeight = 30;
    static constexpr int kBtnStepX = 82;
    static constexpr int kBtnStepY = 32;

    // Nothing unless the panel shows or isFouceRefresh; otherwise one
    // button per registered window, in registry order.
    void ReFreshAllQT(bool isFouceRefresh);
    // Where window i's button goes on a screen that wide.
    static QRect QTButtonRect(int i, int screenWidth);

    // The width the buttons are laid out for; the primary screen's unless a test sets it.
    std::function<int()> ScreenWidth;
    QList<TQTButton*> QTButtons() const;
    // The five action buttons and the menu action each runs, in order.
    QPushButton* ActionButton(int i) const { return actions_[i]; }
    static const char* ActionCode(int i);

private:
    QPushButton* actions_[5] = {};
    QScrollArea* scroll_ = nullptr;
    QWidget* box_ = nullptr;

private:
    // Holds frm_AllQTControl() while this one lives.
    TRegistration instanceSlot_{TRegistration::TryRegister(frm_AllQTControlSlot(), this)};
};
