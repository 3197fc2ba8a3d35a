#pragma once
// The dialog "閃電設定": the person's view of the quick-trade settings
// (dlgQuickTradeSettings). Six pages of controls, filled from the settings
// each time the dialog is shown; "確定" hands every control to the settings,
// saves them and re-lays every open quick-trade window; "取消" hands nothing
// over, so the settings keep their confirmed values (colours edited in
// memory are put back). Made on first use (its pages are a good part of a
// start, and most days nobody opens it), lives to the end. Main thread.
#include "common/InstanceSlot.h"
#include <QColor>
#include <QDialog>
#include <QFont>
#include <QHash>
#include <QPointer>
#include <array>
#include <functional>
#include <optional>
#include <vector>
#include "common/WenloIni.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class THKGrid;
class TRadioGroup;
class TXAcc;
class TFtr;
class TOpt;
class TdlgQuickTradeSettings;

class TdlgQuickTradeSettingsView;

inline TSlot<TdlgQuickTradeSettingsView>& dlgQuickTradeSettingsViewSlot()
{
    static TSlot<TdlgQuickTradeSettingsView> slot{"quicktrade", "dlgQuickTradeSettingsView"};
    return slot;
}

// Who makes the dialog when it is first asked for (the registrar).
class IQuickTradeSettingsViewMaker {
public:
    virtual ~IQuickTradeSettingsViewMaker() = default;
    virtual TdlgQuickTradeSettingsView* MakeSettingsView() = 0;
};

inline TSlot<IQuickTradeSettingsViewMaker>& QuickTradeSettingsViewMaker()
{
    static TSlot<IQuickTradeSettingsViewMaker> slot{"quicktrade", "QuickTradeSettingsViewMaker"};
    return slot;
}

// The dialog, made now if it is not yet; nullptr while nobody can make it.
TdlgQuickTradeSettingsView* dlgQuickTradeSettingsView();

class TdlgQuickTradeSettingsView : public QDialog {
    Q_OBJECT
public:
    TdlgQuickTradeSettingsView(TdlgQuickTradeSettings& settings, QWidget* parent = nullptr);
    ~TdlgQuickTradeSettingsView() override;

    // What the caller sets before showing: the window that opens the dialog
    // and its account and products (all nullptr from the main menu); the
    // touch group hidden, the multi-order group per the site's MulOrds.
    void Prepare(QWidget* form, TXAcc* xacc, TFtr* ftr, TOpt* opt);
    // Prepare, then modal; the dialog's result.
    int ShowModalFor(QWidget* form, TXAcc* xacc, TFtr* ftr, TOpt* opt);

    // Filling at each showing (showEvent runs it).
    void FormShow();
    // "確定": false while the dialog stays open.
    bool btnOKClick();
    void btnCancelClick();

    // ---- Controls -----------------------------------------------------------------
    // The control of a settings key (QuickTradeKeys.h); nullptr for none.
    QWidget* Control(const QString& key) const { return bound_.value(key); }
    QCheckBox* Check(const QString& key) const;
    QComboBox* Combo(const QString& key) const;
    QSpinBox* Spin(const QString& key) const;
    QLineEdit* Edit(const QString& key) const;
    TRadioGroup* Radio(const QString& key) const;

    QTabWidget* PageControl() const { return pages_; }
    QGroupBox* TouchG() const { return touchG_; }
    QGroupBox* gbMulOrds() const { return gbMulOrds_; }
    QWidget* StkMulPanel() const { return stkMulPanel_; }
    QWidget* FtrMulPanel() const { return ftrMulPanel_; }
    QStackedWidget* MulOrdsPages() const { return mulPages_; }
    QGroupBox* CutXOrdGroup() const { return cutGroup_; }
    THKGrid* HKGrid() const { return hkGrid_; }
    QTableWidget* gridX() const { return preview_; }
    QComboBox* cbxQTColor() const { return cbxQTColor_; }
    QComboBox* cbxQTStyle() const { return cbxQTStyle_; }
    QPushButton* btnStyleLoad() const { return btnStyleLoad_; }
    QPushButton* btnStyleSave() const { return btnStyleSave_; }
    QComboBox* cbxQTPos() const { return cbxQTPos_; }
    QPushButton* btnPosLoad() const { return btnPosLoad_; }
    QPushButton* btnPosSave() const { return btnPosSave_; }
    QPushButton* btnFont() const { return btnFont_; }
    QPushButton* btnBackColor() const { return btnBackColor_; }
    QPushButton* btnFontColor() const { return btnFontColor_; }
    QLabel* SampleLabel() const { return sampleLabel_; }
    QLabel* SamplePosition() const { return samplePosition_; }
    QPushButton* btnOK() const { return btnOK_; }
    QPushButton* btnCancel() const { return btnCancel_; }
    // The special multi-order rows' tick and quantity edits.
    QSpinBox* MulOrdsSPTick(int row) const { return spTick_[row]; }
    QSpinBox* MulOrdsSPQty(int row) const { return spQty_[row]; }
    QFont PreviewFont() const;

