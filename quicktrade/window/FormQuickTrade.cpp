/*
 * Builds the ladder window around core_, which holds its state, and passes events between the two.
 * Controls call handlers here that change the core; the core answers through its signals and
 * THooks, which redraw what changed. SetAcc, SetXAcc and the account combo all switch accounts
 * through BindAccount, which drops this window's touches before the new account is set, and
 * chkTouch asks the person first where they start the change. Showing the window starts its
 * one-second timer; closing it disables its touches, stops the timers and leaves the registry.
 */
#include "quicktrade/window/FormQuickTrade.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include "common/widgets/MinimisePark.h"
#include "common/Clock.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "gateway/GatewayServices.h"
#include "model/core/Services.h"
#include "model/core/QELGlobals.h"
#include "model/market/FtrDefs.h"
#include "model/market/StkDefs.h"
#include "model/trading/AccDefs.h"
#include "quicktrade/orders/CancelAllRetries.h"
#include "quicktrade/orders/QuickTradeVols.h"
#include "quicktrade/parts/HoverFrames.h"
#include "quicktrade/products/DialogQTList.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/registry/DialogSelFtrOpt.h"
#include "shell/mainwindow/Prompts.h"
#include "shell/orders/OdrEntry.h"
#include "quicktrade/ladder/LadderCells.h"
#include "quicktrade/settings/QTColors.h"
#include "quicktrade/touch/TouchActions.h"
#include "quicktrade/touch/TouchPriceIndex.h"
#include "shell/settings/DialogConfig.h"

namespace {

constexpr int kColWidth = 45;
constexpr int kSG01ColWidth = 60;
constexpr int kSG01RowHeight = 18;
constexpr int kXPLLockMs = 10000;

QFont LadderFont()
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(12);
    f.setBold(true);
    return f;
}

// An account as a combo item's data.
QVariant AccData(const TAccObj* acc) { return QVariant::fromValue(quintptr(acc)); }

// The item data is the account's address stored as an integer, so the combo owns nothing and an
// item is usable only while its account lives. An index outside the list, such as -1 for no
// selection, gives null.
TAccObj* AccAt(const QComboBox* box, int index)
{
    if (index < 0 || index >= box->count()) return nullptr;
    return reinterpret_cast<TAccObj*>(box->itemData(index).value<quintptr>());
}

} // namespace

// ---- TfrmQuickTrade ------------------------------------------------------------

// The window's steps of binding that its own controls carry.
class TfrmQuickTrade::THooks : public IQuickTradeHooks {
public:
    // Binding draws the own orders of the new product and clears the error button.
    void LoadOwnOrders(TQuickTradeCore&) override
    {
        if (Form) Form->vols_->LoadOwnOrders();
    }
    void ShowOwnTouches(TQuickTradeCore&) override
    {
        if (Form) Form->ShowOwnTouches();
    }
    void SetErrOdr(TQuickTradeCore&) override
    {
        if (Form) Form->vols_->SetErrOdr(nullptr);
    }
    void MarkCurrentInQTList(TQuickTradeCore&) override
    {
        if (Form) Form->MarkCurrentInQTList();
    }
    void AddRecentProduct(TQuickTradeCore& core) override
    {
        if (dlgQTList()) dlgQTList()->AddToC(core.Quote());
    }
    // Null until the constructor sets it near its end. The core already has the hooks by then, so
    // whatever it calls earlier takes the null branch of each hook.
    TfrmQuickTrade* Form = nullptr;
    QString QtyText(const TQuickTradeCore&) const override { return Form ? Form->ctl_.edtQty()->text() : QString(); }
    void UpdateButtons(TQuickTradeCore&) override
    {
        if (Form) Form->UpdateButtons(0);
    }
    // Rebinding drops only this window's touches of the old product.
    void CancelAllTouch(TQuickTradeCore& core, TQuote* aOld) override
    {
        for (TBS side : {bsBuy, bsSell}) core.CancelAllTouch(side, true, aOld);
    }
    void CancelAllXTouch(TQuickTradeCore& core) override
    {
        for (TBS side : {bsBuy, bsSell}) core.CancelAllXTouch(side, true);
    }
    // Binding shows the margin window's figures when it holds this window's account.
    void UpdateXPL(TQuickTradeCore&) override
    {
        if (Form) Form->acct_.RefreshXPLFromPanel(false);
    }
    void UpdateDer(TQuickTradeCore&) override
    {
        if (Form) Form->UpdateDer();
    }
    QString UpdateXCanUse(TQuickTradeCore&) override
    {
        if (!Form) return QString();
        // The figures are refreshed first, because the text returned is read back from the label
        // they are shown in.
        Form->UpdateXCanUse();
        return Form->acct_.PnlXPL01_1_Text()->text();
    }
    void TriggerPass(TQuickTradeCore& core) override
    {
        // Without a window no touches are fired, but the core still has its line drawn.
        if (Form) Form->TriggerPass();
        else core.DrawSLine(true);
    }
    void StkInfo(TQuickTradeCore&, TStk* aStk) override
    {
        if (Form) Form->acct_.ShowStkInfo(aStk);
    }
    // The ladder colours the row at the cost the position panel shows.
    bool CostPrice(const TQuickTradeCore&, Currency& cost, bool& positive) const override
    {
        return Form && Form->acct_.CostPrice(cost, positive);
    }
};

