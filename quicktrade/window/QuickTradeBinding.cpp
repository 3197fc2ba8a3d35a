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
#include "gateway/link/FormComu.h"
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
#include "quicktrade/window/XPLPanelSource.h"
#include "shell/ShellServices.h"
#include "shell/mainwindow/FormMain.h"
#include "shell/settings/SiteSettings.h"

namespace {

constexpr int kLookupValueRole = Qt::UserRole;
constexpr int kMaxTicks = 99;

// Runs a step when the watched widget gets a mouse button up.
class TMouseUpFilter : public QObject {
public:
    TMouseUpFilter(QObject* parent, std::function<void()> step) : QObject(parent), step_(std::move(step)) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) QTimer::singleShot(0, this, step_);
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> step_;
};

QStringList DispItems(std::initializer_list<const char*> items)
{
    QStringList out;
    for (const char* item : items) out << DispStr(QString::fromUtf8(item));
    return out;
}

QSpinBox* TickEdit(QWidget* parent, const QString& prefix)
{
    auto* e = new QSpinBox(parent);
    e->setRange(1, kMaxTicks);
    e->setValue(1);
    e->setPrefix(prefix);
    return e;
}

// The second blank-separated word of a look-up text.
QString SecondWord(const QString& text)
{
    const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    return words.size() > 1 ? words.at(1) : QString();
}

} // namespace

