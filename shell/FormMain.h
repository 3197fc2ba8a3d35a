#pragma once
// The main window: a narrow stay-on-top bar. Creating it runs the whole
// start-up up to the login dialog; its state and the steps that need no
// window are in TMainState.
#include <QStringList>
#include <memory>
#include "FormBase.h"
#include "MainState.h"

class QLabel;
class QToolButton;
class TQface;
class TdlgErr;

class TFrmMain : public T_FrmBase {
    Q_OBJECT
public:
    // Runs the start-up: switches (args, without the program), folders,
    // settings files, log, site settings, program state and the forms made
    // before login. Throws what a failed step throws.
    TFrmMain(TMainState& state, const QStringList& args);
    ~TFrmMain() override;

    TMainState& State() { return state_; }
    void Log(const QString& aStr) { state_.Log(aStr); }

    // The one orderly stop: logs the reason, saves when asked (after login)
    // and ends the message loop.
    void doTerminat(const QString& aMsg, bool isSaveINI);
    // Downloads fileURL over FileName (relative to the program folder);
    // the file is replaced whole or not at all.
    bool GetInetFile(const QString& fileURL, const QString& FileName);

    QToolButton* btn_Close = nullptr;
    QToolButton* btn_min = nullptr;
    QToolButton* btn_move = nullptr;
    QToolButton* btn_hide = nullptr;
    QLabel* lb_Time = nullptr;
    QWidget* LBottom = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildBar();
    void CreateQELObj();
    void LayoutBar();
    void FormShow();
    bool FormCloseQuery();
    void btn_CloseClick();

    TMainState& state_;
    std::unique_ptr<TQface> qface_;
    bool shown_ = false;
};

extern TFrmMain* FrmMain;
