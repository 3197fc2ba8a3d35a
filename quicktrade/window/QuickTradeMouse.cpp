// TfrmQuickTrade: mouse presses on the ladder and on its footer labels
// turned into commands: the mouse hotkey, orders and touches, cancels at a
// price, disabling touches, re-centring every ladder and the start of an
// Alt drag; the label under the ladder that scrolls it.
#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolTip>
#include <exception>
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "model/core/QELGlobals.h"
#include "model/market/QELDefs.h"
#include "model/trading/AccDefs.h"
#include "model/trading/TouchDefs.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/registry/DialogSelFtrOpt.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "quicktrade/parts/HoverFrames.h"
#include "quicktrade/parts/QuickTradeDrag.h"
#include "quicktrade/orders/QuickTradeVols.h"
#include "quicktrade/window/RadioGroup.h"
#include "quicktrade/touch/TouchBook.h"
#include "quicktrade/touch/TouchTexts.h"
#include "shell/mainwindow/DialogErr.h"
#include "shell/mainwindow/Prompts.h"

namespace {

const QString kTimeFormat = QStringLiteral("hh:nn:ss.zzz");

// The footer labels that stand for a cell of the last price row (stock windows).
struct TFooterCell {
    const char* Name;
    int Col;
};
// The labels are recognised by object name, so renaming one in the layout cuts it off from its
// column.
constexpr TFooterCell kFooterCells[] = {
    {"Ll12", lcBuyOdr},
    {"Ll13", lcBidQty},
    {"Ll15", lcAskQty},
    {"Ll16", lcSellOdr},
};

// Gives -1 for a null sender and for the ladder itself, which gridXMouseDown takes as "find the
// cell by position".
int FooterCol(const QObject* sender)
{
    if (!sender) return -1;
    for (const TFooterCell& f : kFooterCells)
        if (sender->objectName() == QLatin1String(f.Name)) return f.Col;
    return -1;
}

} // namespace

// ---- Events of the ladder and its labels ----------------------------------------------------

// The ladder's viewport and the footer labels report here; each event goes
// on to its widget afterwards unless it was a drag, a drop or a hint.
class TfrmQuickTrade::TMouseRelay : public QObject {
public:
    // The form is the relay's parent and deletes it, so form_ stays valid as long as the relay
    // lives.
    explicit TMouseRelay(TfrmQuickTrade* form) : QObject(form), form_(form) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        QWidget* viewport = form_->gridX_->viewport();
        if (watched == viewport) return LadderEvent(event);
        if (watched == form_->lay_.ll14()) {
            if (event->type() == QEvent::Enter) form_->Ll14MouseEnter();
            else if (event->type() == QEvent::Leave) form_->Ll14MouseExit();
            else if (event->type() == QEvent::MouseButtonRelease
                     && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                form_->Ll14Click();
            return false;
        }
        // What is left are the footer labels. The position is in the label's own coordinates,
        // which does no harm, as gridXMouseDown takes column and row from the label's name.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            const auto* m = static_cast<QMouseEvent*>(event);
            form_->gridXMouseDown(watched, m->button(), m->modifiers(), m->position().toPoint(),
                                  event->type() == QEvent::MouseButtonDblClick);
        }
        return false;
    }