void TfrmQuickTrade::SettingsChanged()
{
    core_.Update5BestPrices();
    ShowbtnErr();
    core_.ResetPL();
}

// The registry is given the address of core_, and the destructor and FormClose take the window out
// again by that same address.
void TfrmQuickTrade::JoinRegistry(TdlgSelFtrOpt& registry) { registry.AddQuickTradeForm(&core_, this); }

TfrmQuickTrade::TfrmQuickTrade(TOdrMkt market, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint),
      acct_(*this),
      lay_(*this),
      core_(market),
      hooks_(std::make_unique<THooks>()),
      delegate_(core_),
      gridX_(new TLadderView(this)),
      sg01_(new QTableView(this))
{
    new TMinimisePark(*this, ParkMinimisedWindows);
    lay_.BuildClientWidgets(this);
    acct_.BuildBar(this);
    btnQTDemo_ = new QPushButton(this);
    secTimer_ = new QTimer(this);
    setWindowTitle(DispStr(QStringLiteral("閃電下單")));
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    // Given to the core before anything is bound, while Form is still null: the binding done
    // during construction must not reach controls that do not exist yet.
    core_.SetHooks(hooks_.get());
    sg01_->setModel(&core_.SG01());
    sg01_->horizontalHeader()->hide();
    sg01_->verticalHeader()->hide();
    sg01_->setColumnHidden(kSG01SideCol, true);
    sg01_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sg01_->setSelectionMode(QAbstractItemView::NoSelection);
    sg01_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sg01_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (int c = 0; c < kSG01SideCol; ++c) sg01_->setColumnWidth(c, kSG01ColWidth);
    // Room for two rows and 2 more pixels: 2 * 18 + 2 = 38.
    sg01_->setFixedHeight(2 * kSG01RowHeight + 2);

    gridX_->setModel(&core_.gridX());
    gridX_->setItemDelegate(&delegate_);
    gridX_->setFont(LadderFont());
    for (int c = 0; c < kLadderCols; ++c) gridX_->setColumnWidth(c, kColWidth);

    // The binding controls, plainly in a row above the ladder.
    acct_.edtStkId()->setMaxLength(6);
    acct_.edtStkId()->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), acct_.edtStkId()));
    acct_.edtStkId()->setFixedWidth(60);
    acct_.btnXPL()->setText(DispStr(QStringLiteral("查")));
    btnQTDemo_->setText(QStringLiteral("Demo"));
    btnQTDemo_->hide();
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(2, 2, 2, 2);
    bar->addWidget(acct_.cbxAccs(), 1);
    bar->addWidget(acct_.edtStkId());
    bar->addWidget(lay_.btnFtrOpt(), 1);
    bar->addWidget(acct_.btnXPL());
    bar->addWidget(btnQTDemo_);
    InitSetupButton(bar);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(sg01_);
    auto* body = new QHBoxLayout;
    body->addWidget(gridX_, 1);
    body->addWidget(BuildOrderControls(bar));
    layout->addLayout(body, 1);
    layout->addWidget(lay_.plClient());
    layout->addWidget(lay_.ll14());
    acct_.BuildPanels(layout);

    connect(&core_, &TQuickTradeCore::Repaint, this, [this](bool onlyPrices) {
        // A new last price recolours the price column alone; the other cells tell their own changes.
        if (onlyPrices) RepaintPriceColors();
        else gridX_->viewport()->update();
    });
    connect(&core_, &TQuickTradeCore::TopRowChanged, this, &TfrmQuickTrade::ScrollTo);
    connect(&core_, &TQuickTradeCore::SLineChanged, this, [this](int row) {
        // lineRow_ still holds the row the line is leaving, so that row is repainted before the
        // new one is stored; otherwise the old line would stay on screen.
        RepaintRow(lineRow_);
        lineRow_ = row;
        RepaintRow(row);
    });
    connect(&core_, &TQuickTradeCore::CentringChanged, this, &TfrmQuickTrade::ApplyCentring);
    // Row heights and hidden rows are kept by the view, not the model, so they are set again
    // whenever rows come or go.
    connect(&core_.gridX(), &QAbstractItemModel::rowsInserted, this, &TfrmQuickTrade::ApplyStyle);
    connect(&core_.gridX(), &QAbstractItemModel::rowsRemoved, this, &TfrmQuickTrade::ApplyStyle);
    connect(gridX_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!scrolling_) core_.gridXTopLeftChanged(gridX_->FirstVisibleRow());
    });
    connect(gridX_, &TLadderView::Resized, this, [this] {
        core_.SetGridHeight(gridX_->viewport()->height());
        core_.gridXResize(gridX_->FirstVisibleRow());
    });
    connect(lay_.plClient(), &QPushButton::clicked, this, [this] {
        core_.plb04Click();
        lay_.plClient()->setText(core_.Texts().plClientCaption);
    });
    lay_.plClient()->setText(core_.Texts().plClientCaption);
    // A second slot on the same signal; it ignores the argument, so the product caption is also
    // refreshed on price-only repaints.
    connect(&core_, &TQuickTradeCore::Repaint, this, [this] { lay_.btnFtrOpt()->setText(core_.Texts().ProductCaption); });
    connect(&core_, &TQuickTradeCore::Bound, this, &TfrmQuickTrade::ShowBinding);
    // Qt emits activated for a choice by the person and not for setCurrentIndex, so ShowAccount
    // and SetcbxAccs can move the combo without starting an account change.
    connect(acct_.cbxAccs(), qOverload<int>(&QComboBox::activated), this, &TfrmQuickTrade::cbxAccsChange);
    // textEdited likewise follows typing and not setText, so writing the product's id into the box
    // does not start a look-up.
    connect(acct_.edtStkId(), &QLineEdit::textEdited, this, &TfrmQuickTrade::edtStkIdChange);
    connect(acct_.btnXPL(), &QPushButton::clicked, this, &TfrmQuickTrade::btnXPLClick);
    secTimer_->setInterval(1000);
    connect(secTimer_, &QTimer::timeout, this, &TfrmQuickTrade::SecTimerTimer);
    acct_.tmrXPL()->setInterval(kXPLLockMs);
    // The timer repeats by nature; stopping it here makes each press of the button lock it for one
    // interval.
    connect(acct_.tmrXPL(), &QTimer::timeout, this, [this] {
        acct_.tmrXPL()->stop();
        acct_.btnXPL()->setEnabled(true);
    });
    // The signals connected above report later changes, so the caption, row styles and centring
    // are set once by hand.
    lay_.btnFtrOpt()->setText(core_.Texts().ProductCaption);
    ApplyStyle();
    ApplyCentring(core_.Centring());
    // Creation in the window's order: the market the maker chose, its accounts.
    WriteQTOdrMkt(market);
    LoadOdrTypes();
    FillStkIdLookup();
    ShowTopQTState();
    // From here on the core's hooks reach the window. vols_ is made right after, and the controls
    // that follow are created with the hooks already live.
    hooks_->Form = this;
    vols_ = std::make_unique<TQuickTradeVols>(core_, this, lay_.plClient());
    connect(this, &TfrmQuickTrade::Closed, vols_.get(), &TQuickTradeVols::Stop);
    // GetEnOdr hides both own-order columns; when there is no settings dialog they stay visible.
    const bool ownColsHidden = dlgQuickTradeSettings() && dlgQuickTradeSettings()->GetEnOdr();
    gridX_->setColumnHidden(lcBuyOdr, ownColsHidden);
    gridX_->setColumnHidden(lcSellOdr, ownColsHidden);
    InitCancelButtons(layout);
    InitOrderButtons(layout);
    InitQtyControls(layout);
    InitProductButtons();
    InitMouse();
    // The rows around the ladder, last: it takes the controls made above.
    lay_.BuildLayout();
}