QWidget* TfrmQuickTrade::BuildOrderControls(QBoxLayout* bar)
{
    plRPanel_ = new QWidget(this);
    auto* panel = new QVBoxLayout(plRPanel_);
    panel->setContentsMargins(2, 2, 2, 2);
    panel->setSpacing(2);
    cbxMFtr_ = new QComboBox(this);
    cbxMFtr_->setMaxVisibleItems(27);
    btnCopy_ = new QPushButton(DispStr(QStringLiteral("複製")), this);
    btnTopQT_ = new QPushButton(this);
    btnTopQT_->setCheckable(true);
    bar->addWidget(cbxMFtr_);
    bar->addWidget(btnCopy_);
    bar->addWidget(btnTopQT_);

    pQty_ = new QLabel(plRPanel_);
    edtQty_ = new QLineEdit(plRPanel_);
    edtQty_->setFixedWidth(60);
    ePrc_ = new QLineEdit(plRPanel_);
    ePrc_->setFixedWidth(60);
    cbPrc_ = new QCheckBox(DispStr(QStringLiteral("不清價格")), plRPanel_);
    cbPrc_->setAutoFillBackground(true);
    p089_ = new QLabel(plRPanel_);
    p089_->setAutoFillBackground(true);
    auto* entry = new QHBoxLayout;
    entry->addWidget(pQty_);
    entry->addWidget(edtQty_);
    entry->addWidget(ePrc_);
    entry->addWidget(cbPrc_);
    entry->addWidget(p089_);
    panel->addLayout(entry);

    rgOdrLimit_ = new TRadioGroup(DispStr(QStringLiteral("委託條件")), {"ROD", "FOK", "IOC"}, plRPanel_);
    rgOpenCode_ =
        new TRadioGroup(DispStr(QStringLiteral("委託種類")), DispItems({"自動", "新倉", "平倉", "當沖"}), plRPanel_);
    rgOType_ =
        new TRadioGroup(DispStr(QStringLiteral("交易別")), DispItems({"現股", "融資", "融券", "當沖"}), plRPanel_);
    rgLaw_ = new TRadioGroup(DispStr(QStringLiteral("策略")), DispItems({"一般", "觸價", "OCO"}), plRPanel_);
    rgTouchDel_ = new TRadioGroup(DispStr(QStringLiteral("無淨部位")),
                                  DispItems({"無動作", "委託全刪", "觸價全刪", "委觸全刪"}), plRPanel_);
    rgTouchMode_ = new TRadioGroup(DispStr(QStringLiteral("觸價價格旗標")),
                                   DispItems({"限價", "市價", "市範", "Better"}), plRPanel_);
    rgStopLossMove_ = new TRadioGroup(QString(), DispItems({"不移停", "移停"}), plRPanel_);
    for (TRadioGroup* g : {rgOdrLimit_, rgOpenCode_, rgOType_, rgLaw_, rgTouchDel_, rgTouchMode_, rgStopLossMove_}) {
        g->SetItemIndex(0);
        panel->addWidget(g);
    }
    cbxStopLoss_ = new QCheckBox(DispStr(QStringLiteral("停損")), plRPanel_);
    sedtStopLossTick_ = TickEdit(plRPanel_, DispStr(QStringLiteral("停損檔次 ")));
    cbxTakeProfit_ = new QCheckBox(DispStr(QStringLiteral("停利")), plRPanel_);
    sedtTakeProfitTick_ = TickEdit(plRPanel_, DispStr(QStringLiteral("停利檔次 ")));
    cbOCO_ = new QCheckBox(DispStr(QStringLiteral("OCO停損停利")), plRPanel_);
    cbOCO2_ = new QCheckBox(DispStr(QStringLiteral("2次OCO")), plRPanel_);
    sedtStopLossTick2_ = TickEdit(plRPanel_, QString());
    sedtTakeProfitTick2_ = TickEdit(plRPanel_, QString());
    for (QWidget* w :
         std::initializer_list<QWidget*>{cbxStopLoss_, sedtStopLossTick_, cbxTakeProfit_, sedtTakeProfitTick_, cbOCO_,
                                         cbOCO2_, sedtStopLossTick2_, sedtTakeProfitTick2_})
        panel->addWidget(w);

    stkIdLookup_ = new QStandardItemModel(this);
    stkIdCompleter_ = new QCompleter(stkIdLookup_, this);
    stkIdCompleter_->setCompletionRole(kLookupValueRole);
    stkIdCompleter_->setMaxVisibleItems(20);
    connect(stkIdCompleter_, qOverload<const QModelIndex&>(&QCompleter::activated), this,
            [this](const QModelIndex& index) {
                const auto* proxy = qobject_cast<const QAbstractProxyModel*>(index.model());
                edtStkIdLookupIndexSelect(proxy ? proxy->mapToSource(index).row() : index.row());
            });

    connect(cbxMFtr_, qOverload<int>(&QComboBox::activated), this, &TfrmQuickTrade::cbxMFtrChange);
    connect(btnCopy_, &QPushButton::clicked, this, [this] { btnCopyClick(); });
    connect(btnTopQT_, &QPushButton::clicked, this, &TfrmQuickTrade::btnTopQTClick);
    connect(cbOCO_, &QCheckBox::clicked, this, [this] { cb_OCOClick(cbOCO_); });
    connect(cbOCO2_, &QCheckBox::clicked, this, [this] { cb_OCOClick(cbOCO2_); });
    connect(edtQty_, &QLineEdit::textEdited, this, [this](const QString& text) { core_.edtQty = text; });
    connect(ePrc_, &QLineEdit::textEdited, this, [this](const QString& text) { core_.EPrc = text; });
    connect(edtStkId_, &QLineEdit::returnPressed, this, &TfrmQuickTrade::edtStkIdEnter);
    edtStkId_->installEventFilter(new TMouseUpFilter(edtStkId_, [this] { edtStkIdMouseUp(); }));
    connect(cbxAccs_, qOverload<int>(&QComboBox::activated), this, &TfrmQuickTrade::cbxOdrLimitCloseUp);
    panel->addStretch();
    // The right panel opens by its button, which comes with the layout.
    plRPanel_->hide();
    return plRPanel_;
}

// ---- Mode ------------------------------------------------------------------------------

void TfrmQuickTrade::WriteQTOdrMkt(TOdrMkt aMarket)
{
    core_.SetQTOdrMkt(aMarket);
    const bool stocks = aMarket == omStk;
    edtStkId_->setCompleter(stocks ? stkIdCompleter_ : nullptr);
    SetcbxAccs(aMarket);
    AdjMulOrds();
    // Continuous stock trading takes order limits from its first day on.
    const QString today = FormatDateTime(QStringLiteral("yyyymmdd"), NowUtc8());
    rgOdrLimit_->setVisible(!stocks || today >= ContinuesTradeDate);
    rgOpenCode_->setVisible(!stocks);
    rgOType_->setVisible(stocks);
    PnlXPL00_Caption_->setText(DispStr(stocks ? QStringLiteral("庫存") : QStringLiteral("部位")));
    P_CallPrice_->setVisible(core_.CallPriceShown());
}

