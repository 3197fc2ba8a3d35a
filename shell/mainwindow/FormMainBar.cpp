// TFrmMain: the main bar's menu buttons and tray icon, the menu actions, the
// window positions and the quantity picker.
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QToolButton>
#include "shell/settings/DialogConfig.h"
#include "shell/login/DialogLogin.h"
#include "shell/orders/DialogSelQty.h"
#include "shell/mainwindow/FormDebug.h"
#include "shell/mainwindow/FormMain.h"
#include "shell/mainwindow/FormSmartTouch.h"
#include "shell/mainwindow/FormSys.h"
#include "shell/mainwindow/MainBar.h"
#include "shell/ShellServices.h"
#include "shell/mainwindow/Prompts.h"
#include "model/core/QELGlobals.h"
#include "shell/mainwindow/QELMenus.h"
#include "QelVersion.h"
#include "model/market/StkDefs.h"
#include "common/TextUtil.h"
#include "common/WenloIni.h"

namespace {

// Keys of a window's section in iniPos. SavePos writes them and CreatePos reads them back, so a
// renamed key loses the positions users have already saved.
const QString kPosLeft = QStringLiteral("Left");
const QString kPosTop = QStringLiteral("Top");
const QString kPosWidth = QStringLiteral("Width");
const QString kPosHeight = QStringLiteral("Height");

// Geometry of the primary screen. With no screen attached it falls back to 1024 x 768, so callers
// always have a rectangle to calculate with.
QRect PrimaryScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

} // namespace

// ---- The bar ---------------------------------------------------------------

void TFrmMain::BuildMenuButtons()
{
    // The bar's layout must be a QVBoxLayout, because the cast result is used unchecked. The
    // height starts from zero here and collects the four fixed buttons plus one button per menu
    // item; reCalcHeigth relies on that sum, so it has to run after this.
    auto* layout = qobject_cast<QVBoxLayout*>(this->layout());
    FMenuBtnsHeight = 0;
    for (QToolButton* b : {btn_Close, btn_min, btn_move, btn_hide}) FMenuBtnsHeight += b->height();
    // After the four top buttons.
    int at = layout->indexOf(btn_hide) + 1;
    const QList<TQELMenuItem*> items = MenuItems(MainMenu);
    // The loop index becomes the button's tag: button i opens top-level item i of MainMenu.
    // Reordering or removing top-level items afterwards would make buttons open the wrong submenu.
    for (int i = 0; i < items.size(); ++i) {
        const QString caption = items[i]->text();
        auto* b = new QToolButton(this);
        QFont font = b->font();
        font.setPointSize(kMenuButtonFontSize);
        b->setFont(font);
        b->setFixedSize(kBarWidth, MenuButtonHeight(caption));
        b->setText(VerticalCaption(caption));
        b->setAutoRaise(true);
        connect(b, &QToolButton::clicked, this, [this, i] { MenuButtonClick(i); });
        layout->insertWidget(at++, b);
        MenuButtons.append(b);
        // setFixedSize sets the maximum height at once, so this value is right even before the
        // layout has placed the button.
        FMenuBtnsHeight += b->maximumHeight();
    }
    // The same top-level items also fill pm_All. Both routes end in MenuClick, so the login check
    // there covers them alike.
    CopyMenuItems(items, pm_All, QStringLiteral("PMi_"), [this](TQELMenuItem* item) { MenuClick(item); });
}

// The clock is shown when TimePos is 0. A missing key reads as 2 and missing settings count as no
// clock, so in both cases the bar is exactly as high as its buttons.
void TFrmMain::reCalcHeigth()
{
    const bool clock =
        state_.iniConfig
        && state_.iniConfig->ReadInteger(QStringLiteral("Quick Trade"), QStringLiteral("TimePos"), 2) == 0;
    lb_Time->setVisible(clock);
    setFixedHeight(FMenuBtnsHeight + (clock ? kClockHeight : 0));
}

void TFrmMain::MenuButtonClick(int tag)
{
    // The last popup's copies are deleted here and not after popup(), which returns while the menu
    // is still open and its actions are needed. actions() returns a list of its own, so deleting
    // during the walk is harmless to the loop.
    for (QAction* a : PopupMenu->actions()) delete a;
    PopupMenu->clear();
    const QList<TQELMenuItem*> items = MenuItems(MainMenu);
    // The menu is read again on each click, so a tag from an older, longer menu may no longer fit;
    // the popup then stays closed.
    if (tag < 0 || tag >= items.size()) return;
    CopyMenuItems(items[tag]->Items(), PopupMenu, QStringLiteral("CMi_"),
                  [this](TQELMenuItem* item) { MenuClick(item); });
    PopupMenu->popup(QCursor::pos());
}