// Works through what must not be left to the QWidget base, which deletes child widgets only after
// this class's members, core_ and delegate_ among them, are gone.
TfrmQuickTrade::~TfrmQuickTrade()
{
    delete keyRelay_;
    delete mouseRelay_;
    // Repeats the removal in FormClose for a window that is destroyed without having been closed,
    // so the registry is not left with a pointer to a dead core.
    if (dlgSelFtrOpt()) dlgSelFtrOpt()->RemoveQuickTradeForm(&core_);
    // The views go before the model and delegate they show.
    delete gridX_;
    delete sg01_;
}

void TfrmQuickTrade::ShowDemoButton() { btnQTDemo_->show(); }

bool TfrmQuickTrade::SecTimerActive() const { return secTimer_->isActive(); }

void TfrmQuickTrade::UpdateAccVols(const QString& aident)
{
    // vols_ is made late in the constructor, after the market and accounts are set; news arriving
    // before that is dropped here and in the three methods below.
    if (vols_) vols_->UpdateAccVols(aident);
}

void TfrmQuickTrade::UpdateXAccVols(const QString& aident)
{
    if (vols_) vols_->UpdateXAccVols(aident);
}

void TfrmQuickTrade::OdrChange(TOdr* aOdr)
{
    if (vols_) vols_->OdrChange(aOdr);
}

