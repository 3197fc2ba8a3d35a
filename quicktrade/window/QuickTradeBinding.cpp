// TfrmQuickTrade: the mode switch, the order-setting controls and their
// readers, the product look-up list, the month switcher, copying a window,
// the top display switch and the holdings query.
#include <QAbstractProxyModel>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include "common/Clock.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "gateway/GatewayServices.h"
#include "model/core/QELGlobals.h"
#include "model/market/ExFtrDefs.h"
#include "model/market/FtrDefs.h"
#include "model/market/StkDefs.h"
#include "model/trading/AccDefs.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/registry/DialogSelFtrOpt.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "quicktrade/settings/QTColors.h"
#include "quicktrade/window/RadioGroup.h"
#include "quicktrade/parts/XPLPanelSource.h"
#include "shell/ShellServices.h"
#include "shell/mainwindow/FormMain.h"
#include "shell/settings/SiteSettings.h"

namespace {

// Each look-up item holds two texts: its display text is the whole entry, and this role holds the
// first word alone, which is what the completer matches typing against.
constexpr int kLookupValueRole = Qt::UserRole;

// Runs a step when the watched widget gets a mouse button up.
class TMouseUpFilter : public QObject {
public:
    // QObject::installEventFilter takes no ownership, so the parent must free the filter. The
    // caller passes the watched box itself, and both go together.
    TMouseUpFilter(QObject* parent, std::function<void()> step) : QObject(parent), step_(std::move(step)) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Zero delay puts the step after the widget's own handling of the release, so a selection
        // made by the step is not undone by it. With the filter as context, a pending step is
        // dropped if the filter is destroyed first.
        if (event->type() == QEvent::MouseButtonRelease) QTimer::singleShot(0, this, step_);
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> step_;
};

// The second blank-separated word of a look-up text.
QString SecondWord(const QString& text)
{
    // Runs of blanks count as one separator: "AB  CD5 x" gives "CD5", and a text of one word gives
    // an empty string.
    const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    return words.size() > 1 ? words.at(1) : QString();
}

} // namespace

// Call it once per window: a second call would connect every signal again, and each click would
// then run its step twice. It adds the month combo and the copy and top buttons to the caller's
// bar, fills the right panel and returns that panel hidden.
QWidget* TfrmQuickTrade::BuildOrderControls(QBoxLayout* bar)
{
    // The right panel must exist before its layout and before BuildEntry, which takes it as
    // parent.
    lay_.BuildRightPanel(this);
    auto* panel = new QVBoxLayout(lay_.plRPanel());
    panel->setContentsMargins(2, 2, 2, 2);
    panel->setSpacing(2);
    acct_.BuildMonthAndCopy(this);
    bar->addWidget(acct_.cbxMFtr());
    bar->addWidget(acct_.btnCopy());
    bar->addWidget(acct_.btnTopQT());

    ctl_.BuildEntry(lay_.plRPanel());
    auto* entry = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{ctl_.pQty(), ctl_.edtQty(), ctl_.ePrc(), ctl_.cbPrc(), ctl_.p089()})
        entry->addWidget(w);
    panel->addLayout(entry);
    for (TRadioGroup* g : {ctl_.rgOdrLimit(), ctl_.rgOpenCode(), ctl_.rgOType(), ctl_.rgLaw(), ctl_.rgTouchDel(),
                           ctl_.rgTouchMode(), ctl_.rgStopLossMove()})
        panel->addWidget(g);
    for (QWidget* w : std::initializer_list<QWidget*>{ctl_.cbxStopLoss(), ctl_.sedtStopLossTick(), ctl_.cbxTakeProfit(),
                                                      ctl_.sedtTakeProfitTick(), ctl_.cbOCO(), ctl_.cbOCO2(),
                                                      ctl_.sedtStopLossTick2(), ctl_.sedtTakeProfitTick2()})
        panel->addWidget(w);

    acct_.stkIdCompleter()->setCompletionRole(kLookupValueRole);
    acct_.stkIdCompleter()->setMaxVisibleItems(20);
    connect(acct_.stkIdCompleter(), qOverload<const QModelIndex&>(&QCompleter::activated), this,
            [this](const QModelIndex& index) {
                // The completer reports an index in its own filtered model, so the row is mapped
                // back to stkIdLookup. Unmapped, picking the third match would bind the third
                // entry of the whole list.
                const auto* proxy = qobject_cast<const QAbstractProxyModel*>(index.model());
                edtStkIdLookupIndexSelect(proxy ? proxy->mapToSource(index).row() : index.row());
            });

    // QComboBox::activated comes only from the person's choice. LoadMFtr clears and refills this
    // combo on a binding, and with currentIndexChanged that would start another binding.
    connect(acct_.cbxMFtr(), qOverload<int>(&QComboBox::activated), this, &TfrmQuickTrade::cbxMFtrChange);
    connect(acct_.btnCopy(), &QPushButton::clicked, this, [this] { btnCopyClick(); });
    connect(acct_.btnTopQT(), &QPushButton::clicked, this, &TfrmQuickTrade::btnTopQTClick);
    // The clicked signal, unlike toggled, stays silent when code sets the box, so applying
    // settings does not run the OCO step.
    connect(ctl_.cbOCO(), &QCheckBox::clicked, this, [this] { ctl_.cb_OCOClick(ctl_.cbOCO()); });
    connect(ctl_.cbOCO2(), &QCheckBox::clicked, this, [this] { ctl_.cb_OCOClick(ctl_.cbOCO2()); });
    connect(acct_.edtStkId(), &QLineEdit::returnPressed, this, &TfrmQuickTrade::edtStkIdEnter);
    acct_.edtStkId()->installEventFilter(new TMouseUpFilter(acct_.edtStkId(), [this] { edtStkIdMouseUp(); }));
    connect(acct_.cbxAccs(), qOverload<int>(&QComboBox::activated), this, &TfrmQuickTrade::cbxOdrLimitCloseUp);
    panel->addStretch();
    // The right panel opens by its button, which comes with the layout.
    lay_.plRPanel()->hide();
    return lay_.plRPanel();
}