private:
    bool LadderEvent(QEvent* event)
    {
        switch (event->type()) {
        case QEvent::Enter: Over(true); return false;
        case QEvent::Leave: Over(false); return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const auto* m = static_cast<QMouseEvent*>(event);
            Over(true);
            pressed_ = true;
            form_->gridXMouseDown(form_->gridX_, m->button(), m->modifiers(), m->position().toPoint(),
                                  event->type() == QEvent::MouseButtonDblClick);
            // An Alt press is the drag's, which has ended by now.
            return m->button() == Qt::LeftButton && m->modifiers() == Qt::AltModifier;
        }
        case QEvent::MouseMove:
            Over(true);
            form_->gridXMouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
            return false;
        case QEvent::MouseButtonRelease: {
            const auto* m = static_cast<QMouseEvent*>(event);
            form_->gridXMouseUp(m->button(), m->modifiers(), m->position().toPoint());
            // buttons() tells what is still down after this release, so with two buttons pressed
            // the hold lasts until the second comes up.
            if (m->buttons() == Qt::NoButton) {
                pressed_ = false;
                // Released outside: the pointer left while the button was down.
                if (!form_->gridX_->viewport()->rect().contains(m->position().toPoint())) Over(false);
            }
            return false;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // A drag-enter event is a kind of drag-move event in Qt, so one cast serves both
            // cases.
            auto* d = static_cast<QDragMoveEvent*>(event);
            if (form_->drag_->gridXDragOver(d->source(), d->position().toPoint())) d->acceptProposedAction();
            else d->ignore();
            return true;
        }
        case QEvent::DragLeave: return true;
        case QEvent::Drop: {
            auto* d = static_cast<QDropEvent*>(event);
            // Asked again at the drop, since only the cell under this last position decides
            // whether it may land.
            if (!form_->drag_->gridXDragOver(d->source(), d->position().toPoint())) {
                d->ignore();
                return true;
            }
            d->acceptProposedAction();
            form_->drag_->gridXDragDrop(d->source(), d->position().toPoint());
            return true;
        }
        case QEvent::ToolTip: {
            const auto* h = static_cast<QHelpEvent*>(event);
            const QModelIndex at = form_->gridX_->indexAt(h->pos());
            const QString hint = at.isValid() ? form_->gridXGridHint(at.row(), at.column()) : QString();
            if (hint.isEmpty()) QToolTip::hideText();
            else QToolTip::showText(h->globalPos(), hint, form_->gridX_->viewport());
            return true;
        }
        default: return false;
        }
    }

    // The rungs stay put under the pointer and under a press until both are gone.
    void Over(bool over)
    {
        // Leaving with a button down keeps pressed_, and so the hold, until the release. If that
        // release went elsewhere, as a drag's own loop may take it, leaving with no button down
        // clears pressed_; otherwise the ladder would stay held.
        over_ = over;
        if (!over_ && pressed_ && QGuiApplication::mouseButtons() == Qt::NoButton) pressed_ = false;
        form_->core_.HoldLadder(over_ || pressed_);
    }

    TfrmQuickTrade* form_;
    bool over_ = false;
    bool pressed_ = false;
};

// Wires the mouse to the ladder. The relay's handlers use hover_ and drag_ without a null check,
// so both must exist before the first event is delivered, and mouseRelay_ must be set before
// WatchFooterLabels looks at it.
void TfrmQuickTrade::InitMouse()
{
    auto* relay = new TMouseRelay(this);
    mouseRelay_ = relay;
    // Without tracking Qt sends moves only while a button is down, and the hover frames would not
    // follow the pointer.
    gridX_->viewport()->setMouseTracking(true);
    gridX_->viewport()->setAcceptDrops(true);
    gridX_->viewport()->installEventFilter(relay);
    lay_.ll14()->setObjectName(QStringLiteral("Ll14"));
    lay_.ll14()->installEventFilter(relay);
    hover_ = std::make_unique<THoverFrames>(core_, *gridX_);
    drag_ = std::make_unique<TQuickTradeDrag>(core_, *gridX_, static_cast<IQuickTradeDragHost&>(*this));
    connect(gridX_, &TLadderView::Painted, this, [this](int first, int last) { hover_->PaintHoverFrames(first, last); });
    // Another product's rows: the frames of the old ones mean nothing there.
    const auto forgetFrames = [this] { hover_->Forget(); };
    connect(&core_.gridX(), &QAbstractItemModel::rowsInserted, this, forgetFrames);
    connect(&core_.gridX(), &QAbstractItemModel::rowsRemoved, this, forgetFrames);
    WatchFooterLabels();
}