void TfrmQuickTrade::XOdrChange(TXOdr* aXOdr)
{
    if (vols_) vols_->XOdrChange(aXOdr);
}

// Has no null check, as SetOwnOrderPeriod has none: both may be called only once the constructor
// has made vols_.
void TfrmQuickTrade::ShowbtnErr() { vols_->ShowbtnErr(); }

void TfrmQuickTrade::SetOwnOrderPeriod(int ms) { vols_->SetPeriod(ms); }

void TfrmQuickTrade::ApplyStyle()
{
    const int rows = core_.gridX().RowCount();
    for (int r = 0; r < rows; ++r) {
        // The core marks a row as not shown by a height of 0. The hidden flag is written for each
        // row, so a row that gets a height again comes back, and a height of 0 is never passed to
        // the view.
        const int h = core_.RowHeight(r);
        gridX_->setRowHidden(r, h == 0);
        if (h > 0) gridX_->setRowHeight(r, h);
    }
    for (int r = 0; r < core_.SG01().RowCount(); ++r) sg01_->setRowHeight(r, kSG01RowHeight);
    lay_.ll14()->setText(core_.Texts().Ll14);
    gridX_->viewport()->update();
}

void TfrmQuickTrade::ScrollTo(int row)
{
    // While this is set, scroll bar changes are not reported to the core as a scroll by the
    // person; without it the core's own scrolling would come back to it as input.
    scrolling_ = true;
    gridX_->ScrollToRow(row);
    scrolling_ = false;
    lay_.ll14()->setText(core_.Texts().Ll14);
}

