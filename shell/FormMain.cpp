/*
 * Runs the program from start-up to shutdown behind a thin tool bar. The constructor takes its
 * steps in a fixed order, because later ones use the ini objects, error list and button visibility
 * that earlier ones set up. The first show queues FormShow, which holds the modal login. A window
 * close passes through closeEvent and FormCloseQuery, and an agreed close ends in doTerminat,
 * which asks the event loop to quit.
 */
#include "FormMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include "ComponentUpdate.h"
#include "DialogConfig.h"
#include "DialogErr.h"
#include "DialogLogin.h"
#include "DialogLoginErr.h"
#include "FormAckMatInit.h"
#include "FormLoginStatus.h"
#include "InetFile.h"
#include "Neighbours.h"
#include "Prompts.h"
#include "TextUtil.h"
#include "WenloIni.h"

TFrmMain* FrmMain = nullptr;

namespace {

constexpr int kBarWidth = 30;
constexpr int kButtonSize = 22;

QRect ScreenRect()
{
    // Without a primary screen the callers still get a size to calculate with.
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

QToolButton* BarButton(QWidget* bar, QStyle::StandardPixmap icon)
{
    auto* button = new QToolButton(bar);
    button->setIcon(bar->style()->standardIcon(icon));
    button->setFixedSize(kButtonSize, kButtonSize);
    button->setAutoRaise(true);
    return button;
}

QString TF(bool b) { return b ? QStringLiteral("T") : QStringLiteral("F"); }

void CenterOnScreen(QWidget* w)
{
    // Growing to the size hint comes first, since the offset is taken from the final size. A 400
    // by 300 dialog on a 1024 by 768 screen gets 511 - 199 = 312 and 383 - 149 = 234.
    w->resize(w->size().expandedTo(w->sizeHint()));
    w->move(ScreenRect().center() - w->rect().center());
}

} // namespace

TFrmMain::TFrmMain(TMainState& state, const QStringList& args)
    : T_FrmBase(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), state_(state)
{
    FrmMain = this;
    try {
        ReadSwitches(args);
        BuildBar();
        lb_Time->hide();
        state_.InitFolders();

        // CreateQELObj and LayoutBar dereference iniQEL, iniQELGlobals and iniPos, so these must
        // exist before either runs.
        state_.CreateIniObjects();
        qface_ = std::make_unique<TQface>(state_.ExeDir);
        Qface = qface_.get();
        frmCQMod = new TfrmCQMod(this);
        dlgConfig = new TdlgConfig(this);
        state_.CopyUserSettings();

        btn_Close->show();
        // The bar is not on the screen yet, so isVisible() would answer false here; isVisibleTo()
        // tells whether the button will show together with its parent.
        btn_min->setVisible(btn_Close->isVisibleTo(this));
        btn_move->setVisible(btn_Close->isVisibleTo(this));

        state_.ReadGlobals();
        state_.LogStarted();
        CreateQELObj();
        Log(QStringLiteral("QEL Started 1"));

        state_.ReadIdentity();
        setWindowTitle(state_.Caption());
        state_.ResetLoginState();

        frmComu = new TfrmComu(this);
        frmComuXml = new TfrmComuXml(this);
        LayoutBar();
        // The window's own texts follow the language setting, so only now
        // that the site settings are read.
        FormCreate();
    } catch (...) {
        // A constructor that throws never reaches its own destructor, so the global pointer has to
        // be withdrawn here.
        FrmMain = nullptr;
        throw;
    }
}

TFrmMain::~TFrmMain()
{
    // Logging goes through state_, a reference, so the state must outlive the window.
    Log(QelVersionText() + QStringLiteral(" Terminated"));
    if (FrmMain == this) FrmMain = nullptr;
}

void TFrmMain::BuildBar()
{
    btn_Close = BarButton(this, QStyle::SP_TitleBarCloseButton);
    btn_min = BarButton(this, QStyle::SP_TitleBarMinButton);
    btn_move = BarButton(this, QStyle::SP_TitleBarNormalButton);
    btn_hide = BarButton(this, QStyle::SP_TitleBarShadeButton);
    connect(btn_Close, &QToolButton::clicked, this, &TFrmMain::btn_CloseClick);
    lb_Time = new QLabel(this);
    lb_Time->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    LBottom = new QWidget(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(0);
    for (QToolButton* b : {btn_Close, btn_min, btn_move, btn_hide}) layout->addWidget(b, 0, Qt::AlignHCenter);
    layout->addStretch();
    layout->addWidget(lb_Time);
    layout->addWidget(LBottom);
}

void TFrmMain::CreateQELObj()
{
    QStringList updateProblems;
    {
        TComponentUpdate update(state_.ExeDir, *state_.iniQEL, *state_.iniQELGlobals);
        if (!update.Run()) {
            // Asking for the quit returns to this point, so the throw is what keeps the remaining
            // start-up steps from running.
            doTerminat(update.StopReason(), true);
            throw EQelError(update.StopReason());   // the entry shows it and ends
        }
        // Copied out because the updater is destroyed at the end of this block.
        updateProblems = update.Problems();
    }
    auto* firstErr = new TdlgErr(this);
    firstErr->MakeGlobal();
    // Found before the error list existed.
    for (const QString& problem : updateProblems) AddErr(problem);
    state_.CreateProgramState();
    frmAckMatInit = new TfrmAckMatInit(this);
    dlgQuickTradeSettings = new TdlgQuickTradeSettings(this);
    dlgQuickTradeQty = new TdlgQuickTradeQty(this);
    dlgQTList = new TdlgQTList(this);
    dlgConfirmXChgPrice = new TdlgConfirmXChgPrice(this);
    dlgConfirmMktPrice = new TdlgConfirmMktPrice(this);
    Log(QStringLiteral("TfrmMain.CreateQELObj Z"));
}

void TFrmMain::LayoutBar()
{
    btn_Close->setToolTip(DispStr(QStringLiteral("關閉")));
    btn_min->setToolTip(DispStr(QStringLiteral("全部縮小到工具列")));
    btn_move->setToolTip(DispStr(QStringLiteral("移動主控")));
    btn_hide->setToolTip(DispStr(QStringLiteral("主控縮小到系統匣")));
    LBottom->hide();
    const QRect screen = ScreenRect();
    const TBarPlace place = MainBarPlace(*state_.iniPos, screen.width(), screen.height());
    // Starts from the layout's top and bottom margins, 4 + 4, and adds 22 for each counted button:
    // three give 8 + 66 = 74. The hidden label and bottom widget take no room.
    int height = 8;
    for (QToolButton* b : {btn_Close, btn_min, btn_move, btn_hide})
        if (b->isVisibleTo(this)) height += kButtonSize;
    setFixedSize(kBarWidth, height);
    move(place.Left, place.Top);
}

void TFrmMain::showEvent(QShowEvent* event)
{
    T_FrmBase::showEvent(event);
    if (shown_) {
        raise();
        return;
    }
    // Set before the timer is queued, so later shows only raise the bar and the login is not
    // started twice.
    shown_ = true;
    // After the show, so the bar is on the screen under the modal login.
    QTimer::singleShot(0, this, &TFrmMain::FormShow);
}

void TFrmMain::FormShow()
{
    Log(QStringLiteral("TFrmMain.FormShow"));
    if (state_.Logined) {
        raise();
        activateWindow();
    } else {
        dlgLoginErr = new TdlgLoginErr(this);
        dlgLogin = new TDlgLogin(this);
        CenterOnScreen(dlgLogin);
        // Blocks in a nested event loop until the dialog ends, which is why dlgLogin is tested
        // again afterwards.
        dlgLogin->exec();
        if (dlgLogin && dlgLogin->MResult) {
            Log(QStringLiteral("TFrmMain.FormShow dlgLogin.MResult"));
        } else {
            Log(QStringLiteral("TFrmMain.FormShow not dlgLogin.MResult"));
            close();
        }
        TfrmLoginStatus::OnTop();
    }
    const QRect screen = ScreenRect();
    Log(QStringLiteral("TFrmMain.FormShow > %1;%2|%3;%4").arg(x()).arg(y()).arg(screen.width()).arg(screen.height()));
    // Each axis is checked by itself: a bar at x 1900, y 50 on a screen 1280 wide moves to x 0 and
    // keeps y 50.
    move(x() > screen.width() ? 0 : x(), y() > screen.height() ? 0 : y());
}

bool TFrmMain::FormCloseQuery()
{
    Log(QStringLiteral("TfrmMain.FormCloseQuery"));
    bool goAhead = true;
    // Before login there is nothing to confirm, so goAhead stays true and the close proceeds
    // without a question.
    if (state_.Logined) {
        const QString question = QStringLiteral("是否確定結束?");
        goAhead = Prompts().Confirm(QStringLiteral("確認"), question);
        Log(question + QStringLiteral(" > ") + TF(goAhead));
    }
    state_.isTerminatIng = true;
    state_.SaveiniQEL();
    if (goAhead) {
        state_.CanClose = false;
        doTerminat(QStringLiteral("TFrmMain.FormCloseQuery"), true);
    }
    return goAhead;
}

void TFrmMain::closeEvent(QCloseEvent* event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    Log(QStringLiteral("TFrmMain.FormClose"));
    event->accept();
}

void TFrmMain::keyPressEvent(QKeyEvent* event)
{
    // The bar is the program: Esc must not close it as it closes a dialog.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    T_FrmBase::keyPressEvent(event);
}

void TFrmMain::btn_CloseClick()
{
    // After login the close goes through closeEvent and its confirmation; before login the program
    // stops directly.
    if (state_.Logined) {
        close();
        return;
    }
    doTerminat(QStringLiteral("btn_CloseClick"), true);
}

bool TFrmMain::GetInetFile(const QString& fileURL, const QString& FileName)
{
    // The leading :: picks the free function; without it the method would call itself.
    return ::GetInetFile(state_.ExeDir, fileURL, FileName);
}

void TFrmMain::doTerminat(const QString& aMsg, bool isSaveINI)
{
    Log(QelVersionText() + QStringLiteral(" Terminating Becouse ") + aMsg + QLatin1Char(';') + TF(isSaveINI));
    // Before login nothing is saved even when isSaveINI is true, as when btn_CloseClick stops the
    // program. A failed write of the user file is logged and does not hold up the quit.
    if (isSaveINI && state_.Logined) {
        state_.SaveiniQEL();
        try {
            state_.iniUser->SaveToFile();
        } catch (const EFileError& e) {
            Log(e.text());
        }
    }
    QCoreApplication::quit();
}