// Does nothing before InitMouse has made the relay. It may run again after labels are added: Qt
// keeps one entry per filter and object, so a label already watched does not report twice.
void TfrmQuickTrade::WatchFooterLabels()
{
    if (!mouseRelay_) return;
    for (QLabel* label : findChildren<QLabel*>())
        if (FooterCol(label) >= 0) label->installEventFilter(mouseRelay_);
}

// ---- Press --------------------------------------------------------------------------------

void TfrmQuickTrade::gridXMouseDown(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint pos,
                                    bool dbl)
{
    // Turns one press into a command in a fixed order: the mouse hotkey, the filters on button and
    // product, the cell, the Alt drag, and last the action of the column. Most early returns come
    // after the hotkey, so a press that trades nothing can still run one.
    TdlgQuickTradeSettings* s = dlgQuickTradeSettings();
    const bool left = button == Qt::LeftButton;
    const bool enDouble = s && s->GetEnDouble();
    // Qt hands a widget the second press of a double click only as the
    // double-click event: it is a press like the first, marked double.
    const QString start = FormatDateTime(kTimeFormat, NowUtc8());
    core_.QTLog(QStringLiteral("gridXMouseDown A ") + start);
    const QString code = EncodeMouseHotKey(button, shift);
    core_.QTLog(QStringLiteral("gridXMouseDown B ") + HotKeyText(code));
    ExecHotKeyFunc(s ? s->HKNameToFuncID(code) : HKNone);
    // Shift and the middle button serve the hotkeys alone; such a press goes no further, so it
    // cannot also send an order.
    if (shift.testFlag(Qt::ShiftModifier) || button == Qt::MiddleButton) return;
    // With double-click ordering the first left press stops here and the double-click event that
    // follows does the work. Right presses still act at once.
    if (enDouble && left && !dbl) return;
    const bool stocks = core_.QTOdrMkt() == omStk;
    if (stocks ? !core_.Stk() : !core_.FtrOpt()) return;

    const bool rgOdr = s && s->GetEnRGOdr();
    int col = -1;
    int row = -1;
    // A footer label stands for the row above the bottom one: with 50 rows that is row 48, as row
    // 49 is refused below. It works for stocks with GetEnRGOdr on.
    if (const int footer = FooterCol(sender); footer >= 0) {
        if (!stocks || !rgOdr) return;
        col = footer;
        row = core_.gridX().RowCount() - 2;
    } else {
        const QModelIndex at = gridX_->indexAt(pos);
        if (!at.isValid()) return;
        col = at.column();
        row = at.row();
    }
    // For stocks a press on the limit-up row acts on the first rung, provided GetEnRGOdr is on.
    // For other products its price cell takes no press, and its other columns keep the row they
    // have.
    if (row == kCeilRow) {
        if (!stocks && col == lcPrice) return;
        if (stocks) {
            if (!rgOdr) return;
            row = kFirstRungRow;
        }
    }
    // Clears what an earlier press left in the drag before the range check, so a press outside the
    // rungs also forgets it.
    drag_->Reset();
    if (row <= kSubtotalRow || row >= core_.gridX().RowCount() - 1) return;
    core_.QTLog(QStringLiteral("gridXMouseDown C"));
    // A column squeezed below two pixels counts as hidden and must not take an order.
    if (gridX_->columnWidth(col) < 2) {
        core_.QTLog(QStringLiteral("gridX.ColWidths[aCol] < 2 : ") + QString::number(col));
        return;
    }

    const QString openCode = ctl_.GetOpenCode();
    const TOdrLimit limit = ctl_.GetOdrLmt();
    // The price column falls on the sell side, which matters to none of its own actions: left does
    // nothing there and right re-centres.
    const TBS side = col >= lcPrice ? bsSell : bsBuy;
    // Read after the row has been moved from the limit-up row or the footer, so the price is that
    // of the rung acted on.
    const Currency price = RowPriceOf(row);

    // Compared for equality, so Alt together with another modifier is no drag. The return stands
    // outside the inner test: an Alt press that starts no drag must not fall through and send an
    // order.
    if (left && !dbl && shift == Qt::AltModifier) {
        if (s && s->GetEnAltChgPrice()
            && (col == lcBuyTouch || col == lcBuyOdr || col == lcSellOdr || col == lcSellTouch)) {
            drag_->Start(col, row);
        }
        return;
    }
    bool right = button == Qt::RightButton;
    bool converted = false;
    // With GetEnableRDel a left press on an order column cancels instead of ordering. converted
    // records this, because the right-button branch would otherwise also ask for GetEnableLDel.
    if (!right && s && s->GetEnableRDel() && (col == lcBuyOdr || col == lcSellOdr)) {
        core_.QTLog(QStringLiteral("QT Left -> Right"));
        right = true;
        converted = true;
    }
    core_.QTLog(QStringLiteral("gridXMouseDown D"));
    QString trace = QStringLiteral("QT ") + (right ? QStringLiteral("R ") : QStringLiteral("L ")) + QString::number(col)
                    + u' ';
    // The cell's own text decides whether there is anything to cancel; an empty or zero volume
    // sends nothing. Side and price are those of the pressed row, cellCol only says where to look
    // for the volume.
    const auto cancelAt = [&](int cellCol) {
        if (TQuickTradeVols::GetCellVol(core_.gridX().Cells(cellCol, row)) <= 0) return;
        if (stocks) CancelOdrs(side, price);
        else CancelXOdrs(side, price);
    };

    if (!right) {
        switch (col) {
        case lcBuyDelAll:
        case lcBuyDel:
        case lcSellDel:
        case lcSellDelAll:
            // The two inner delete columns need GetEnPlusLess; the outer two work without it.
            if ((col == lcBuyDel || col == lcSellDel) && !(s && s->GetEnPlusLess())) {
                core_.QTLog(trace + QStringLiteral("Exit LA ") + TF(col == lcBuyDel) + TF(col == lcSellDel));
                return;
            }
            // The delete cells hold no volume themselves, so the order column of the same side is
            // looked at. Only the four delete columns get here, which makes the comparison enough
            // to tell the sides apart.
            cancelAt(col <= lcBuyDel ? lcBuyOdr : lcSellOdr);
            trace += QStringLiteral(" Proc LA");
            break;
        case lcBuyTouch:
        case lcSellTouch:
            QTClick(price, true, col, row, side, openCode, limit);
            trace += QStringLiteral(" Proc LC");
            break;
        case lcPrice: trace += QStringLiteral(" Proc LD"); break;
        default:
            // The second argument tells an order (false) from a touch (true); quantity columns
            // land here too and order at the row's price.
            QTClick(price, false, col, row, side, openCode, limit);
            trace += QStringLiteral(" Proc LB");
            break;
        }
    } else {
        switch (col) {
        case lcBuyTouch:
        case lcSellTouch:
            DisableRowTouches(side, price);
            trace += QStringLiteral(" Proc RA");
            break;
        case lcBuyOdr:
        case lcSellOdr:
            // A plain right press cancels only with GetEnableLDel on. A converted left press has
            // passed its own setting, and a null sender, a call that comes from no widget, is let
            // through.
            if (!(s && s->GetEnableLDel()) && !converted && sender) {
                core_.QTLog(trace + QStringLiteral("Exit RB ") + TF(s && s->GetEnableLDel()) + TF(converted)
                            + TF(sender != nullptr));
                return;
            }
            if (TQuickTradeVols::GetCellVol(core_.gridX().Cells(col, row)) > 0) {
                // Marked before the cancel goes out, and only where the cell shows a volume.
                drag_->Mark(col, row);
                cancelAt(col);
            }
            trace += QStringLiteral(" Proc RB");
            break;
        case lcBidQty:
        case lcPrice:
        case lcAskQty:
            ScrollAllInView();
            trace += QStringLiteral(" Proc RC");
            break;
        default: break;
        }
    }
    core_.QTLog(QStringLiteral("gridXMouseDown E ") + trace);
    core_.QTLog(QStringLiteral("gridXMouseDown Z ") + start + u';' + FormatDateTime(kTimeFormat, NowUtc8()));
}