void TfrmQuickTrade::LoadOdrTypes()
{
    rgOType_->Clear();
    const TOTypes& types = OTypes();
    for (qsizetype i = 0; i < types.count(); ++i)
        if (TOType* t = types.GetOType(i); t && t->DefBool())
            rgOType_->Add(t->QIdCaption(), QVariant::fromValue(quintptr(t)));
    rgOType_->SetItemIndex(0);
}

TOType* TfrmQuickTrade::GetOType(TQuote* aQuote, TBS) const
{
    if (!dynamic_cast<TStk*>(aQuote)) return nullptr;
    return reinterpret_cast<TOType*>(rgOType_->Data(rgOType_->ItemIndex()).value<quintptr>());
}

// ---- Product entry ---------------------------------------------------------------------

void TfrmQuickTrade::FillStkIdLookup()
{
    if (stkIdLookup_->rowCount() > 0 || !FtrList) return;
    const KeyedList<QString>& names = FtrList->StkIdNames;
    for (qsizetype i = names.count() - 1; i >= 0; --i) {
        const QString& text = names.key(i);
        // Weekly and other serial contracts stay out of the list.
        const QString second = SecondWord(text);
        if (second.size() == 5 && second.back() >= u'1' && second.back() <= u'9') continue;
        auto* item = new QStandardItem(text);
        item->setData(text.split(u' ', Qt::SkipEmptyParts).value(0), kLookupValueRole);
        stkIdLookup_->appendRow(item);
    }
}

void TfrmQuickTrade::edtStkIdLookupIndexSelect(int index)
{
    if (index < 0 || index >= stkIdLookup_->rowCount()) return;
    TFtr* ftr = TQuickTradeCore::FindRelFtr(SecondWord(stkIdLookup_->item(index)->text()));
    if (!ftr || ftr == core_.Ftr() || !chkTouch()) return;
    core_.WriteFtrOpt(ftr);
}

void TfrmQuickTrade::edtStkIdEnter() { edtStkId_->selectAll(); }

void TfrmQuickTrade::edtStkIdMouseUp() { edtStkId_->selectAll(); }

void TfrmQuickTrade::ShowBinding()
{
    edtQty_->setText(core_.edtQty);
    pQty_->setText(core_.QtyLabel);
    ePrc_->setText(core_.EPrc);
    // Not through edtStkIdChange: the binding wrote it.
    edtStkId_->setText(core_.edtStkId);
    edtStkId_->setCursorPosition(int(core_.edtStkId.size()));
    ll14_->setText(core_.Ll14);
    btnFtrOpt_->setText(core_.ProductCaption);
    if (!core_.Quote()) return;
    const QColor back = ToQColor(core_.Style.Back[16]);
    for (QWidget* w : std::initializer_list<QWidget*>{cbPrc_, p089_}) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, back);
        if (w == p089_) pal.setColor(QPalette::WindowText, ToQColor(core_.Style.Font[16]));
        w->setPalette(pal);
    }
    if (TFtrOpt* fo = core_.FtrOpt()) {
        edtStkId_->setCompleter(stkIdCompleter_);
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
    cbxMFtr_->clear();
    for (const QString& yymm : months) cbxMFtr_->addItem(yymm.right(2));
    cbxMFtr_->setCurrentIndex(cbxMFtr_->findText(bound.right(2)));
}

