#include "shell/mainwindow/FormMain.h"
#include "shell/mainwindow/MainStatusBar.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <functional>
#include "shell/login/AfterLogin.h"
#include "shell/startup/ComponentUpdate.h"
#include "shell/mainwindow/CPUUsage.h"
#include "shell/settings/DialogConfig.h"
#include "shell/mainwindow/DialogErr.h"
#include "shell/login/DialogLogin.h"
#include "shell/login/DialogLoginErr.h"
#include "model/market/ExCTypes.h"
#include "shell/login/FormAckMatInit.h"
#include "gateway/xml/FormComuXml.h"
#include "shell/login/FormLoginStatus.h"
#include "shell/startup/InetFile.h"
#include "shell/mainwindow/MainBar.h"
#include "common/widgets/ModalFront.h"
#include "shell/ShellServices.h"
#include "shell/orders/OdrEntry.h"
#include "shell/mainwindow/Prompts.h"
#include "shell/mainwindow/QELMenus.h"
#include "common/TextUtil.h"
#include "common/WenloIni.h"

namespace {

QRect ScreenRect()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

// The monitors, the primary first.
QList<QRect> Monitors()
{
    QList<QRect> monitors{ScreenRect()};
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* s : QGuiApplication::screens())
        if (s != primary) monitors << s->geometry();
    return monitors;
}

QToolButton* BarButton(QWidget* bar, const QIcon& icon)
{
    auto* button = new QToolButton(bar);
    button->setIcon(icon);
    button->setFixedSize(kBarButtonSize, kBarButtonSize);
    button->setAutoRaise(true);
    return button;
}

QToolButton* BarButton(QWidget* bar, QStyle::StandardPixmap icon)
{
    return BarButton(bar, bar->style()->standardIcon(icon));
}

// The shade button's triangle, drawn: the style's picture of it is a PNG,
// and reading the first PNG makes Qt load every image-format plugin while
// the bar is still being made.
QIcon ShadeIcon()
{
    QIcon icon;
    for (const int side : {16, 32, 48}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal unit = side / 16.0;
        QPainterPath triangle;
        triangle.moveTo(8 * unit, 4 * unit);
        triangle.lineTo(15 * unit, 13 * unit);
        triangle.lineTo(1 * unit, 13 * unit);
        triangle.closeSubpath();
        p.fillPath(triangle, QColor(0x35, 0x36, 0x37));
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// Runs `then` on the loop's next pass after the first paint of `widget`.
void RunAfterFirstPaint(QWidget* widget, QObject* context, std::function<void()> then)
{
    class TFirstPaint : public QObject {
    public:
        TFirstPaint(QWidget* w, QObject* context, std::function<void()> then)
            : QObject(w),
              context_(context),
              then_(std::move(then))
        {
            w->installEventFilter(this);
        }

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) {
                watched->removeEventFilter(this);
                QTimer::singleShot(0, context_, std::move(then_));
                deleteLater();
            }
            return false;
        }

    private:
        QObject* context_;
        std::function<void()> then_;
    };
    new TFirstPaint(widget, context, std::move(then));
}

void CenterOnScreen(QWidget* w)
{
    w->resize(w->size().expandedTo(w->sizeHint()));
    w->move(ScreenRect().center() - w->rect().center());
}

} // namespace