// Names the order cells of the rows down to the subtotal row. gridXMouseDown refuses those same
// rows, so a press there sends no order.
bool TfrmQuickTrade::gridXCanEditCell(int row, int col)
{
    return row >= 0 && row <= kSubtotalRow && (col == lcBuyOdr || col == lcSellOdr);
}

// Disables the touches of one side at one price, passing this window's handle along. The touch
// columns of all windows are refreshed only when DisableAt reports a change.
void TfrmQuickTrade::DisableRowTouches(TBS aBS, Currency aPrice)
{
    TQuote* q = core_.Quote();
    if (q && TTouchBook(q->TouchList).DisableAt(aBS, aPrice, core_.Handle())) RefreshAllTouchCols();
}

void TfrmQuickTrade::ScrollAllInView()
{
    for (TfrmQuickTrade* w : AllWindows()) {
        try {
            w->core_.ScrollInView();
        } catch (const std::exception& e) {
            // One window's trouble leaves the others centred.
            QelLog(QStringLiteral("ScrollInView failed: ") + QString::fromUtf8(e.what()));
        }
    }
}

// ---- Release and the footer label ------------------------------------------------------------

void TfrmQuickTrade::gridXMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint pos)
{
    // Ends a press by giving the ladder the focus, except on the limit-up price cell, after an Alt
    // drag, or while the error list is open, which keeps the focus for itself.
    const QModelIndex at = gridX_->indexAt(pos);
    if (at.isValid() && at.row() == kCeilRow && at.column() == lcPrice) return;
    // The drag's own loop has dropped an Alt drag by the time its button comes up.
    if (button == Qt::LeftButton && shift.testFlag(Qt::AltModifier)) return;
    if (dlgErr() && dlgErr()->isVisible()) return;
    gridX_->setFocus();
}