void TfrmQuickTrade::cbxMFtrChange(int index)
{
    const QString month = cbxMFtr_->itemText(index);
    TQuote* bound = core_.Quote();
    if (month.isEmpty() || !bound) return;
    const int year = DecodeDate(NowUtc8()).year;
    auto find = [&](int y) -> TQuote* {
        const QString yyyymm = QString::number(y) + month;
        if (auto* ex = dynamic_cast<TExFtr*>(bound)) return ExFtrList ? ExFtrList->FindExFtr(ex->Id, yyyymm) : nullptr;
        if (auto* ftr = dynamic_cast<TFtr*>(bound)) return FtrList ? FtrList->FindFtr(ftr->Id, yyyymm) : nullptr;
        if (auto* opt = dynamic_cast<TOpt*>(bound))
            return OptList ? OptList->FindOpt(opt->Id, yyyymm, opt->SPrice(), opt->CP) : nullptr;
        return nullptr;
    };
    // Not listed this year: next year's (December's "01").
    TQuote* found = find(year);
    if (!found) found = find(year + 1);
    core_.FtrOptID.clear();
    core_.WriteQuote(found);
}

// ---- Copy ------------------------------------------------------------------------------

TfrmQuickTrade* TfrmQuickTrade::btnCopyClick()
{
    if (dlgQuickTradeSettings()) dlgQuickTradeSettings()->QTOdrMkt = core_.QTOdrMkt();
    IQuickTradeServices* services = ShellServices().QuickTrade.Get();
    TfrmQuickTrade* copy = services ? qobject_cast<TfrmQuickTrade*>(services->NewQuickTrade(nullptr)) : nullptr;
    if (!copy) {
        copy = new TfrmQuickTrade(parentWidget());
        if (!parentWidget()) copy->setAttribute(Qt::WA_DeleteOnClose);
    }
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
    copy->cbPrc_->setChecked(cbPrc_->isChecked());
    copy->ePrc_->setText(ePrc_->text());
    copy->core_.EPrc = ePrc_->text();
    copy->edtQty_->setText(edtQty_->text());
    copy->core_.edtQty = edtQty_->text();
    copy->plRPanel_->setVisible(!plRPanel_->isHidden());
    for (int c = 0; c < kLadderCols; ++c) copy->gridX_->setColumnWidth(c, gridX_->columnWidth(c));
    const std::pair<TRadioGroup*, TRadioGroup*> groups[] = {
        {rgOdrLimit_, copy->rgOdrLimit_},   {rgOpenCode_, copy->rgOpenCode_}, {rgLaw_, copy->rgLaw_},
        {rgTouchMode_, copy->rgTouchMode_}, {rgTouchDel_, copy->rgTouchDel_}, {rgStopLossMove_, copy->rgStopLossMove_},
    };
    for (const auto& [from, to] : groups) to->SetItemIndex(from->ItemIndex());
    const std::pair<QCheckBox*, QCheckBox*> checks[] = {{cbOCO_, copy->cbOCO_},
                                                        {cbxStopLoss_, copy->cbxStopLoss_},
                                                        {cbxTakeProfit_, copy->cbxTakeProfit_},
                                                        {cbOCO2_, copy->cbOCO2_}};
    for (const auto& [from, to] : checks) to->setChecked(from->isChecked());
    const std::pair<QSpinBox*, QSpinBox*> ticks[] = {{sedtStopLossTick_, copy->sedtStopLossTick_},
                                                     {sedtTakeProfitTick_, copy->sedtTakeProfitTick_},
                                                     {sedtStopLossTick2_, copy->sedtStopLossTick2_},
                                                     {sedtTakeProfitTick2_, copy->sedtTakeProfitTick2_}};
    for (const auto& [from, to] : ticks) to->setValue(from->value());
    if (services) services->AddQuickTradeForm(copy);
    else if (dlgSelFtrOpt()) dlgSelFtrOpt()->AddQuickTradeForm(&copy->core_, copy);
    copy->show();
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
    const int tag = dlgSelFtrOpt()->btnTopQTTag == 0 ? 1 : 0;
    dlgSelFtrOpt()->WriteTopQTTag(tag);
    ShowAllTopQTState();
    if (tag == 1 && FrmMain() && FrmMain()->btnUpQT && FrmMain()->btnUpQT->isChecked()) FrmMain()->btnUpQT->click();
    if (FrmMain() && FrmMain()->btnUpQT) FrmMain()->btnUpQT->setEnabled(tag == 0);
}