    // ---- Handlers ----------------------------------------------------------------
    void cbxQTStyleChange();
    void btnStyleLoadClick();
    void btnStyleSaveClick();
    void cbxQTPosChange();
    void btnPosLoadClick();
    void btnPosSaveClick();
    void btnFontClick();
    // kind "B" the background, else the font colour of the chosen item.
    void btnColorClick(const QString& kind);
    // The preview's content and colours as the controls and colours are now.
    void RefreshPreview();

    // The platform dialogs, replaceable in tests; nullopt when the person cancels.
    std::function<std::optional<QColor>(const QColor&)> PickColor;
    std::function<std::optional<QFont>(const QFont&)> PickFont;

    // Every way out without "確定" (the button, Esc, the window's close).
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Widens the dialog (never narrows it) to its widest page.
    void FitPages();
    void BuildGeneralPage();
    void BuildStockPage();
    void BuildSpecialPage();
    void BuildStylePage();
    void BuildHotKeyPage();
    void BuildStrategyPage();
    // Visibility by edition and site settings, and the default order types:
    // once, at the first showing, when the site settings are read.
    void SetVisibilityOnce();
    void FillControls();
    void CollectControls();
    void EnableAlert();
    void EnableErrBtn();
    void SelClick(QCheckBox* sender);
    void EnableMulOrds();
    void MulOrdsModeChange();
    void CheckComboDuplicate(QComboBox* sender);
    void EmbedCutXOrd();
    void RelayWindows();
    void RestoreColors();

    // A titled group on the page being built, its controls in columns.
    QGroupBox* BeginGroup(const QString& title, int columns);
    void Place(QWidget* w);
    // A control bound to key (empty: not stored); the ones with a label sit
    // in a row widget with it, which RowOf finds.
    QCheckBox* AddCheck(const QString& key, const QString& name, const QString& caption);
    QComboBox* AddCombo(const QString& key, const QString& name, const QString& label, const QStringList& items);
    QSpinBox* AddSpin(const QString& key, const QString& name, const QString& label, int min, int max);
    QLineEdit* AddEdit(const QString& key, const QString& name, const QString& label);
    QWidget* LabelledRow(const QString& label, QWidget* control, const QString& after = QString());
    static QWidget* RowOf(QWidget* control);

    TdlgQuickTradeSettings& settings_;
    QHash<QString, QWidget*> bound_;
    QTabWidget* pages_ = nullptr;
    QGroupBox* touchG_ = nullptr;
    QGroupBox* gbMulOrds_ = nullptr;
    TRadioGroup* rgMulOrdsMode_ = nullptr;
    QStackedWidget* mulPages_ = nullptr;
    QWidget* stkMulPanel_ = nullptr;
    QWidget* ftrMulPanel_ = nullptr;
    QGroupBox* cutGroup_ = nullptr;
    QPointer<QWidget> cutPanel_;
    QPointer<QWidget> cutPanelHome_;
    THKGrid* hkGrid_ = nullptr;
    QTableWidget* preview_ = nullptr;
    QComboBox* cbxQTColor_ = nullptr;
    QComboBox* cbxQTStyle_ = nullptr;
    QPushButton* btnStyleLoad_ = nullptr;
    QPushButton* btnStyleSave_ = nullptr;
    QComboBox* cbxQTPos_ = nullptr;
    QPushButton* btnPosLoad_ = nullptr;
    QPushButton* btnPosSave_ = nullptr;
    QPushButton* btnFont_ = nullptr;
    QPushButton* btnBackColor_ = nullptr;
    QPushButton* btnFontColor_ = nullptr;
    QFrame* sampleOuter_ = nullptr;
    std::vector<QWidget*> sampleButtonPanels_;
    std::vector<QPushButton*> sampleButtons_;
    QLabel* samplePrice_ = nullptr;
    QLabel* samplePosition_ = nullptr;
    QLabel* sampleLabel_ = nullptr;
    QPushButton* btnOK_ = nullptr;
    QPushButton* btnCancel_ = nullptr;
    QLabel* lblAlertSec_ = nullptr;
    std::vector<QCheckBox*> sels_;
    std::vector<QWidget*> stkMulLabels_;
    std::vector<QWidget*> ftrMulLabels_;
    std::array<QSpinBox*, 5> spTick_{};
    std::array<QSpinBox*, 5> spQty_{};
    // Where the builders put the next control.
    QWidget* page_ = nullptr;
    QLayout* layout_ = nullptr;
    int columns_ = 1;
    int placed_ = 0;
    TFont font_;
    bool visibilitySet_ = false;
    bool filling_ = false;
    // The colours as confirmed, put back by "取消".
    std::vector<std::pair<TColor, TColor>> confirmedColors_;

    // Holds dlgQuickTradeSettingsView() while this one lives.
    TRegistration instanceSlot_{TRegistration::TryRegister(dlgQuickTradeSettingsViewSlot(), this)};
};
