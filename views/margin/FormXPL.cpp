/*
 * Shows the margin statement of one account and keeps it up to date. Queries go out through the
 * GetXPL callback and replies wait in XPLLists until Timer1Timer takes one, switches the window to
 * its account and passes the lines to ReloadGridXPL. That keeps them in FList, offers their
 * currencies and lets cbxCurrencyChange fill the standard grid, from whose cells FillSummaryGrid
 * builds the compact one. Table fixes the rows of both grids, so the constructor chooses it before
 * it fills the models. A change of currency is answered from FList, without a new query.
 */
#include "views/margin/FormXPL.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include "common/widgets/MinimisePark.h"
#include "common/AnsiCodec.h"
#include "common/Clock.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "common/WenloIni.h"
#include "gateway/GatewayServices.h"
#include "model/core/ProgramState.h"
#include "model/core/QELGlobals.h"
#include "model/market/QELDefs.h"
#include "model/trading/AccDefs.h"
#include "model/trading/AccountGate.h"
#include "shell/ShellServices.h"
#include "shell/certs/FormEKey.h"
#include "shell/login/DialogLogin.h"
#include "shell/mainwindow/DialogErr.h"
#include "shell/mainwindow/FormMain.h"
#include "shell/mainwindow/Prompts.h"
#include "shell/orders/OdrEntry.h"
#include "shell/settings/SiteSettings.h"
#include "views/ViewsServices.h"
#include "views/ViewParts.h"
#include "shell/settings/DialogConfig.h"

namespace {

const QString kSection = QStringLiteral("frmXPL");
const QString kPlace = QStringLiteral("FormXPL");
const QString kPLSection = QStringLiteral("FtrOptsPL");
const QChar kXPLSep(0xF8F8);
constexpr int kTimerMs = 100;
constexpr int kAutoXPLMs = 20000;
constexpr int kMinFontSize = 8;
constexpr int kValuePadding = 10;
// Delay233 counts from 0 to 3599 seconds; Timer1Timer takes 3 in place of a value outside that.
constexpr int kMaxDelay233 = 3600;
// FillSummaryGrid indexes the result of SummarySources up to row 8, so that table needs at least
// this many entries.
constexpr int kSummaryRows = 9;

// The view does not take over the model, which is a member of the window. Word wrap makes row
// heights depend on column widths, which SizeGrid allows for.
QTableView* Grid(TXPLGridModel* model, QWidget* parent)
{
    auto* g = new QTableView(parent);
    g->setModel(model);
    g->horizontalHeader()->hide();
    g->verticalHeader()->hide();
    g->horizontalHeader()->setStretchLastSection(true);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionMode(QAbstractItemView::NoSelection);
    g->setWordWrap(true);
    return g;
}

} // namespace