TFrmMain::TFrmMain(TMainState& state, const QStringList& args)
    : T_FrmBase(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      state_(state)
{
    SecTimer = new QTimer(this);
    SecTimer->setInterval(1000);
    connect(SecTimer, &QTimer::timeout, this, &TFrmMain::SecTimerTimer);
    GetSeqNoTimer = new QTimer(this);
    GetSeqNoTimer->setInterval(3000);
    connect(GetSeqNoTimer, &QTimer::timeout, this, &TFrmMain::GetSeqNoTimerTimer);
    CloseformTimer = new QTimer(this);
    CloseformTimer->setInterval(3000);
    connect(CloseformTimer, &QTimer::timeout, this, &TFrmMain::CloseformTimerTimer);
    ReadSwitches(args);
    BuildBar();
    lb_Time->hide();
    state_.InitFolders();

    state_.CreateIniObjects();
    if (IModuleMakers* modules = ShellServices().Modules.Get()) marketData_ = modules->MakeMarketData(*this, state_);
    new TdlgConfig(this, state_.iniConfig.get(), state_.iniQEL.get(), state_.ExeDir);
    state_.CopyUserSettings();

    btn_Close->show();
    btn_min->setVisible(btn_Close->isVisibleTo(this));
    btn_move->setVisible(btn_Close->isVisibleTo(this));

    state_.ReadGlobals();
    // Qt's standard buttons and dialogs speak the interface language.
    if (!LoadQtTranslations(GetIsCHT())) Log(QStringLiteral("Qt translations not found"));
    state_.LogStarted();
    CreateQELObj();
    Log(QStringLiteral("QEL Started 1"));

    state_.ReadIdentity();
    setWindowTitle(state_.Caption());
    state_.ResetLoginState();

    if (IModuleMakers* modules = ShellServices().Modules.Get()) gateway_ = modules->MakeGateway(*this, state_);
    LayoutBar();
    // The window's own texts follow the language setting, so only now
    // that the site settings are read.
    FormCreate();
    CloseformTimer->start();
}

TFrmMain::~TFrmMain()
{
    if (ExchangeList == exchangeList_.get()) ExchangeList = nullptr;
    instanceSlot_.Reset();
    // The areas go as the members would, but before the last line: what
    // they log on their way out (a feed connect let go) comes before it.
    controlReg_.reset();
    views_.reset();
    gateway_.reset();
    quickTrade_.reset();
    odrEntry_.reset();
    exchangeList_.reset();
    marketData_.reset();
    Log(QelVersionText() + QStringLiteral(" Terminated"));
}

void TFrmMain::BuildBar()
{
    btn_Close = BarButton(this, QStyle::SP_TitleBarCloseButton);
    btn_min = BarButton(this, QStyle::SP_TitleBarMinButton);
    btn_move = BarButton(this, QStyle::SP_TitleBarNormalButton);
    btn_hide = BarButton(this, ShadeIcon());
    connect(btn_Close, &QToolButton::clicked, this, &TFrmMain::btn_CloseClick);
    connect(btn_min, &QToolButton::clicked, this, &TFrmMain::btn_minClick);
    // Pressed, not clicked: the bar follows the mouse while the button is held.
    connect(btn_move, &QToolButton::pressed, this, [this] {
        if (QWindow* w = windowHandle()) w->startSystemMove();
    });
    connect(btn_hide, &QToolButton::clicked, this, &TFrmMain::btn_hideClick);
    lb_Time = new QLabel(this);
    lb_Time->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    lb_Time->setFixedHeight(kClockHeight);
    LBottom = new QWidget(this);
    btnConfig = new QToolButton(LBottom);
    btnConfig->setText(QStringLiteral("系統設定"));
    connect(btnConfig, &QToolButton::clicked, this, [] {
        if (dlgConfig()) dlgConfig()->exec();
    });
    btnDefForm = new QToolButton(LBottom);
    btnDefForm->setObjectName(QStringLiteral("btnDefForm"));
    btnDefForm->setText(QStringLiteral("彈出視窗置中"));
    btnUpQT = new QToolButton(LBottom);
    btnUpQT->setText(QStringLiteral("閃電置上"));
    btnUpQT->setCheckable(true);
    btnUpQT->hide();
    stsbar = new TMainStatusBar(LBottom);
    auto* bottom = new QVBoxLayout(LBottom);
    bottom->addWidget(btnConfig);
    bottom->addWidget(btnDefForm);
    bottom->addWidget(btnUpQT);
    bottom->addWidget(stsbar);

    MainMenu = new QMenu(this);
    PopupMenu = new QMenu(this);
    pm_All = new QMenu(this);
    // Its picture is a PNG too: set when the tray is first used (btn_hideClick).
    TrayIcon = new QSystemTrayIcon(this);
    TrayIcon->setContextMenu(pm_All);
    connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
        if (why != QSystemTrayIcon::Trigger) return;
        TrayIcon->hide();
        show();
        raise();
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QToolButton* b : {btn_Close, btn_min, btn_move, btn_hide}) layout->addWidget(b, 0, Qt::AlignHCenter);
    layout->addStretch();
    layout->addWidget(lb_Time);
    layout->addWidget(LBottom);
}

void TFrmMain::CreateQELObj()
{
    CPUUsage = std::make_unique<TCPUUsage>();
    {
        TComponentUpdate update(state_.ExeDir, *state_.iniQEL, *state_.iniQELGlobals);
        if (!update.Run()) {
            doTerminat(update.StopReason(), true);
            throw EQelError(update.StopReason()); // the entry shows it and ends
        }
        controlReg_ = update.TakeRegistration();
    }
    auto* firstErr = new TdlgErr(this);
    firstErr->MakeGlobal();
    // The registration tool starts once the login dialog has painted
    // (FormShow): starting a process costs the dialog's first paint.
    state_.CreateProgramState();
    odrEntry_ = std::make_unique<TOdrEntry>(state_);
    new TfrmAckMatInit(this);
    frmAckMatInit()->Host = this;
    if (IModuleMakers* modules = ShellServices().Modules.Get()) {
        quickTrade_ = modules->MakeQuickTrade(*this, state_);
        views_ = modules->MakeViews(*this, state_);
    }
    ProcMenu(MainMenu, MenuJson(), [this](TQELMenuItem* item) { MenuClick(item); });
    Log(QStringLiteral("TfrmMain.CreateQELObj Z"));
}