// Minimizes every visible top-level window of the program, the bar included. Hidden windows are
// passed over, since showMinimized would make them visible again.
void TFrmMain::btn_minClick()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isWindow()) w->showMinimized();
}

void TFrmMain::btn_hideClick()
{
    // Without a tray the bar could not come back.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        Log(QStringLiteral("btn_hide: no system tray"));
        return;
    }
    hide();
    // A tray icon without a picture would give the user nothing to click, so a standard one is set
    // before show(). An icon that is already set is kept.
    if (TrayIcon->icon().isNull()) TrayIcon->setIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
    TrayIcon->show();
    TrayIcon->showMessage(TrayIcon->toolTip(), btn_hide->toolTip());
}

// Catches minimizing from any source, such as the system's own window controls, and not just
// btn_min. The base class handles the event first.
void TFrmMain::changeEvent(QEvent* event)
{
    T_FrmBase::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized()) Minimized();
}

void TFrmMain::Minimized()
{
    // click() and not setChecked(false): it also emits clicked, so whatever is connected to the
    // button runs and the bring-to-top mode really ends.
    if (btnUpQT->isChecked()) btnUpQT->click();
    const QString config = QStringLiteral("Config");
    // EnMin decides what minimizing the bar means. Off, or without settings, the program's other
    // windows go down with it; on, they stay and the bar alone may be moved. As enMin is false
    // without iniConfig, the read of EnMinPos below can use the pointer unchecked.
    const bool enMin = state_.iniConfig && state_.iniConfig->ReadBool(config, QStringLiteral("EnMin"), false);
    if (!enMin) {
        btn_minClick();
        return;
    }
    const int pos = state_.iniConfig->ReadInteger(config, QStringLiteral("EnMinPos"), -1);
    if (pos != 0 && pos != 1) return;
    const QScreen* s = screen();
    const int workHeight = s ? s->availableGeometry().height() : PrimaryScreen().height();
    // EnMinPos picks the distance from the lower edge. With a work area 1040 high, 0 gives y = 990
    // and 1 gives y = 940; other values, among them the default -1, leave the bar where it is.
    move(10, workHeight - (pos == 0 ? 50 : 100));
    repaint();
}

// ---- Menu actions ----------------------------------------------------------

void TFrmMain::MenuClick(TQELMenuItem* item)
{
    const QString code = item->MICode.trimmed();
    if (code.isEmpty()) return;
    Log(QStringLiteral("TfrmMain.MenuClick ") + item->MIName + u';' + item->MICode);
    // Until InitAfterLogin sets Logined, every menu code ends in this message, "Exit" included.
    // GoMenuAction has no such check, so a caller that goes to it directly must be sure that the
    // login is over.
    if (!state_.Logined) {
        Prompts().ShowMessage(QStringLiteral("登入尚未完成 請稍後!"));
        return;
    }
    GoMenuAction(code);
}

// Makes one quick-trade window; quote may be nullptr, as the plain menu action passes. The form is
// prepared and added to the list before it is shown, and QTAlign and the hide and restore actions
// find it through that list. It is placed last, over any position it got while being shown.
void TFrmMain::NewQuickTrade(TQuote* quote)
{
    IQuickTradeServices* qt = ShellServices().QuickTrade.Get();
    if (!qt) return;
    Log(QStringLiteral("Debug QT A"));
    QWidget* form = qt->NewQuickTrade(quote);
    if (!form) return;
    Log(QStringLiteral("Debug QT A1"));
    qt->PrepareQuickTrade(form);
    qt->AddQuickTradeForm(form);
    Log(QStringLiteral("Debug QT B"));
    form->show();
    Log(QStringLiteral("Debug QT C"));
    const QRect place = QuickTradePlace(PrimaryScreen(), form->sizeHint().width());
    form->move(place.topLeft());
    form->resize(place.size());
}

void TFrmMain::QTAlign()
{
    IQuickTradeServices* qt = ShellServices().QuickTrade.Get();
    if (!qt || !qt->RegistryExists()) return;
    const QList<QWidget*> forms = qt->QuickTradeForms();
    QList<QRect> monitors;
    // All screens are passed on together with the bar's position and width, so the layout can take
    // account of the bar. The loop below indexes forms by the number of rectangles, so
    // QTAlignRects must not return more of them than the form count it is given.
    for (const QScreen* s : QGuiApplication::screens()) monitors.append(s->geometry());
    const QList<QRect> rects = QTAlignRects(monitors, pos(), width(), int(forms.size()));
    for (int i = 0; i < rects.size(); ++i) {
        forms[i]->move(rects[i].topLeft());
        forms[i]->resize(rects[i].size());
    }
}