TfrmXPL::TfrmXPL(QWidget* owner, TWenloIni* iniClient, const QString& plFile)
    : T_FrmBase(owner, Qt::Window | Qt::WindowStaysOnTopHint), iniClient_(iniClient)
{
    new TMinimisePark(*this, ParkMinimisedWindows);
    setObjectName(QStringLiteral("frmXPL"));
    setWindowTitle(QStringLiteral("保證金查詢"));
    resize(520, 620);
    // These defaults look up their service at each call, not now, so a gateway link made after
    // this window is still found, and without one the call does nothing.
    GetXPL = [](TXAcc* acc, TDateTime date) {
        if (IGatewayLink* link = GatewayLink()) link->GetXPL(acc, date);
    };
    Get233 = [](TXAcc* acc) {
        if (IGatewayLink* link = GatewayLink()) link->Get233(acc);
    };
    CertRequired = [] { return OdrEntry() && OdrEntry()->CertRequired(); };
    SignCA = [](TXAcc* acc, const QString& text) {
        if (frmEKey()) frmEKey()->NewCAOdr(text, acc);
    };
    CompanyID = [] { return dlgLogin() ? dlgLogin()->CompanyID : QString(); };
    ClockText = [] {
        // The bar's clock is written only while it is shown.
        const QString shown = FrmMain() && FrmMain()->lb_Time ? FrmMain()->lb_Time->text() : QString();
        return shown.isEmpty() ? FormatDateTime(QStringLiteral("hh:nn:ss"), NowUtc8()) : shown;
    };

    auto* bar = new QHBoxLayout;
    btn218 = ToolButton(QStringLiteral("查詢"), QString(), this);
    bar->addWidget(btn218);
    bar->addWidget(new QLabel(QStringLiteral("幣別"), this));
    cbxCurrency = new QComboBox(this);
    cbxCurrency->setMinimumContentsLength(5);
    bar->addWidget(cbxCurrency);
    CBxLock = new QCheckBox(QStringLiteral("鎖住幣別"), this);
    CBxLock->setChecked(true);
    bar->addWidget(CBxLock);
    lbCurrency = new QLabel(this);
    bar->addWidget(lbCurrency);
    bar->addStretch(1);
    btnNewForm = ToolButton(QStringLiteral("視窗"), QStringLiteral("切換獨立視窗顯示"), this);
    btn233 = ToolButton(QStringLiteral("一鍵最佳化"), QString(), this);
    btmZoomOut = ToolButton(QStringLiteral("放大"), QString(), this);
    btnZoomIn = ToolButton(QStringLiteral("縮小"), QString(), this);
    for (QToolButton* b : {btnNewForm, btn233, btmZoomOut, btnZoomIn}) bar->addWidget(b);

    auto* bar2 = new QHBoxLayout;
    lbXPLName = new QLabel(this);
    bar2->addWidget(lbXPLName, 1);
    LReQuery = new QLabel(this);
    bar2->addWidget(LReQuery);
    cbReQuery = new QComboBox(this);
    cbReQuery->addItems({QStringLiteral("手動"), QStringLiteral("20秒"), QStringLiteral("40秒"), QStringLiteral("60秒")});
    bar2->addWidget(cbReQuery);
    cbxDisp = new QComboBox(this);
    cbxDisp->addItems({QStringLiteral("標準"), QStringLiteral("模式 1")});
    bar2->addWidget(cbxDisp);

    NB = new QStackedWidget(this);
    GridXPL = Grid(&gridModel, NB);
    SG01 = Grid(&sumModel, NB);
    NB->addWidget(GridXPL);
    NB->addWidget(SG01);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("資料更新時間"), this));
    lbUpdateTime = new QLabel(this);
    bottom->addWidget(lbUpdateTime);
    auto* note = new QLabel(QStringLiteral("請注意：資料僅供參考，相關帳務請以本公司寄發之買賣報告書為準。"), this);
    note->setWordWrap(true);
    bottom->addWidget(note, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addLayout(bar2);
    layout->addWidget(NB, 1);
    layout->addLayout(bottom);

    // The layout of this run's statements.
    Table = ActivePLTable(XPLfun, IsRolkEdition(), EnDMA);
    // Both lists come from one pass over the rows, so a caption and its explanation share an
    // index, by which SetRows pairs them.
    QStringList caps, rems;
    for (const TPLRow& row : PLRows(Table)) {
        caps.append(QString::fromUtf16(row.Cap));
        rems.append(QString::fromUtf16(row.Rem));
    }
    gridModel.SetRows(caps, rems);
    // There is no account yet; WriteXAcc enables both buttons when it gets one.
    btn218->setEnabled(false);
    btn233->setEnabled(false);
    ClearXPL();
    // The captions of both models must be in place before InitGridXPL, which measures the columns
    // and rows by their contents.
    InitSummaryGrid();
    InitGridXPL();

    const bool rolk = IsRolkEdition();
    btnNewForm->setVisible(true);
    // Hiding these also turns off their work in Timer1Timer, which asks isVisibleTo before it
    // repeats a query or enables btn233 again.
    for (QWidget* w : {static_cast<QWidget*>(btn233), static_cast<QWidget*>(cbxDisp),
                       static_cast<QWidget*>(cbReQuery), static_cast<QWidget*>(LReQuery)})
        w->setVisible(rolk);
    int disp = 0, reQuery = 0;
    if (rolk && iniClient_) {
        disp = iniClient_->ReadInteger(kSection, QStringLiteral("Disp"), 0);
        reQuery = iniClient_->ReadInteger(kSection, QStringLiteral("ReQuery"), 0);
    }
    // A stored index outside the list falls back to the first entry: with two views, a stored 2 or
    // -1 gives 0.
    cbxDisp->setCurrentIndex(disp >= 0 && disp < cbxDisp->count() ? disp : 0);
    cbReQuery->setCurrentIndex(reQuery >= 0 && reQuery < cbReQuery->count() ? reQuery : 0);
    // The restored view shows its own page.
    NB->setCurrentIndex(cbxDisp->currentIndex());

    // A failed roll is only logged; the window opens all the same.
    if (!plFile.isEmpty() && !RollPLDay(plFile, NowUtc8())) QelLog(QStringLiteral("損益.ini: 無法寫入 ") + plFile);
    // The box was ticked before its signal was connected, so the lock is applied by hand here and
    // the currency list starts disabled.
    CBxLockChange();

    connect(btn218, &QToolButton::clicked, this, &TfrmXPL::btn218Click);
    connect(btn233, &QToolButton::clicked, this, &TfrmXPL::btn233Click);
    connect(btmZoomOut, &QToolButton::clicked, this, [this] { Zoom(1); });
    connect(btnZoomIn, &QToolButton::clicked, this, [this] { Zoom(-1); });
    connect(CBxLock, &QCheckBox::toggled, this, &TfrmXPL::CBxLockChange);
    connect(cbxCurrency, &QComboBox::activated, this, &TfrmXPL::cbxCurrencyChange);
    connect(cbReQuery, &QComboBox::activated, this, &TfrmXPL::cbReQueryChange);
    connect(cbxDisp, &QComboBox::activated, this, &TfrmXPL::cbxDispChange);

    Timer1.setInterval(kTimerMs);
    connect(&Timer1, &QTimer::timeout, this, &TfrmXPL::Timer1Timer);
    Timer1.start();
    // Timer1 is already running at this point; this timer gets its interval and slot here but is
    // not started with them.
    tmr_AutoXPL.setInterval(kAutoXPLMs);
    connect(&tmr_AutoXPL, &QTimer::timeout, this, &TfrmXPL::tmr_AutoXPLTimer);
    FormCreate();
}