// The counterpart of the limit-up cell: 1 makes the one-second tick scroll down until the pointer
// leaves the label. It does not start while the ladder is centring.
void TfrmQuickTrade::Ll14MouseEnter()
{
    if (!core_.Centring()) ctl_.SetAutoWheel(1);
}

void TfrmQuickTrade::Ll14MouseExit() { ctl_.SetAutoWheel(0); }

void TfrmQuickTrade::Ll14Click()
{
    if (!IsDemo2) return;
    for (int i = 0; i < acct_.cbxAccs()->count(); ++i) {
        // The box keeps the account's address as a plain number in the item data; an entry holding
        // zero shows as "nil".
        const auto* acc = reinterpret_cast<const TAccObj*>(acct_.cbxAccs()->itemData(i).value<quintptr>());
        Prompts().ShowMessage(acct_.cbxAccs()->itemText(i) + (acc ? acc->AccNoName() : QStringLiteral("nil")));
    }
}

// ---- Focus --------------------------------------------------------------------------------

void TfrmQuickTrade::EnMQTFocus()
{
    const QWidget* focus = QApplication::focusWidget();
    // The focus may sit in a child, such as a button inside one of the radio groups, so ancestors
    // count as well. With no focus widget at all nothing matches and the checks below decide.
    for (const QWidget* w : std::initializer_list<const QWidget*>{ctl_.ePrc(), gridX_, ctl_.edtQty(), ctl_.rgOdrLimit(), ctl_.rgOpenCode()})
        if (w && focus && (focus == w || w->isAncestorOf(focus))) return;
    if (isActiveWindow()) return;
    // An open error list is brought forward instead of losing the focus to the ladder.
    if (dlgErr() && dlgErr()->isVisible()) dlgErr()->raise();
    else gridX_->setFocus();
}