// Tests run from top to bottom and the first match wins. Two of them match on part of the code, so
// their place matters: a code containing "frmQuickTrade" is taken here and never reaches the
// "QuickTrades" test further down. Either service may be absent, and the action then does nothing.
void TFrmMain::GoMenuAction(const QString& Value)
{
    IQuickTradeServices* qt = ShellServices().QuickTrade.Get();
    IAccountViews* views = ShellServices().AccountViews.Get();

    if (Value.contains(QStringLiteral("frmQuickTrade"))) {
        if (!qt) return;
        // The market is set before the window is made. A code with "stk" in it selects stocks, any
        // other the alternative.
        qt->SetStockMarket(Value.contains(QStringLiteral("stk")));
        NewQuickTrade(nullptr);
        qt->ReFreshAllQT(false);
        return;
    }
    if (Value == u"MuitiQT") {
        TQuote* chosen = nullptr;
        if (!qt || !qt->ChooseMulti(chosen)) return;
        // The choice comes back through the reference. A window opens just for a TStk; a null or
        // different quote fails the cast, but the windows are refreshed all the same.
        if (auto* stk = dynamic_cast<TStk*>(chosen)) NewQuickTrade(stk);
        qt->ReFreshAllQT(false);
        return;
    }
    // The account views; each creates its window once.
    using ViewAction = void (IAccountViews::*)();
    // Codes that need one parameterless call on the account views. A further view of that kind
    // needs a row here and no new branch; codes are compared whole.
    static const std::pair<const char16_t*, ViewAction> viewActions[] = {
        {u"frmX5Best", &IAccountViews::NewX5Best},       {u"frmRTXHolds", &IAccountViews::ShowRTXHolds},
        {u"frmXHolds", &IAccountViews::ShowXHolds},      {u"frmXExHolds", &IAccountViews::ShowXExHolds},
        {u"frmXOdrs", &IAccountViews::ShowXOdrs},        {u"frmWeb_XQry", &IAccountViews::ShowWebXQry},
        {u"frmWeb_EXQry", &IAccountViews::ShowWebEXQry}, {u"frmWeb_ERadar", &IAccountViews::ShowWebERadar},
    };
    for (const auto& [code, action] : viewActions) {
        if (Value == QStringView(code)) {
            // A known code returns even when there are no views, so it does not run on through the
            // remaining tests.
            if (views) (views->*action)();
            return;
        }
    }
    if (Value == u"frmSys") {
        if (FrmSys()) FrmSys()->show();
        return;
    }
    if (Value == u"frmXPL" || Value == u"C1") {
        if (views) views->ShowXPL();
        return;
    }
    if (Value == u"About") {
        const IComuServices* comu = ShellServices().Comu.Get();
        Prompts().ShowMessage(QStringLiteral("版本號: ") + QStringLiteral("V.") + QString::fromLatin1(kQelFileVersion)
                              + u'\n' + QStringLiteral("目前連線主機: ") + (comu ? comu->ProxyAddress() : QString())
                              + u'\n' + QStringLiteral("目前行情主機: ") + FeedHost + QStringLiteral(" : ")
                              + QString::number(FeedPort) + QStringLiteral(" (")
                              + (UseDORQ ? QStringLiteral("Solace") : QStringLiteral("Vyn")) + u')');
        return;
    }
    if (Value == u"frmAllQTControl") {
        if (qt) {
            qt->ReFreshAllQT(true);
            qt->ShowAllQTControl();
        }
        return;
    }
    if (Value == u"AAA" || Value == u"C2") {
        if (frmDebug()) {
            frmDebug()->show();
            frmDebug()->raise();
        }
        return;
    }
    if (Value == u"BBB") {
        // This flips the global flag for the running program. PLAVini hands the same flag to
        // FeedSwitchOn, so the change can also affect whether the feed window is made at the next
        // reload.
        IsDemo = !IsDemo;
        Prompts().ShowMessage(QStringLiteral("測試模式 ") + (IsDemo ? QStringLiteral("開啟") : QStringLiteral("關閉")));
        if (qt) qt->ShowDemoButtons();
        return;
    }
    if (Value == u"C3") return;
    if (Value == u"frmHolds") {
        if (views) views->ShowHolds();
        return;
    }
    if (Value.contains(QStringLiteral("QuickTrades"))) {
        // The whole code is passed on, so extra text around "QuickTrades" reaches the service.
        // InitAfterLogin calls it with the bare word.
        if (qt) qt->CreateQuickTradeForms(Value);
        return;
    }
    if (Value == u"QTSetting") {
        if (qt) qt->ShowSettings();
        return;
    }
    if (Value == u"QTAlign") {
        QTAlign();
        return;
    }
    if (Value == u"AllQTMin") {
        if (qt)
            for (QWidget* form : qt->QuickTradeForms()) form->hide();
        return;
    }
    if (Value == u"AllQTRE") {
        if (qt)
            for (QWidget* form : qt->QuickTradeForms()) {
                // show() alone would leave a minimized window minimized, so that state is undone
                // first; the second call brings back windows hidden by "AllQTMin".
                if (form->isMinimized()) form->showNormal();
                form->show();
            }
        return;
    }
    if (Value == u"Exit") {
        // close() sends a close event, so leaving by the menu passes through closeEvent just as
        // closing the window does.
        close();
        return;
    }
    if (Value == u"frmSmartTouch") {
        if (frmSmartTouch()) frmSmartTouch()->show();
        return;
    }
    if (Value == u"Setting") {
        if (dlgConfig()) dlgConfig()->exec();
        return;
    }
    // Any other code does nothing.
}