// The ini object is not owned and must still be alive here, because the placement is saved once
// more. Resetting the slot in the body takes the window out of frmXPL() before its members are
// destroyed.
TfrmXPL::~TfrmXPL()
{
    SavePlacement();
    instanceSlot_.Reset();
}

// Compares the day stored in CurPLDate with today. If it is earlier, that day and its CurPL are
// copied to LastPLDate and LastPL and the file is saved; if it is today or later, nothing is
// written and the result is true.
bool TfrmXPL::RollPLDay(const QString& plFile, TDateTime now)
{
    try {
        TWenloIni ini(plFile);
        ini.OwnerOnly = true;
        const TDateTime today = DateOf(now);
        // A file without CurPLDate reads as today, so there is nothing to roll.
        const TDateTime cur = ini.ReadTime(kPLSection, QStringLiteral("CurPLDate"), today);
        if (today <= DateOf(cur)) return true;
        ini.WriteTime(kPLSection, QStringLiteral("LastPLDate"), DateOf(cur));
        // The figure is kept as written: nothing here computes it.
        ini.WriteString(kPLSection, QStringLiteral("LastPL"),
                        ini.ReadString(kPLSection, QStringLiteral("CurPL"), QStringLiteral("0")));
        ini.SaveToFile();
    } catch (const std::exception&) {
        // Any standard exception, from reading as well as from writing, ends up as this one
        // result.
        return false;
    }
    return true;
}