// ---- Mode ------------------------------------------------------------------------------

void TfrmQuickTrade::WriteQTOdrMkt(TOdrMkt aMarket)
{
    core_.SetQTOdrMkt(aMarket);
    const bool stocks = aMarket == omStk;
    // QLineEdit deletes the completer it lets go of if it is that completer's parent, so
    // stkIdCompleter must belong to another object. Outside stock mode the box has no completer
    // until ShowBinding attaches it for a bound future or option.
    acct_.edtStkId()->setCompleter(stocks ? acct_.stkIdCompleter() : nullptr);
    SetcbxAccs(aMarket);
    AdjMulOrds();
    // Continuous stock trading takes order limits from its first day on.
    const QString today = FormatDateTime(QStringLiteral("yyyymmdd"), NowUtc8());
    // Text order equals date order only because both sides are eight digits, year first:
    // "20240930" sorts before "20241001". ContinuesTradeDate must keep that form.
    ctl_.rgOdrLimit()->setVisible(!stocks || today >= ContinuesTradeDate);
    ctl_.rgOpenCode()->setVisible(!stocks);
    ctl_.rgOType()->setVisible(stocks);
    acct_.PnlXPL00_Caption()->setText(DispStr(stocks ? QStringLiteral("庫存") : QStringLiteral("部位")));
    acct_.P_CallPrice()->setVisible(core_.CallPriceShown());
}

// Offers only the types whose DefBool is true. Each button carries its TOType pointer as a number,
// which GetOType turns back, so the types must outlive the buttons; reload the group if the list
// is rebuilt.
void TfrmQuickTrade::LoadOdrTypes()
{
    ctl_.rgOType()->Clear();
    const TOTypes& types = OTypes();
    for (qsizetype i = 0; i < types.count(); ++i)
        if (TOType* t = types.GetOType(i); t && t->DefBool())
            ctl_.rgOType()->Add(t->QIdCaption(), QVariant::fromValue(quintptr(t)));
    ctl_.rgOType()->SetItemIndex(0);
}

// Anything but a stock has no order type and gives null. The buy or sell side is not used in the
// choice.
TOType* TfrmQuickTrade::GetOType(TQuote* aQuote, TBS) const
{
    // The cast also turns a null quote into null, so callers may ask before a product is bound.
    if (!dynamic_cast<TStk*>(aQuote)) return nullptr;
    return reinterpret_cast<TOType*>(ctl_.rgOType()->Data(ctl_.rgOType()->ItemIndex()).value<quintptr>());
}

// ---- Product entry ---------------------------------------------------------------------