void TfrmQuickTrade::RepaintPriceColors()
{
    // Only the cells whose colours differ from their last paint: a new last
    // price recolours a few rungs (the old and new price, those between, the
    // Better rungs), and the rest of the column would be painted as it is.
    const int x = gridX_->columnViewportPosition(lcPrice);
    const int w = gridX_->columnWidth(lcPrice);
    const int height = gridX_->viewport()->height();
    const int rows = core_.gridX().RowCount();
    // rowAt gives -1 when no row lies at the top edge, and the walk then starts from row 0. It
    // ends at the first row below the viewport, so rungs out of sight cost nothing.
    for (int row = std::max(0, gridX_->rowAt(0)); row >= 0 && row < rows; ++row) {
        const int y = gridX_->rowViewportPosition(row);
        if (y >= height) break;
        const int h = gridX_->rowHeight(row);
        if (h <= 0 || gridX_->isRowHidden(row)) continue;
        TCellColors painted;
        // Only a rung with a remembered paint in the same colours is skipped. Rows above the first
        // rung, footer rows and rungs not painted so far are always redrawn.
        if (row >= kFirstRungRow && row < core_.FooterRow() && delegate_.PaintedPriceColors(row, painted)
            && painted == gridX1GetCellColor(core_, lcPrice, row))
            continue;
        gridX_->viewport()->update(QRect(x, y, w, h));
    }
}