// Collects the switches afresh for each view of a currency, whereas Table was chosen once in the
// constructor.
TPLOptions TfrmXPL::Options() const
{
    TPLOptions o;
    o.XPLfun = XPLfun;
    o.Edition99 = IsEdition99();
    o.EnDMA = EnDMA;
    o.PROXYF = PROXYF;
    o.New218 = New218;
    return o;
}

// Setting the account already held changes nothing, so its statement and chosen currency stay.
// Another account empties the statement at once, so that old figures do not stand under the new
// name.
void TfrmXPL::WriteXAcc(TXAcc* Value)
{
    if (Value == FXAcc) return;
    FXAcc = Value;
    if (FXAcc) {
        btn218->setEnabled(true);
        btn233->setEnabled(true);
        lbXPLName->setText(FXAcc->AccNoName());
    }
    ClearXPL();
}

// Only queues the reply, so the caller does not wait for parsing and painting; Timer1Timer handles
// it on a later tick, in order of arrival.
void TfrmXPL::AddXPL(const QString& entry)
{
    XPLLists.append(entry);
    if (!Timer1.isActive()) Timer1.start();
}

// Empties the shown statement but keeps FList, the captions and the compact grid, which changes
// when FillSummaryGrid runs. Clearing the list does not call cbxCurrencyChange, because the
// activated signal comes only from a choice by the user.
void TfrmXPL::ClearXPL()
{
    cbxCurrency->clear();
    gridModel.ClearColumn(TXPLGridModel::colValue);
    lbUpdateTime->clear();
    lbCurrency->clear();
}

void TfrmXPL::InitSummaryGrid()
{
    QStringList caps;
    for (const char16_t* cap : kSummaryCaps) caps.append(QString::fromUtf16(cap));
    sumModel.SetRows(caps, QStringList());
}

// The order matters: the value column gets its extra width first and the rows are measured last,
// since wrapped text needs the final widths to give the right heights.
void TfrmXPL::SizeGrid(QTableView* grid)
{
    grid->resizeColumnsToContents();
    grid->setColumnWidth(TXPLGridModel::colValue, grid->columnWidth(TXPLGridModel::colValue) + kValuePadding);
    grid->resizeRowsToContents();
}

// The font goes to the view and also to the model, whose bold copy is used for the value column. A
// row height of 0, the default when none is stored, leaves the present height alone.
void TfrmXPL::ApplyFont(QTableView* grid, TXPLGridModel& model, const QFont& font, int rowHeight)
{
    grid->setFont(font);
    model.SetFont(font);
    if (rowHeight > 0) grid->verticalHeader()->setDefaultSectionSize(StoredRowHeight(rowHeight));
}

void TfrmXPL::InitGridXPL()
{
    if (iniClient_) {
        // The position in this array makes the key: Font01 and RowHeight01 belong to the standard
        // grid, 02 to the compact one. Zoom writes with the same order, so the two must change
        // together.
        const std::pair<QTableView*, TXPLGridModel*> grids[] = {{GridXPL, &gridModel}, {SG01, &sumModel}};
        int n = 1;
        for (const auto& [grid, model] : grids) {
            const QString tag = QStringLiteral("0") + QString::number(n++);
            const std::optional<TFont> f = iniClient_->ReadFont(kSection, QStringLiteral("Font") + tag, std::nullopt);
            ApplyFont(grid, *model, f ? FromStoredFont(*f, grid->font()) : grid->font(),
                      iniClient_->ReadInteger(kSection, QStringLiteral("RowHeight") + tag, 0));
        }
    }
    SizeGrid(GridXPL);
    SizeGrid(SG01);
}