// ---- Window positions --------------------------------------------------------

void TFrmMain::SavePos(QWidget* aForm, const QString& aName)
{
    // A hidden or missing window has its section erased, not left alone. CreateQelPos reopens by
    // section name, so this is how a window closed in this session stays closed in the next.
    TWenloIni& ini = *state_.iniPos;
    if (aForm && aForm->isVisible()) {
        ini.WriteInteger(aName, kPosLeft, aForm->x());
        ini.WriteInteger(aName, kPosTop, aForm->y());
        ini.WriteInteger(aName, kPosWidth, aForm->width());
        ini.WriteInteger(aName, kPosHeight, aForm->height());
    } else {
        ini.EraseSection(aName);
    }
}

void TFrmMain::SaveQelPos()
{
    IAccountViews* views = ShellServices().AccountViews.Get();
    for (const char* name : {"frmRTXHolds", "frmXHolds", "frmXOdrs"}) {
        const QString n = QString::fromLatin1(name);
        // Without account views the pointer is null for all three names, and SavePos then erases
        // their sections.
        SavePos(views ? views->PosWindow(n, false) : nullptr, n);
    }
    SavePos(FrmSys(), QStringLiteral("frmSys"));
    SavePos(this, QStringLiteral("frmMain"));
    try {
        // A file that cannot be written is logged and the caller carries on; the positions are
        // then lost on disk but still held in iniPos.
        state_.iniPos->SaveToFile();
    } catch (const EFileError& e) {
        Log(e.text());
    }
}

void TFrmMain::CreateQelPos()
{
    QStringList sections;
    state_.iniPos->ReadSections(&sections);
    for (const QString& name : sections) CreatePos(name);
}

void TFrmMain::CreatePos(const QString& aName)
{
    IAccountViews* views = ShellServices().AccountViews.Get();
    QWidget* form = nullptr;
    if (views && (aName == u"frmRTXHolds" || aName == u"frmXHolds")) form = views->PosWindow(aName, true);
    // The system form is made at start and lives to the end.
    if (aName == u"frmSys") form = FrmSys();
    // Sections with no window to restore here end in this log line. One of them is "frmMain",
    // which SaveQelPos writes for the bar itself.
    if (!form) {
        Log(QStringLiteral("not CreatePos : ") + aName);
        return;
    }
    const TWenloIni& ini = *state_.iniPos;
    // The form is shown before its geometry is read, because its current position and size are the
    // defaults for missing keys.
    form->show();
    const int top = ini.ReadInteger(aName, kPosTop, form->y());
    const int left = ini.ReadInteger(aName, kPosLeft, form->x());
    const int height = ini.ReadInteger(aName, kPosHeight, form->height());
    const int width = ini.ReadInteger(aName, kPosWidth, form->width());
    form->move(left, top);
    form->resize(width, height);
}

// ---- The quantity picker -------------------------------------------------------

QString TFrmMain::SelQty(QWidget* Obj, bool bb)
{
    if (!Obj) return {};
    // The point lies 5 pixels below the control's lower edge, in screen coordinates as the other
    // overload expects.
    return SelQty(Obj->mapToGlobal(QPoint(0, Obj->height() + 5)), bb);
}

QString TFrmMain::SelQty(QPoint p, bool bb)
{
    if (!dlgSelQty()) new TdlgSelQty(this);
    dlgSelQty()->M1000 = bb;
    // Centres the dialog on p but keeps it off the negative side: with a width of 200, x = 300
    // gives 200, while x = 50 would give -50 and becomes 0.
    dlgSelQty()->move(qMax(0, p.x() - dlgSelQty()->width() / 2), p.y());
    dlgSelQty()->exec();
    // exec() blocks until the dialog closes. The dialog object is reused between calls, so M1000
    // is set each time and Ret is read straight afterwards.
    return dlgSelQty()->Ret;
}