void TfrmQuickTrade::ApplyCentring(bool on)
{
    gridX_->setVerticalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

void TfrmQuickTrade::RepaintRow(int row)
{
    // Row 0 stands for no line, which is also what lineRow_ starts with. The upper bound catches a
    // remembered row that has gone since the ladder became shorter.
    if (row <= 0 || row >= core_.gridX().RowCount()) return;
    // The rectangles of the first and last columns joined together cover the whole row.
    const QRect r = gridX_->visualRect(core_.gridX().index(row, 0))
                        .united(gridX_->visualRect(core_.gridX().index(row, kLadderCols - 1)));
    gridX_->viewport()->update(r);
}

// ---- Account and product ---------------------------------------------------------

void TfrmQuickTrade::SetcbxAccs(TOdrMkt aMarket)
{
    filling_ = true;
    acct_.cbxAccs()->clear();
    if (TOdrEntry* entry = OdrEntry()) {
        TAccItems items;
        // Every market except omStk is filled with the derivatives accounts.
        if (aMarket != omStk) entry->LoadXAccs(items);
        else entry->LoadAccs(items);
        for (const TAccItem& item : items) acct_.cbxAccs()->addItem(item.Text, AccData(item.Acc));
    }
    filling_ = false;
    if (acct_.cbxAccs()->count() > 0) acct_.cbxAccs()->setCurrentIndex(0);
    // Sets the account straight in the core, without the cancelling BindAccount does; an empty
    // list leaves the window with no account.
    core_.SetAccObj(acct_.cbxAccs()->count() > 0 ? AccAt(acct_.cbxAccs(), 0) : nullptr);
}

void TfrmQuickTrade::ShowAccount()
{
    // findData gives -1 for an account that is not listed, or for none, and the combo then shows
    // no selection.
    const int i = acct_.cbxAccs()->findData(AccData(core_.AccObj()));
    acct_.cbxAccs()->setCurrentIndex(i);
}

void TfrmQuickTrade::BindAccount(int index)
{
    TAccObj* acc = AccAt(acct_.cbxAccs(), index);
    // Choosing the account already bound stops here, so its touches are not cancelled for nothing.
    if (!acc || acc == core_.AccObj()) return;
    // Only this window's touches: another window's stop-losses on the same
    // account and product stay armed.
    for (TBS side : {bsBuy, bsSell}) {
        // These calls are given no account, so they have to run while the core still holds the old
        // one; after SetAccObj they would no longer be about the account being left.
        if (core_.QTOdrMkt() == omStk) core_.CancelAllTouch(side, true);
        else core_.CancelAllXTouch(side, true);
    }
    core_.SetAccObj(acc);
    ShowAccount();
    core_.QTLog(QStringLiteral("account bound"));
    AccountBound();
}

void TfrmQuickTrade::SetAcc(TAcc* aAcc)
{
    if (!aAcc || static_cast<TAccObj*>(aAcc) == core_.AccObj()) return;
    const int i = acct_.cbxAccs()->findData(AccData(aAcc));
    if (i >= 0) BindAccount(i);
}

void TfrmQuickTrade::SetXAcc(TXAcc* aXAcc)
{
    if (!aXAcc) return;
    const int i = acct_.cbxAccs()->findData(AccData(aXAcc));
    // An account missing from the list blanks the combo but leaves the core's account and its
    // touches alone.
    if (i < 0) {
        acct_.cbxAccs()->setCurrentIndex(-1);
        return;
    }
    BindAccount(i);
    // The buttons of the current tab may stand for the account's open positions, so they are
    // loaded again for the new account.
    ts001Change(CurrentTab());
}

void TfrmQuickTrade::cbxAccsChange(int index)
{
    if (filling_) return;
    QelLog(QStringLiteral("TfrmQuickTrade.cbxAccsChange"));
    // Read before ShowAccount moves the combo back to the old account. The list itself is not
    // refilled in between, so index still points to the same item for BindAccount.
    TAccObj* chosen = AccAt(acct_.cbxAccs(), index);
    // The old account stays shown until the guard agrees.
    ShowAccount();
    if (!chosen || chosen == core_.AccObj()) return;
    if (!chkTouch()) return;
    BindAccount(index);
    if (!core_.Quote() || !core_.AccObj()) return;
    core_.SetResizeOpen(true);
    // Holdings are asked for here only when a stock is bound and the account has not been queried
    // yet.
    if (TAcc* acc = core_.Acc(); acc && core_.Stk() && !acc->HoldQueried) GetHold();
}

bool TfrmQuickTrade::chkTouch()
{
    // With no touches set there is nothing to lose, so the answer is true without a question.
    if (!core_.ChkSTouch() && !core_.ChkXTouch()) return true;
    return Prompts().Confirm(
        DispStr(QStringLiteral("確認")),
        DispStr(QStringLiteral("重要提醒：\r  您已經有設定觸價等資料，\r  "
                               "如確定切換將清除之前所下的觸價等內容，\r  是否確定切換或關閉視窗?")));
}

void TfrmQuickTrade::edtStkIdChange(const QString& text)
{
    // Runs on each keystroke, so short texts are ignored: typing 1234 does nothing up to 123 and
    // looks up at the fourth digit, and a fifth digit looks up again.
    if (text.size() <= 3) return;
    if (core_.QTOdrMkt() == omStk) {
        if (TStk* bound = core_.Stk(); bound && bound->ID() == text) return;
        TMarket* market = GlobalMarket();
        TStk* stk = market ? market->FindStk(text, -1) : nullptr;
        // An id that is not found, a stock marked IsEstk, the stock already bound or a refusal by
        // the person all leave the product as it was. The question comes last, so it is asked only
        // for a change that can happen.
        if (!stk || stk->IsEstk || stk == core_.Stk() || !chkTouch()) return;
        core_.WriteStk(stk);
    } else if (core_.QTOdrMkt() == omFtr) {
        if (!FtrList) return;
        const QString id = text.trimmed();
        // Several futures can share one StkId; the first in list order is taken. Focus moves to
        // the quantity even when that future is already bound.
        for (int i = 0; i < FtrList->Count(); ++i) {
            TFtr* f = FtrList->GetFtr(i);
            if (f && f->StkId() == id) {
                if (f != core_.Ftr()) core_.WriteFtrOpt(f);
                SetQTYFocus();
                return;
            }
        }
    }
}

void TfrmQuickTrade::btnXPLClick()
{
    core_.QTLog(QStringLiteral("btnXPLClick!"));
    // Locked before the account is looked at, so a press without an account also waits for tmrXPL
    // to release the button.
    acct_.btnXPL()->setEnabled(false);
    acct_.tmrXPL()->start();
    TXAcc* xacc = core_.XAcc();
    if (!xacc) return;
    if (core_.QTOdrMkt() == omFtr) {
        if (IGatewayLink* link = GatewayLink()) link->GetXPL(xacc, NowUtc8());
    } else if (IsDemoServer) {
        const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/local/862.txt");
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            Prompts().ShowMessage(DispStr(QStringLiteral("使用Demo模式 但是")) + path
                                  + DispStr(QStringLiteral(" 檔案不存在")));
            return;
        }
        // Demo mode sends no query: the whole content of the local file goes to Proc862 instead.
        if (IGatewayLink* link = GatewayLink()) link->Proc862(f.readAll(), nullptr);
    } else {
        GetExFtrHold(xacc, true);
    }
}