// Replaces the whole statement with the accepted lines and stores the account's figures. FXAcc
// must already be the account the lines belong to.
void TfrmXPL::ReloadGridXPL(const QStringList& lines)
{
    // Keeps Timer1Timer from starting on the next queued reply if anything called below lets
    // events run.
    LockLoad = true;
    // Must be read before ClearXPL empties the list. It is -1 if the list was already empty, as
    // after btn218Click or a change of account.
    const int remembered = cbxCurrency->currentIndex();
    ClearXPL();
    FList = AcceptedLines(lines);
    // Collects each currency once, in order of first appearance: lines in A, B, A give the list A,
    // B.
    QStringList codes;
    for (const QByteArray& line : FList) {
        const QString code = CurrencyCode(line, XPLfun);
        if (!codes.contains(code)) codes.append(code);
    }
    {
        // The list is filled silently, and cbxCurrencyChange is then called once, when the final
        // choice stands.
        const QSignalBlocker quiet(cbxCurrency);
        cbxCurrency->addItems(codes);
        cbxCurrency->setCurrentIndex(ChooseCurrency(codes, remembered, XPLfun));
    }
    cbxCurrencyChange();
    lbUpdateTime->setText(ClockText ? ClockText() : QString());

    // The stored figures come from the total line, whichever currency is on display. A negative
    // index means no such line, and the account keeps its earlier figures.
    const int total = TotalLineIndex(FList, XPLfun);
    if (FXAcc && total >= 0) StoreFigures(*FXAcc, ReadFigures(FList[total], XPLfun));

    // The other windows are told after StoreFigures, so they find the new figures in the account.
    // Either may be absent, and a null pointer skips it.
    if (IQuickTradeXPL* qt = ViewsServices().QuickTradeXPL.Get()) qt->UpdateXPL(FXAcc);
    if (auto* rt = dynamic_cast<TfrmRTXHolds*>(Services().RTXHoldsView.Get())) rt->UpdateXPL(FXAcc, false);
    LockLoad = false;
}

void TfrmXPL::cbxCurrencyChange()
{
    // Cleared first, so that a currency not found in FList leaves blanks and not the values of the
    // one before.
    gridModel.ClearColumn(TXPLGridModel::colValue);
    if (cbxCurrency->currentIndex() < 0) {
        ClearXPL();
    } else {
        const TPLCurrencyView view = CurrencyView(FList, cbxCurrency->currentText(), Table, Options());
        if (view.Found) {
            lbCurrency->setText(view.Note);
            gridModel.SetRowCount(int(PLRows(Table).size()));
            for (qsizetype r = 0; r < view.Values.size(); ++r)
                gridModel.SetCell(int(r), TXPLGridModel::colValue, view.Values[r]);
            SizeGrid(GridXPL);
        }
    }
    FillSummaryGrid();
}

// Reads the values back from the standard grid's cells, so it has to run after they are filled or
// cleared. A row for which SummaryValues gives nothing is shown empty.
void TfrmXPL::FillSummaryGrid()
{
    QStringList values;
    for (int r = 0; r < gridModel.rowCount(); ++r) values.append(gridModel.Cell(r, TXPLGridModel::colValue));
    const QStringList shown = SummaryValues(values, Table, FormatDateTime(QStringLiteral("hh:nn:ss"), NowUtc8()));
    for (int r = 0; r < kSummaryRows; ++r) sumModel.SetCell(r, TXPLGridModel::colValue, shown.value(r));
    // The explanations follow the standard grid's once.
    if (sumModel.Cell(4, TXPLGridModel::colRem).isEmpty()) {
        // Row 4 stands for the whole column: once it has a text, this block is skipped. A negative
        // Row marks a line with no source in the standard grid, and its explanation stays blank.
        const auto sources = SummarySources(Table);
        for (int r = 0; r < kSummaryRows; ++r)
            if (sources[size_t(r)].Row >= 0)
                sumModel.SetCell(r, TXPLGridModel::colRem, gridModel.Cell(sources[size_t(r)].Row, TXPLGridModel::colRem));
    }
    SizeGrid(SG01);
}

// The lock stops only the user's hand; ReloadGridXPL can still set the index of a disabled list.
void TfrmXPL::CBxLockChange() { cbxCurrency->setEnabled(!CBxLock->isChecked()); }

void TfrmXPL::cbReQueryChange()
{
    // Starts the new period from now. With an old time left here, the next tick could find the
    // query due at once.
    TimeReQuery = NowUtc8();
    if (iniClient_) iniClient_->WriteInteger(kSection, QStringLiteral("ReQuery"), cbReQuery->currentIndex());
}