void TfrmQuickTrade::FillStkIdLookup()
{
    // Filled once: later calls leave existing rows alone, even if StkIdNames has grown since.
    // While FtrList is null nothing is added, so a later call can still fill it.
    if (acct_.stkIdLookup()->rowCount() > 0 || !FtrList) return;
    const KeyedList<QString>& names = FtrList->StkIdNames;
    // Walks from the last name to the first, so the rows stand in the reverse of StkIdNames; a row
    // number here is no index into that list.
    for (qsizetype i = names.count() - 1; i >= 0; --i) {
        const QString& text = names.key(i);
        // Weekly and other serial contracts stay out of the list.
        const QString second = SecondWord(text);
        // The test looks at the second word's length and last character: "ABCD1" is left out,
        // while "ABCD0" and "ABC" stay in.
        if (second.size() == 5 && second.back() >= u'1' && second.back() <= u'9') continue;
        auto* item = new QStandardItem(text);
        item->setData(text.split(u' ', Qt::SkipEmptyParts).value(0), kLookupValueRole);
        acct_.stkIdLookup()->appendRow(item);
    }
}

// Takes a row of stkIdLookup, not of the completer's popup. The second word of that row names the
// future to bind.
void TfrmQuickTrade::edtStkIdLookupIndexSelect(int index)
{
    if (index < 0 || index >= acct_.stkIdLookup()->rowCount()) return;
    TFtr* ftr = TQuickTradeCore::FindRelFtr(SecondWord(acct_.stkIdLookup()->item(index)->text()));
    // chkTouch comes last, so it is asked only when the choice really changes the product.
    if (!ftr || ftr == core_.Ftr() || !chkTouch()) return;
    core_.WriteFtrOpt(ftr);
}

void TfrmQuickTrade::edtStkIdEnter() { acct_.edtStkId()->selectAll(); }

void TfrmQuickTrade::edtStkIdMouseUp() { acct_.edtStkId()->selectAll(); }

// Copies what the core's binding left in Texts and Style into the widgets, so the core must have
// finished binding first. An absent QtyDefault keeps the quantity already typed.
void TfrmQuickTrade::ShowBinding()
{
    // Written even when unchanged: the boxes' cursors go to the end.
    ctl_.edtQty()->setText(core_.Texts().QtyDefault.value_or(ctl_.edtQty()->text()));
    ctl_.pQty()->setText(core_.Texts().QtyLabel);
    ctl_.ePrc()->setText(core_.Texts().PriceCleared ? QString() : ctl_.ePrc()->text());
    // Not through edtStkIdChange: the binding wrote it.
    acct_.edtStkId()->setText(core_.Texts().edtStkId);
    acct_.edtStkId()->setCursorPosition(int(core_.Texts().edtStkId.size()));
    lay_.ll14()->setText(core_.Texts().Ll14);
    // Only a stock has a product message; binding anything else empties it,
    // and the panel shows only in a stock window.
    if (!core_.Stk()) acct_.ShowStkInfo(nullptr);
    TdlgQuickTradeSettings* settings = dlgQuickTradeSettings();
    acct_.pnlStkInfo()->setVisible(core_.QTOdrMkt() == omStk && (!settings || settings->GetEnInfo()));
    lay_.btnFtrOpt()->setText(core_.Texts().ProductCaption);
    // With nothing bound, the colours, completer and month combo keep their last state.
    if (!core_.Quote()) return;
    const QColor back = ToQColor(core_.Style().Back[16]);
    for (QWidget* w : std::initializer_list<QWidget*>{ctl_.cbPrc(), ctl_.p089()}) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, back);
        if (w == ctl_.p089()) pal.setColor(QPalette::WindowText, ToQColor(core_.Style().Font[16]));
        w->setPalette(pal);
    }
    if (TFtrOpt* fo = core_.FtrOpt()) {
        acct_.edtStkId()->setCompleter(acct_.stkIdCompleter());
        // For a future with isFtr2 set, the month combo is left as it was.
        if (!(core_.Ftr() && core_.Ftr()->isFtr2)) LoadMFtr(fo);
    }
}

// ---- Months ----------------------------------------------------------------------------