// ---- Showing and closing -----------------------------------------------------------

void TfrmQuickTrade::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    WatchFooterLabels();
    // A spontaneous show comes from the window system, for example on restoring a minimised
    // window, and must not run the opening steps again.
    if (!event->spontaneous()) FormShow();
}

void TfrmQuickTrade::FormShow()
{
    QelLog(QStringLiteral("TfrmQuickTrade.FormShow Begin"));
    acct_.SetQTLstMkt(core_.QTOdrMkt());
    ts001Change(CurrentTab());
    QelLog(QStringLiteral("TfrmQuickTrade.FormShow A"));
    // An account bound before the window was shown is kept; otherwise the first one in the list is
    // taken.
    if (!core_.AccObj()) SetcbxAccs(core_.QTOdrMkt());
    QelLog(QStringLiteral("TfrmQuickTrade.FormShow B"));
    btnUpPanelClick(false);
    QelLog(QStringLiteral("TfrmQuickTrade.FormShow C"));
    secTimer_->start();
    QelLog(QStringLiteral("TfrmQuickTrade.FormShow D"));
    // A futures window asks for its margin figures as it opens, which also starts the lock on the
    // button.
    if (core_.QTOdrMkt() == omFtr) btnXPLClick();
    core_.QTLog(QStringLiteral("TfrmQuickTrade.FormShow End"));
}

void TfrmQuickTrade::closeEvent(QCloseEvent* event)
{
    // Touches would have nobody left to fire them: the person decides first,
    // unless the program closes the window.
    if (!closingByProgram_ && !chkTouch()) {
        event->ignore();
        return;
    }
    FormClose();
    QWidget::closeEvent(event);
}

void TfrmQuickTrade::FormClose()
{
    QelLog(QStringLiteral("TfrmQuickTrade.FormClose ") + windowTitle() + u';' + core_.Texts().ProductCaption);
    // Done while the window is still registered and before Closed is emitted, and reported only if
    // at least one touch was disabled.
    if (const int n = core_.DisableOwnTouches(); n > 0)
        AddErr(core_.GUID() + QStringLiteral(" 視窗關閉，已停用觸價單 ") + QString::number(n) + QStringLiteral(" 筆"));
    secTimer_->stop();
    acct_.tmrXPL()->stop();
    if (dlgSelFtrOpt()) dlgSelFtrOpt()->RemoveQuickTradeForm(&core_);
    // Comes last, so listeners find the timers stopped and the window out of the registry; vols_
    // stops on this signal too.
    emit Closed(this);
}

void TfrmQuickTrade::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // ActivationChange comes both on gaining and on losing activation; the ladder is repainted
    // only when the window becomes the active one.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) gridX_->viewport()->update();
}
