#pragma once
// The settings dialog: the order-entry preferences over [Config] of
// "User/config.ini" (every property reads the file's current value, so a
// saved change is seen at once), the price-distance warning and the order
// confirmation used at order time, and the backup, restore and reset of the
// user's setting files. Pages of other windows (certificates, sounds,
// account order) are lent to it after login.
#include "common/InstanceSlot.h"
#include <QString>
#include <functional>
#include <vector>
#include "common/Currency.h"
#include "common/widgets/FormBase.h"
#include "model/trading/OdrDefs.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QVBoxLayout;
class TAccObj;
class TFtrOpt;
class TQuote;
class TWenloIni;

// What the order confirmation shows.
struct TOdrConfirmFields {
    TAccObj* AccObj = nullptr;
    TQuote* Obj = nullptr; // a stock, future or option
    TBS BS = bsBuy;
    QString Qty;
    QString Price;
    QString FType;
    bool EnHotKey = true;
    QString Caption;
    QString Msg;
    QString KeyHint; // shown in red
};

// What the dialog asks of windows that other areas own: the quick-trade
// setting that asks for a confirmation, the confirmation dialog (dlgConfirm)
// and the order list. Registered while they exist; without one there is no
// confirmation and no order list to refresh. Main thread.
class IConfigNeighbours {
public:
    virtual ~IConfigNeighbours() = default;
    virtual bool OdrConfirm() const = 0;
    // The confirmation filled with the fields and shown modally: its result.
    virtual int ShowOdrConfirm(const TOdrConfirmFields& fields) = 0;
    // The order list re-initialises its grid when it is open.
    virtual void InitGridXOdrs() = 0;
};
// ShellServices().ConfigNeighbours.
IConfigNeighbours* ConfigNeighbours();

class TdlgConfig;

QEL_INSTANCE_SLOT("shell", TdlgConfig, dlgConfig)

// Whether minimised windows are parked at the work area's corner: `EnMinPos`
// 0; by default (-1) they stay where the window system keeps them.
bool ParkMinimisedWindows();

class TdlgConfig : public T_FrmBase {
    Q_OBJECT
public:
    // iniConfig: "User/config.ini"; iniQEL: "QEL.ini" as loaded (reset takes
    // the update server from it). exeDir ends with "/".
    explicit TdlgConfig(QWidget* owner = nullptr, TWenloIni* iniConfig = nullptr, TWenloIni* iniQEL = nullptr,
                        const QString& exeDir = QString());
    ~TdlgConfig() override;

    // ---- Preferences ---------------------------------------------------------
    bool EnMin() const;
    int EnMinPos() const;
    int FtrAve() const;
    bool OdrWarFtrEnabled01() const;
    int OdrWarFtrTick() const;
    bool OdrWarOptEnabled01() const;
    int OdrWarOptTick() const;
    bool NoConfirmDelOdr() const;
    bool EnOptTR() const;
    bool EnCallPrice_hold() const;
    bool ChkXQtyLimit() const;
    int XQtyLimit() const;
    int SAllDel() const;
    int AllDelCfm_A() const;
    bool AllDel() const;
    bool AllDelCfm() const;
    TBS PriceOdrBidPrice() const;
    TBS PriceOdrBuyShares() const;
    TBS PriceOdrAskPrice() const;
    TBS PriceOdrSellShares() const;

    // ---- At order time ---------------------------------------------------------
    // Whether an order at price (side 0 buy, 1 sell) may go on: beyond the
    // allowed ticks from the last price (the reference price before the
    // first trade) the user is asked. aMsg gets the warning text, if any.
    // Callers check the matching OdrWar...Enabled01 first.
    bool IsOdrFtrWarTick(QWidget* handle, TFtrOpt* product, QString& aMsg, Currency price, int side);
    // QDialog::Accepted at once unless the quick-trade setting asks for a
    // confirmation; else the confirmation's result. product: the order's
    // instrument, a stock as well as a derivative.
    int ChkOdrConfirm(TAccObj* acc, TQuote* product, const QString& type, const QString& price, const QString& qty,
                      TBS bs);

    // ---- Pages -------------------------------------------------------------------
    QTabWidget* pcConfig = nullptr;
    QWidget* tsOdrB = nullptr;
    QWidget* tsXOdrB = nullptr;
    QWidget* tsEKey = nullptr;
    QWidget* tsWave = nullptr;
    QWidget* tsOdrWar = nullptr;
    QWidget* tsChgAcc = nullptr;
    QWidget* tsSetup = nullptr;
    // The pages and their controls are made with the dialog; the tabs that
    // show them are added when it first shows or a page is asked for.
    // Puts a lent panel on a page and shows the page.
    void HostPanel(QWidget* page, QWidget* panel);
    void SetPageVisible(QWidget* page, bool visible);
    bool PageVisible(QWidget* page);
    void SetCurrentPage(QWidget* page);
    // A lent page changed something: OK is enabled.
    void PageChanged();

    // Controls of the table of preferences.
    QCheckBox* cbxAllDel = nullptr;
    QComboBox* cbxSAllDel = nullptr;
    QCheckBox* cbxAllDelCfm = nullptr;
    QComboBox* cbAllDelCfm_A = nullptr;
    QCheckBox* cbxNoConfirmDelOdr = nullptr;
    QCheckBox* cbxEnMin = nullptr;
    QComboBox* cbEnMinPos = nullptr;
    QComboBox* cbFtrAve = nullptr;
    QCheckBox* cbxEnOptTR = nullptr;
    QCheckBox* cbxEnCallPrice_Hold = nullptr;
    QCheckBox* cbxOdrWarFtrEnabled01 = nullptr;
    QSpinBox* sedtOdrWarFtrTick = nullptr;
    QCheckBox* cbxOdrWarOptEnabled01 = nullptr;
    QSpinBox* sedtOdrWarOptTick = nullptr;
    QCheckBox* cbxChkXQtyLimit = nullptr;
    QLineEdit* edtXQtyLimit = nullptr;
    QPushButton* btn_Reset = nullptr;
    QPushButton* btn_INIImport = nullptr;
    QPushButton* LMDButton3 = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* LMDButton2 = nullptr;
    QPushButton* btnlog = nullptr;
    QPushButton* btnChangePassword = nullptr;

    void LoadConfig();
    void SaveConfig();
    void btnOkClick();
    void btn_INIImportClick();
    void LMDButton3Click();
    void btn_ResetClick();

    // Seams for the file dialogs and the orderly stop; the defaults ask the
    // person and stop through the main window.
    std::function<QString(bool forSave)> ChooseZipFile;
    std::function<void(const QString& reason, bool isSaveINI)> Terminate;

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildPages();
    void MakeTabs();
    void ConfigChange(QObject* sender);
    QString LoginID() const;

    TWenloIni* iniConfig_;
    TWenloIni* iniQEL_;
    QString exeDir_;
    bool loading_ = false;
    struct TTabToMake {
        QWidget* page;
        QString caption;
    };
    std::vector<TTabToMake> tabsToMake_;
    bool convertTabTexts_ = false; // as the creation step found the language flag

private:
    // Holds dlgConfig() while this one lives.
    TRegistration instanceSlot_{TRegistration::TryRegister(dlgConfigSlot(), this)};
};