void TfrmXPL::cbxDispChange()
{
    if (iniClient_) iniClient_->WriteInteger(kSection, QStringLiteral("Disp"), cbxDisp->currentIndex());
    NB->setCurrentIndex(cbxDisp->currentIndex() == 1 ? 1 : 0);
}

// Changes both grids by one point, whichever is on view, and stores each font and row height.
// Going down, 9 points become 8 and 8 stay 8.
void TfrmXPL::Zoom(int step)
{
    const std::pair<QTableView*, TXPLGridModel*> grids[] = {{GridXPL, &gridModel}, {SG01, &sumModel}};
    int n = 1;
    for (const auto& [grid, model] : grids) {
        QFont f = grid->font();
        if (step > 0) f.setPointSize(f.pointSize() + 1);
        else if (f.pointSize() > kMinFontSize) f.setPointSize(f.pointSize() - 1);
        // The height of one full-width character plus 8 pixels: a box of 16 gives rows of 24.
        const int rowHeight = QFontMetrics(f).boundingRect(QStringLiteral("泥")).height() + 8;
        ApplyFont(grid, *model, f, rowHeight);
        if (iniClient_) {
            const QString tag = QStringLiteral("0") + QString::number(n);
            iniClient_->WriteInteger(kSection, QStringLiteral("RowHeight") + tag, rowHeight);
            iniClient_->WriteFont(kSection, QStringLiteral("Font") + tag, ToStoredFont(f));
        }
        ++n;
        SizeGrid(grid);
    }
}

void TfrmXPL::btn218Click()
{
    // Set even if no account is chosen; otherwise Timer1Timer would find the query still due and
    // call this again every 100 ms.
    TimeReQuery = NowUtc8();
    ClearXPL();
    if (!IsDemo) {
        // Only sends the request. The reply comes back through AddXPL, and the grid stays empty
        // until then.
        if (FXAcc && GetXPL) GetXPL(FXAcc, NowUtc8());
        return;
    }
    QStringList lines;
    if (New218) {
        QFile file(ExeDir + QStringLiteral("225Files.tmp"));
        if (file.open(QIODevice::ReadOnly)) {
            QString text = FromAnsi(file.readAll());
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            lines = text.split(u'\n');
        } else {
            // After a failed open, ReloadGridXPL still runs below, with no lines.
            QelLog(QStringLiteral("225Files.tmp: ") + file.errorString());
        }
    } else {
        lines = DemoStatement();
    }
    ReloadGridXPL(lines);
}

void TfrmXPL::btn233Click()
{
    // Kept in a local: if the prompt below lets events run, a queued reply may switch FXAcc, and
    // the request must go out for the account the user pressed the button for.
    TXAcc* acc = FXAcc;
    if (!acc) return;
    auto refuse = [](const QString& text) {
        if (dlgErr()) dlgErr()->addErr(QStringLiteral("K"), text);
        else AddErr(text);
    };
    if (CertRequired && CertRequired()) {
        if (const TGateRefusal r = CertRefusal(acc, AccText(acc), TGatePurpose::Optimise); r.Refused) {
            refuse(r.Text);
            return;
        }
    }
    IAcctQueryViews* views = GatewayServices().AcctViews.Get();
    // The question is skipped only when the account views are there and have it turned off;
    // without them it is asked.
    const bool confirm = !views || views->G233Confirm();
    if (confirm
        && !Prompts().Confirm(QStringLiteral("確認"),
                              QStringLiteral("將目前未組合之所有未平倉部位，依本公司之期權組合規則進行配置並完成組合部位建立")))
        return;
    // The button stays off until Timer1Timer finds the delay over, which prevents a second request
    // by a quick double click. Time233 is taken after the confirmation, so the delay runs from the
    // sending, and the signed text carries the same time.
    btn233->setEnabled(false);
    Time233 = NowUtc8();
    if (Get233) Get233(acc);
    if (SignCA) SignCA(acc, Sign233Text(CompanyID ? CompanyID() : QString(), acc->AccNo, Time233));
}