void TfrmQuickTrade::LoadMFtr(TQuote* aQuote)
{
    QStringList months;
    QString bound;
    if (auto* ex = dynamic_cast<TExFtr*>(aQuote)) {
        if (ExFtrList) ExFtrList->GetYYMMById(ex->Id, months);
        bound = ex->YYYYMM;
    } else if (auto* ftr = dynamic_cast<TFtr*>(aQuote)) {
        if (FtrList) FtrList->GetYYMMById(ftr->Id, months);
        bound = ftr->YYYYMM;
    } else if (auto* opt = dynamic_cast<TOpt*>(aQuote)) {
        if (OptList) OptList->GetYYMMById(opt->Id, months);
        bound = opt->YYYYMM;
    }
    // Cleared for any quote, so a kind with no months, or null, leaves the combo empty.
    acct_.cbxMFtr()->clear();
    // Shows only the month, "202503" as "03"; cbxMFtrChange has to work out the year again.
    for (const QString& yymm : months) acct_.cbxMFtr()->addItem(yymm.right(2));
    // If the bound month is not listed, findText gives -1 and no entry is selected.
    acct_.cbxMFtr()->setCurrentIndex(acct_.cbxMFtr()->findText(bound.right(2)));
}

void TfrmQuickTrade::cbxMFtrChange(int index)
{
    const QString month = acct_.cbxMFtr()->itemText(index);
    TQuote* bound = core_.Quote();
    if (month.isEmpty() || !bound) return;
    // The year is taken at UTC+8, not from the computer's own time zone.
    const int year = DecodeDate(NowUtc8()).year;
    auto find = [&](int y) -> TQuote* {
        const QString yyyymm = QString::number(y) + month;
        if (auto* ex = dynamic_cast<TExFtr*>(bound)) return ExFtrList ? ExFtrList->FindExFtr(ex->Id, yyyymm) : nullptr;
        if (auto* ftr = dynamic_cast<TFtr*>(bound)) return FtrList ? FtrList->FindFtr(ftr->Id, yyyymm) : nullptr;
        // An option keeps its SPrice and CP, so only the month changes.
        if (auto* opt = dynamic_cast<TOpt*>(bound))
            return OptList ? OptList->FindOpt(opt->Id, yyyymm, opt->SPrice(), opt->CP) : nullptr;
        return nullptr;
    };
    // Not listed this year: next year's (December's "01").
    TQuote* found = find(year);
    // In December 2025, "01" first tries 202501; if that is no longer listed, 202601 is looked up.
    if (!found) found = find(year + 1);
    // WriteSetSection prefers a non-empty FtrOptID to the product's own id, so one left here would
    // save the earlier product in a window set.
    core_.SetFtrOptID(QString());
    core_.WriteQuote(found);
}

// ---- Copy ------------------------------------------------------------------------------

TfrmQuickTrade* TfrmQuickTrade::btnCopyClick()
{
    IQuickTradeServices* services = ShellServices().QuickTrade.Get();
    TfrmQuickTrade* copy =
        services ? qobject_cast<TfrmQuickTrade*>(services->NewQuickTrade(nullptr, core_.QTOdrMkt())) : nullptr;
    // Reached when there is no service, or when it returns no TfrmQuickTrade; the window is then
    // built here.
    if (!copy) {
        copy = new TfrmQuickTrade(core_.QTOdrMkt(), parentWidget());
        // Without a parent nobody else would free the copy, so it deletes itself on closing.
        if (!parentWidget()) copy->setAttribute(Qt::WA_DeleteOnClose);
    }
    // The mode goes first because it reloads the account combo for its market, from which the
    // account is then bound.
    copy->WriteQTOdrMkt(core_.QTOdrMkt());
    if (core_.QTOdrMkt() != omStk) {
        if (core_.FtrOpt()) copy->core_.WriteQuote(core_.FtrOpt());
        copy->SetXAcc(core_.XAcc());
    } else {
        if (core_.Stk()) copy->core_.WriteQuote(core_.Stk());
        copy->SetAcc(core_.Acc());
    }
    copy->AdjFormWidth();
    copy->AdjMulOrds();
    copy->ctl_.cbPrc()->setChecked(ctl_.cbPrc()->isChecked());
    copy->ctl_.ePrc()->setText(ctl_.ePrc()->text());
    copy->ctl_.edtQty()->setText(ctl_.edtQty()->text());
    copy->lay_.plRPanel()->setVisible(!lay_.plRPanel()->isHidden());
    // The strategy goes through the copy's own accept step, so that the copy
    // is laid out for it and a later choice in the copy is a change.
    TOrderSettings settings = ctl_.Settings();
    copy->SetStrategy(settings.Law);
    // The source's column widths after the copy's own layout for its strategy.
    for (int c = 0; c < kLadderCols; ++c) copy->gridX_->setColumnWidth(c, gridX_->columnWidth(c));
    // The multi-order choice stays the copy's own, as its product allows.
    settings.MulOrds = copy->ctl_.Settings().MulOrds;
    copy->ctl_.Apply(settings);
    if (services) services->AddQuickTradeForm(copy);
    else if (dlgSelFtrOpt()) dlgSelFtrOpt()->AddQuickTradeForm(&copy->core_, copy);
    copy->show();
    // Offset by 10 pixels each way, so the source window stays visible behind the copy.
    copy->move(pos() + QPoint(10, 10));
    copy->resize(size());
    copy->SetQTYFocus();
    if (services) services->ReFreshAllQT(false);
    return copy;
}

