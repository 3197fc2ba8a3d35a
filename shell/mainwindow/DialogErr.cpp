/*
 * Shows error messages in a small always-on-top table and logs each one. Both addErr forms end in
 * Show, which stores the text in the list, redraws the table, places and shows the window, and
 * stamps the time. Clicks and closing keys go through CloseFromList, which checks that stamp
 * before it hides the window, empties the list and returns the focus.
 */
#include "shell/mainwindow/DialogErr.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>
#include "common/Clock.h"
#include "common/TextUtil.h"
#include "common/ThreadQueue.h"

namespace {
constexpr int kColumnWidth = 670;
constexpr int kRowPadding = 3;

bool IsCloseKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape; }
} // namespace

// Trimming comes before the insert, so the list never holds more than MaxMessages: with five rows,
// the last leaves and the new one makes five again.
void TErrList::Add(const QString& message)
{
    while (rows_.size() >= MaxMessages) rows_.removeLast();
    rows_.prepend(message);
}

TdlgErr::TdlgErr(QWidget* owner) : T_FrmBase(owner, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("dlgErr"));
    Grid = new QTableWidget(0, 1, this);
    Grid->setHorizontalHeaderLabels({QStringLiteral("Mag")});
    Grid->setColumnWidth(0, kColumnWidth);
    Grid->horizontalHeader()->setStretchLastSection(true);
    Grid->verticalHeader()->hide();
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setWordWrap(true);
    // Both need the filter: the table receives the keys, its viewport the mouse.
    Grid->installEventFilter(this);
    Grid->viewport()->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Grid);
    resize(kColumnWidth + 20, 200);
    FormCreate();
}

TdlgErr::~TdlgErr()
{
    // A window that MakeGlobal has replaced gave up its registrations then, and leaves those of
    // its successor alone.
    if (dlgErr() == this) {
        instanceSlot_.Reset();
        errorSink_.Reset();
    }
}

void TdlgErr::MakeGlobal()
{
    // The list the auto-created forms make takes over from the first one.
    if (TdlgErr* first = dlgErr(); first && first != this) {
        first->errorSink_.Reset();
        first->instanceSlot_.Reset();
    }
    if (!instanceSlot_.Active()) instanceSlot_ = TRegistration(dlgErrSlot(), this);
    if (!errorSink_.Active()) errorSink_ = TRegistration(ErrorSinkSlot(), this);
}

void TdlgErr::addErr(const QString& aMsg)
{
    if (!IsMainThread()) {
        // The lambda runs later, from the window's event loop, so it keeps its own copy of the
        // message and does nothing if the window has gone.
        QPointer<TdlgErr> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, aMsg] {
                if (self) self->addErr(aMsg);
            },
            Qt::QueuedConnection);
        return;
    }
    Show(aMsg, DispStr(aMsg), false);
}

void TdlgErr::addErr(const QString& aKind, const QString& aMsg) { Show(aMsg, aMsg, true); }

void TdlgErr::Show(const QString& message, const QString& shown, bool toFront)
{
    // When the list itself is active, the window remembered earlier stays, so a second message
    // does not make the list return the focus to itself.
    QWidget* active = QApplication::activeWindow();
    if (active != this) aHandle = active;
    QelLog(message);
    list_.Add(shown);
    Render();
    if (!isVisible()) {
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    // Shown without taking the focus first, then made active: the person sees
    // the message at once, and closing it gives the focus back (Closed).
    setAttribute(Qt::WA_ShowWithoutActivating);
    show();
    // Heights are fitted to the text anew each time, so the padding does not add up over several
    // messages.
    Grid->resizeRowsToContents();
    for (int r = 0; r < Grid->rowCount(); ++r) Grid->setRowHeight(r, Grid->rowHeight(r) + kRowPadding);
    // Stamped after the window is shown and laid out, so the time that takes does not use up the
    // guard. A click 60 ms later is ignored; one at 100 ms closes.
    list_.Stamp(NowUtc8());
    if (toFront) raise();
    activateWindow();
}

void TdlgErr::Render()
{
    const QStringList& rows = list_.Rows();
    Grid->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        auto* item = Grid->item(r, 0);
        if (!item) {
            item = new QTableWidgetItem;
            Grid->setItem(r, 0, item);
        }
        item->setText(rows.at(r));
    }
}

bool TdlgErr::CloseFromList()
{
    if (!list_.MayClose(NowUtc8())) return false;
    // hide() sends no close event, so the clean-up is called here.
    hide();
    Closed();
    return true;
}

void TdlgErr::Closed()
{
    list_.Clear();
    Render();
    if (aHandle) aHandle->activateWindow();
    aHandle = nullptr;
}

bool TdlgErr::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Grid->viewport() && event->type() == QEvent::MouseButtonRelease) {
        CloseFromList();
        return false;
    }
    if (watched == Grid && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Other keys go on to the table, so moving through the rows still works.
        if (!IsCloseKey(key->key())) return false;
        // The press would make the dialog close at once; the release closes it.
        if (event->type() == QEvent::KeyRelease && !key->isAutoRepeat()) CloseFromList();
        return true;
    }
    return T_FrmBase::eventFilter(watched, event);
}

void TdlgErr::keyPressEvent(QKeyEvent* event)
{
    if (IsCloseKey(event->key())) {
        event->accept();
        return;
    }
    T_FrmBase::keyPressEvent(event);
}

void TdlgErr::closeEvent(QCloseEvent* event)
{
    T_FrmBase::closeEvent(event);
    // A close that the base class refuses keeps the messages and the remembered window.
    if (event->isAccepted()) Closed();
}

void TdlgErr::reject() { CloseFromList(); }

void AddErrKind(const QString& kind, const QString& msg)
{
    if (!dlgErr()) AddErr(msg);
    else if (kind.isEmpty()) dlgErr()->addErr(msg);
    else dlgErr()->addErr(kind, msg);
}