void TfrmXPL::Timer1Timer()
{
    const TDateTime now = NowUtc8();
    // isVisibleTo asks whether the control would show if the window did, so the repeat goes on
    // while the window is hidden.
    if (cbReQuery->isVisibleTo(this)) {
        QString text;
        if (const int period = ReQuerySeconds(cbReQuery->currentIndex()); period > 0) {
            // With a period of 20 s and a query 12 s ago, 8000 ms remain and nothing is sent. When
            // it falls due, btn218Click renews TimeReQuery, so the countdown below starts again
            // from the full period. The initial TimeReQuery of 0 makes a stored period due on the
            // first tick.
            if (DateTimeToUnixMs(TimeReQuery) + period * 1000LL <= DateTimeToUnixMs(now)) btn218Click();
            text = CountdownText(DateTimeToUnixMs(TimeReQuery) + period * 1000LL - DateTimeToUnixMs(now));
        }
        // "手動" shows no countdown either.
        if (text != lastCountdown_) {
            // The tick comes ten times a second; the label is written only when its text differs.
            lastCountdown_ = text;
            LReQuery->setText(text);
        }
    }
    const int delay = Delay233 >= 0 && Delay233 < kMaxDelay233 ? Delay233 : 3;
    if (btn233->isVisibleTo(this) && !btn233->isEnabled()
        && DateTimeToUnixMs(Time233) + delay * 1000LL <= DateTimeToUnixMs(now))
        btn233->setEnabled(FXAcc != nullptr);
    // At most one reply is handled per tick, and none during a load.
    if (XPLLists.isEmpty() || LockLoad) return;
    // Taken out before the account is looked up, so a reply for an unknown account is logged and
    // dropped, not tried again.
    const QString entry = XPLLists.takeFirst();
    const qsizetype sep = entry.indexOf(kXPLSep);
    // Without a separator the whole entry counts as the account number and the text is empty,
    // which empties that account's statement.
    const QString accNo6 = entry.left(sep < 0 ? entry.size() : sep);
    TXAcc* acc = XAccList() ? XAccList()->FindAccNo6(accNo6) : nullptr;
    if (!acc) {
        QelLog(QStringLiteral("保證金查詢: 無此帳號 ") + EscapeControls(accNo6));
        return;
    }
    QString text = sep < 0 ? QString() : entry.mid(sep + 1);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The account must be set first: ReloadGridXPL stores the figures in FXAcc, and the other
    // order would put them in the account shown before.
    WriteXAcc(acc);
    ReloadGridXPL(text.split(u'\n'));
}

// Asks for every account that matches AutoXPLID, not just the one on display. It does nothing
// while Logined is unset or says no.
void TfrmXPL::tmr_AutoXPLTimer()
{
    if (!Logined || !Logined() || !GetXPL) return;
    TXAccList* accs = XAccList();
    if (!accs) return;
    for (qsizetype i = 0; i < accs->count(); ++i)
        if (TXAcc* acc = accs->GetXAcc(i); acc && AutoXPLMatches(AutoXPLID, acc->AccNo)) GetXPL(acc, NowUtc8());
}

void TfrmXPL::SavePlacement()
{
    if (!iniClient_) return;
    WriteWindowPlace(*iniClient_, kPlace, *this);
}

// The stored place is read at every show, not just the first, since closing the window saves it.
void TfrmXPL::showEvent(QShowEvent* event)
{
    if (iniClient_) {
        ReadWindowPlace(*iniClient_, kPlace, *this);
    }
    T_FrmBase::showEvent(event);
}

void TfrmXPL::closeEvent(QCloseEvent* event)
{
    // The destructor saves the placement too but leaves this flag alone.
    if (iniClient_) iniClient_->WriteBool(kPlace, QStringLiteral("Show"), false);
    SavePlacement();
    T_FrmBase::closeEvent(event);
}
