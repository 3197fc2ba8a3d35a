#pragma once
// The main window: a narrow stay-on-top bar. Creating it runs the whole
// start-up up to the login dialog; its state and the steps that need no
// window are in TMainState.
#include "common/InstanceSlot.h"
#include <QList>
#include <QPoint>
#include <QStringList>
#include <memory>
#include "shell/login/FormAckMatInit.h"
#include "common/widgets/FormBase.h"
#include "shell/mainwindow/MainState.h"
#include "shell/mainwindow/MainTimers.h"

class QLabel;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class QToolButton;
class TCPUUsage;
class TControlRegistration;
class TQuote;
class TQELMenuItem;
class TdlgErr;
class TExchanges;
class TMainStatusBar;
class IShellModule;
class IViewsModule;
class TOdrEntry;

QEL_INSTANCE_SLOT("shell", TFrmMain, FrmMain)

class TFrmMain : public T_FrmBase, public IAckMatInitHost {
    Q_OBJECT
public:
    // Runs the start-up: switches (args, without the program), folders,
    // settings files, log, site settings, program state and the forms made
    // before login. Throws what a failed step throws.
    TFrmMain(TMainState& state, const QStringList& args);
    ~TFrmMain() override;

    TMainState& State() { return state_; }
    // The gateway module the program made at start; nullptr without one.
    IShellModule* Gateway() const { return gateway_.get(); }
    // The account views the program made at start; nullptr without them.
    IViewsModule* Views() const { return views_.get(); }
    void Log(const QString& aStr) { state_.Log(aStr); }

    // The one orderly stop: logs the reason, saves when asked (after login)
    // and ends the message loop.
    void doTerminat(const QString& aMsg, bool isSaveINI) override;

    // The order hub: order entry, order events, report hand-over, checks.
    TOdrEntry& Odrs() { return *odrEntry_; }
    // The journal replay is over.
    void AckMatLoaded() override;
    void InitAfterLogin2X() override;

    // ---- After login ------------------------------------------------------------
    // The first-login initialisation, once the login reply and the base files
    // are in; then each category's journal is replayed before its report
    // stream opens.
    void InitAfterLogin();
    // The refresh after a scheduled base-file reload.
    void ReT30After();
    // The feed window when its switch is on now and it does not exist yet.
    void PLAVini();
    // The quote board when [Quotations] EnQuotations and it does not exist yet.
    void QuotationsIni();
    void GetQTStyle();
    void Loadtrapats();
    void LoadExchanges();
    // The windows that exist only after login.
    void CreateLoginForms();
    // A category's journal loader has finished: its report stream opens.
    void AckMatLoaderDone(TTradeCategory c);
    // The trade categories of the login.
    TTradeCategorys AllTCS;

    // ---- Timers, the daily reset, auto-close and the restart -------------------
    // The one-second housekeeping: memory and CPU every tenth tick, the
    // workers after login, the daily reset, the clock.
    void SecTimerTimer();
    // Asks for order sequence numbers when 500 or fewer are left.
    void GetSeqNoTimerTimer();
    // After login: the scheduled reloads and the auto-close windows.
    void CloseformTimerTimer();
    bool ChkReloadP08();
    // Drops the reloads that are due.
    void DelReloadP08();
    void ReloadP08();
    // The countdown of an auto-close window, then the restart.
    void OpenDlgQelClose(int aStage);
    // The working folder becomes the program folder and, unless EnDebug, the
    // program starts again from there; the caller then stops this one.
    void RestartQel();
    // Has the foreign positions save their grid layout, then logs and writes
    // "QEL.ini" and "User/config.ini".
    void SaveiniQEL();
    // The server's time of day, kept against the program clock.
    TDateTime HostTime() const;
    void SetHostTime(TDateTime value);

    // ---- The bar, its menus and the window positions ---------------------------
    void MenuClick(TQELMenuItem* item);
    // Performs an action code of the menus and the quick-trade control panel.
    void GoMenuAction(const QString& Value);
    // The bar's height: its buttons, and the clock when shown.
    void reCalcHeigth();
    // The popup of a main-bar button (tag = index of its top-level item).
    void MenuButtonClick(int tag);
    void SavePos(QWidget* aForm, const QString& aName);
    void CreatePos(const QString& aName);
    void CreateQelPos();
    void SaveQelPos();
    // The quantity picker under a control or at a screen point; empty when
    // nothing was chosen. bb: quantities in thousands.
    QString SelQty(QWidget* Obj, bool bb);
    QString SelQty(QPoint p, bool bb);

    QTimer* SecTimer = nullptr;
    QTimer* GetSeqNoTimer = nullptr;
    QTimer* CloseformTimer = nullptr;
    std::unique_ptr<TCPUUsage> CPUUsage;
    // Downloads fileURL over FileName (relative to the program folder);
    // the file is replaced whole or not at all.
    bool GetInetFile(const QString& fileURL, const QString& FileName);

    QToolButton* btn_Close = nullptr;
    QToolButton* btn_min = nullptr;
    QToolButton* btn_move = nullptr;
    QToolButton* btn_hide = nullptr;
    QLabel* lb_Time = nullptr;
    QWidget* LBottom = nullptr;
    QToolButton* btnConfig = nullptr;
    QToolButton* btnDefForm = nullptr;
    QToolButton* btnUpQT = nullptr; // the quick-trade bring-to-top toggle
    TMainStatusBar* stsbar = nullptr;
    // The status bar's figures: the gateway's time and the sequence numbers left.
    void UpdateStatusFigures();
    QList<QToolButton*> MenuButtons;
    QMenu* MainMenu = nullptr;
    QMenu* PopupMenu = nullptr;
    QMenu* pm_All = nullptr;
    QSystemTrayIcon* TrayIcon = nullptr;
    int FMenuBtnsHeight = 0;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void BuildBar();
    void CreateQELObj();
    void LayoutBar();
    void BuildMenuButtons();
    void FormShow();
    void StartControlRegistration();
    bool FormCloseQuery();
    void btn_CloseClick();
    void btn_minClick();
    void btn_hideClick();
    void Minimized();
    void NewQuickTrade(TQuote* quote);
    void QTAlign();

    // For the caption: the host chosen at login (nullptr when the login
    // dialog has no hosts) and the program file's date.
    const QString* ChosenHostName(QString& buffer) const;
    QString ExeFileDate() const;

    TMainState& state_;
    // The market data client (the quote facade and dispatch) the program made at start.
    std::unique_ptr<IShellModule> marketData_;
    std::unique_ptr<TExchanges> exchangeList_;
    bool FInit2XComplete = false;
    std::unique_ptr<TOdrEntry> odrEntry_;
    // The quick-trade area (its settings model) the program made at start.
    std::unique_ptr<IShellModule> quickTrade_;
    // The gateway link, session and loaders the program made at start.
    std::unique_ptr<IShellModule> gateway_;
    // The account views the program made at start.
    std::unique_ptr<IViewsModule> views_;
    // The quote controls' registration start-up found needed, while it runs.
    std::unique_ptr<TControlRegistration> controlReg_;
    bool shown_ = false;
    int secTicks_ = 0;
    TResetWatch resetWatch_;
    THostTime hostTime_;

private:
    // Holds FrmMain() while this one lives.
    TRegistration instanceSlot_{TRegistration::TryRegister(FrmMainSlot(), this)};
};