// ---- Top display -----------------------------------------------------------------------

void TfrmQuickTrade::btnTopQTClick()
{
    if (!dlgSelFtrOpt()) return;
    // The tag is shared by all ladder windows: 0 becomes 1, and any other value becomes 0.
    const int tag = dlgSelFtrOpt()->btnTopQTTag == 0 ? 1 : 0;
    dlgSelFtrOpt()->WriteTopQTTag(tag);
    ShowAllTopQTState();
    // Must come before the button is disabled below, since click() does nothing on a disabled
    // button and it would stay checked.
    if (tag == 1 && FrmMain() && FrmMain()->btnUpQT && FrmMain()->btnUpQT->isChecked()) FrmMain()->btnUpQT->click();
    if (FrmMain() && FrmMain()->btnUpQT) FrmMain()->btnUpQT->setEnabled(tag == 0);
}

void TfrmQuickTrade::ShowTopQTState()
{
    const bool top = dlgSelFtrOpt() && dlgSelFtrOpt()->btnTopQTTag == 1;
    // setChecked does not emit clicked, so showing the state does not run btnTopQTClick again. It
    // also brings the button back to the shared tag after a click.
    acct_.btnTopQT()->setChecked(top);
    acct_.btnTopQT()->setIcon(style()->standardIcon(top ? QStyle::SP_ArrowUp : QStyle::SP_ArrowRight));
    acct_.btnTopQT()->setToolTip(DispStr(top ? QStringLiteral("上層顯示") : QStringLiteral("一般顯示")));
}

void TfrmQuickTrade::ShowAllTopQTState()
{
    if (!dlgSelFtrOpt()) return;
    for (const TQuickTradeEntry& e : dlgSelFtrOpt()->QuickTradeForms())
        if (auto* f = qobject_cast<TfrmQuickTrade*>(e.Form)) f->ShowTopQTState();
}

// ---- Holdings --------------------------------------------------------------------------

void TfrmQuickTrade::GetHold()
{
    // Only the stock account is queried; with none bound, or no gateway link, nothing is sent.
    TAcc* acc = core_.Acc();
    IGatewayLink* link = GatewayLink();
    if (!acc || !link) return;
    QelLog(QStringLiteral("GetHold : ") + acc->AccNoName());
    link->QueryHoldings(acc);
}

void TfrmQuickTrade::AccountBound()
{
    // Refreshes the touch orders for the pair of account and product, so it does nothing until a
    // product is bound.
    if (core_.QTOdrMkt() == omStk) {
        if (TStk* stk = core_.Stk()) UpdateAccTouch(core_.Acc(), stk);
    } else if (TFtrOpt* fo = core_.FtrOpt()) {
        UpdateXAccTouch(core_.XAcc(), fo);
    }
    // Until the margin window exists its panel is asked for through the button.
    if (!dlgQuickTradeSettings() || dlgQuickTradeSettings()->XPLPos() == 0 || core_.QTOdrMkt() == omStk) return;
    IXPLPanelSource* panel = QuickTradeSlots().XPLPanel.Get();
    // The panel's account must be non-null as well as equal; otherwise two missing accounts would
    // count as a match.
    if (panel && panel->XPLAcc() && panel->XPLAcc() == core_.XAcc()) {
        // Not changed: the figures stay shown until the next margin reply.
        UpdateXPL(core_.XAcc(), false);
        UpdateExXPL(core_.XAcc(), false);
    } else if (panel || core_.QTOdrMkt() == omFtr) {
        // Runs when the panel shows another account, or when there is no panel yet in an omFtr
        // window. In other modes a missing panel leads to no query.
        btnXPLClick();
    }
}

// ---- Order settings --------------------------------------------------------------------

int TfrmQuickTrade::GetTouchIndex() const { return ctl_.GetTouchIndex(); }