void TfrmQuickTrade::ShowTopQTState()
{
    const bool top = dlgSelFtrOpt() && dlgSelFtrOpt()->btnTopQTTag == 1;
    btnTopQT_->setChecked(top);
    btnTopQT_->setIcon(style()->standardIcon(top ? QStyle::SP_ArrowUp : QStyle::SP_ArrowRight));
    btnTopQT_->setToolTip(DispStr(top ? QStringLiteral("上層顯示") : QStringLiteral("一般顯示")));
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
    TAcc* acc = core_.Acc();
    if (!acc || !frmComu()) return;
    QelLog(QStringLiteral("GetHold : ") + acc->AccNoName());
    if (frmComu()->FGetHoldAcc) {
        QelLog(QStringLiteral("庫存尚在查詢，請稍後重試..."));
        return;
    }
    if (IsDemo) {
        frmComu()->FGetHoldAcc = acc;
        frmComu()->ProcGet113(QByteArray());
    } else if (IsXML) {
        frmComu()->Get513(acc);
    } else {
        frmComu()->Get113(acc);
    }
}

void TfrmQuickTrade::AccountBound()
{
    if (core_.QTOdrMkt() == omStk) {
        if (TStk* stk = core_.Stk()) UpdateAccTouch(core_.Acc(), stk);
    } else if (TFtrOpt* fo = core_.FtrOpt()) {
        UpdateXAccTouch(core_.XAcc(), fo);
    }
    // Until the margin window exists its panel is asked for through the button.
    if (!dlgQuickTradeSettings() || dlgQuickTradeSettings()->XPLPos() == 0 || core_.QTOdrMkt() == omStk) return;
    IXPLPanelSource* panel = QuickTradeSlots().XPLPanel.Get();
    if (panel && panel->XPLAcc() && panel->XPLAcc() == core_.XAcc()) {
        // Not changed: the figures stay shown until the next margin reply.
        UpdateXPL(core_.XAcc(), false);
        UpdateExXPL(core_.XAcc(), false);
    } else if (panel || core_.QTOdrMkt() == omFtr) {
        btnXPLClick();
    }
}

// ---- Order settings --------------------------------------------------------------------

int TfrmQuickTrade::GetTouchIndex() const { return rgLaw_->ItemIndex(); }

void TfrmQuickTrade::SetTouchIndex(int index) { rgLaw_->SetItemIndex(index); }

int TfrmQuickTrade::GetTouchDel() const { return rgLaw_->ItemIndex() >= 0 ? rgTouchDel_->ItemIndex() : 0; }

TMktPriceType TfrmQuickTrade::GetTouchMode() const
{
    switch (rgTouchMode_->ItemIndex()) {
    case 1: return mtMktPrice;
    case 2: return mtScope;
    default: return mtLimit;
    }
}

bool TfrmQuickTrade::GetStopLoss() const
{
    return cbxStopLoss_->isChecked() && dlgQuickTradeSettings() && dlgQuickTradeSettings()->GetEnVRule()
           && rgLaw_->ItemIndex() == 1;
}

bool TfrmQuickTrade::GetTakeProfit() const
{
    return cbxTakeProfit_->isChecked() && dlgQuickTradeSettings() && dlgQuickTradeSettings()->GetEnVRule()
           && rgLaw_->ItemIndex() == 1;
}

int TfrmQuickTrade::GetStopLossTick() const { return sedtStopLossTick_->value(); }

int TfrmQuickTrade::GetTakeProfitTick() const { return sedtTakeProfitTick_->value(); }

int TfrmQuickTrade::GetStopLossTick2() const { return sedtStopLossTick2_->value(); }

int TfrmQuickTrade::GetTakeProfitTick2() const { return sedtTakeProfitTick2_->value(); }

int TfrmQuickTrade::GetStopLossMove() const { return rgStopLossMove_->ItemIndex(); }

void TfrmQuickTrade::cb_OCOClick(QCheckBox* sender)
{
    if (!sender || !sender->isChecked()) return;
    if (sender == cbOCO_) cbOCO2_->setChecked(false);
    if (sender == cbOCO2_) cbOCO_->setChecked(false);
}