void TFrmMain::LayoutBar()
{
    btn_Close->setToolTip(DispStr(QStringLiteral("關閉")));
    btn_min->setToolTip(DispStr(QStringLiteral("全部縮小到工具列")));
    btn_move->setToolTip(DispStr(QStringLiteral("移動主控")));
    btn_hide->setToolTip(DispStr(QStringLiteral("主控縮小到系統匣")));
    TrayIcon->setToolTip(DispStr(state_.ProductName()));
    LBottom->hide();
    const TBarPlace place = MainBarPlace(*state_.iniPos, Monitors());
    setFixedWidth(kBarWidth);
    move(place.Left, place.Top);
    BuildMenuButtons();
    reCalcHeigth();
}

void TFrmMain::showEvent(QShowEvent* event)
{
    T_FrmBase::showEvent(event);
    if (shown_) {
        raise();
        return;
    }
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
        new TdlgLoginErr(this);
        new TDlgLogin(state_, this);
        CenterOnScreen(dlgLogin());
        if (controlReg_) RunAfterFirstPaint(dlgLogin(), this, [this] { StartControlRegistration(); });
        dlgLogin()->exec();
        if (dlgLogin() && dlgLogin()->MResult) {
            Log(QStringLiteral("TFrmMain.FormShow dlgLogin.MResult"));
        } else {
            Log(QStringLiteral("TFrmMain.FormShow not dlgLogin.MResult"));
            close();
        }
        TfrmLoginStatus::OnTop();
    }
    StartControlRegistration(); // when the dialog never painted
    const QRect screen = ScreenRect();
    Log(QStringLiteral("TFrmMain.FormShow > %1;%2|%3;%4").arg(x()).arg(y()).arg(screen.width()).arg(screen.height()));
    // A bar on none of the monitors comes back to the primary's edge.
    if (!OnMonitors(Monitors(), pos()))
        move(x() > screen.right() + 1 ? screen.left() : x(), y() > screen.bottom() + 1 ? screen.top() : y());
}

void TFrmMain::StartControlRegistration()
{
    // The tool runs beside the start; nothing makes a control before the
    // login (PLAVini waits for the rest). The error list is there by now,
    // as a tool that cannot start may end at once.
    if (controlReg_)
        controlReg_->Start([this] {
            for (const QString& problem : controlReg_->Problems()) AddErr(problem);
        });
}

bool TFrmMain::FormCloseQuery()
{
    Log(QStringLiteral("TfrmMain.FormCloseQuery"));
    // A stop already under way (by signal) has saved and logged; the quit
    // that closes the bar must not ask or save again.
    if (state_.isTerminatIng) return true;
    bool goAhead = true;
    if (state_.Logined) {
        const QString question = QStringLiteral("是否確定結束?");
        goAhead = Prompts().Confirm(QStringLiteral("確認"), question);
        Log(question + QStringLiteral(" > ") + TF(goAhead));
    }
    // Only a close that goes ahead stops the quick-trade refresh: after a No
    // the program runs on as before.
    if (goAhead) state_.isTerminatIng = true;
    SaveiniQEL();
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
    if (state_.Logined) {
        close();
        return;
    }
    doTerminat(QStringLiteral("btn_CloseClick"), true);
}

void TFrmMain::AckMatLoaded() { state_.LoadAckMatOK = true; }

bool TFrmMain::GetInetFile(const QString& fileURL, const QString& FileName)
{
    return ::GetInetFile(state_.ExeDir, fileURL, FileName);
}

void TFrmMain::doTerminat(const QString& aMsg, bool isSaveINI)
{
    Log(QelVersionText() + QStringLiteral(" Terminating Becouse ") + aMsg + QLatin1Char(';') + TF(isSaveINI));
    if (isSaveINI && state_.Logined) {
        if (IQuickTradeServices* qt = ShellServices().QuickTrade.Get(); qt && qt->RegistryExists()) {
            qt->SaveQuickTradeForms(QStringLiteral("QuickTrades"));
            qt->SaveX5BestForms();
        }
        SaveQelPos();
        SaveiniQEL();
        try {
            state_.iniUser->SaveToFile();
        } catch (const EFileError& e) {
            Log(e.text());
        }
        if (IEKeyTable* ekeys = ShellServices().EKeys.Get()) ekeys->SaveEKeyFile();
    }
    // exit, not quit: quit first asks every window to close, and a window
    // that refuses (the report loader while it loads) would cancel the stop.
    QCoreApplication::exit(0);
}
