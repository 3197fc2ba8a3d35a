/*
 * Runs a window that lists one account's open foreign futures twice, a row per record and a row
 * per product, in two grids stacked so that one is in view. A show, the query button or a change
 * of account sends a query and returns at once; the reply later calls ReloadGridXExHolds, which
 * fills the margin figures and both models from the account. A timer then renews the prices of the
 * visible grid only. The placement and the column widths go to two separate stores, and either may
 * be absent. Row heights and spans belong to the views, so each model reset lays them again.
 */
#include "views/positions/FormXExHolds.h"

#include "common/widgets/MinimisePark.h"
#include "views/export/CsvExport.h"

#include <QApplication>
#include <QShowEvent>
#include <algorithm>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Errors.h"
#include "common/OwnerOnly.h"
#include "common/PeerLimits.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "common/WenloIni.h"
#include "gateway/GatewayServices.h"
#include "model/core/QELGlobals.h"
#include "model/core/Services.h"
#include "model/market/ExFtrDefs.h"
#include "model/trading/AccDefs.h"
#include "shell/ShellServices.h"
#include "shell/mainwindow/Prompts.h"
#include "shell/orders/OdrEntry.h"
#include "views/CellButtonDelegate.h"
#include "views/positions/FlashQuickTrade.h"
#include "views/positions/HoldsModel.h"
#include "views/ViewParts.h"

namespace {

const QString kSection = QStringLiteral("FormXHolds");
// Sections of the width store, one per grid; the keys inside are C0, C1 and so on, by column
// index.
const QString kDetailWidths = QStringLiteral("GEXHOLD");
const QString kSummaryWidths = QStringLiteral("GEXHOLD_1");
const QString kDemoReply = QStringLiteral("local/862.txt");
const QString kDemoMissing1 = QStringLiteral("使用Demo模式 但是");
const QString kDemoMissing2 = QStringLiteral(" 檔案不存在");

// Indexed by column, so the order must follow the xh columns. A value too many does not compile,
// but a missing one silently becomes 0.
constexpr int kDetailDefaults[xhCount] = {10, 80, 72, 169, 26, 72, 72, 56, 44, 40, 0, 0, 72, 0, 0, 0, 48};
// Indexed by the xs columns, under the same rule as the detail widths.
constexpr int kSummaryDefaults[xsCount] = {16, 169, 24, 24, 24, 24, 72, 72, 48, 40, 72, 24, 48};
// Columns kept but not shown: 沖, 選擇權市值, 下市, 當沖, 當沖留倉.
constexpr int kHiddenDetailCols[] = {xhClose, xhOptValue, xhDelisted, xhDayTrade, xhDayTradeLeft};

// Shared by the row layout and the button size: a button is 25 - 5 = 20 pixels high.
constexpr int kRowHeight = 25;
constexpr int kFlashButtonWidth = 40;
constexpr int kFlashButtonInset = 5;
constexpr int kTimerMs = 1000;

// "%.0f" of a money figure, halves away from zero.
QString Whole(Currency v) { return FormatWhole(v.toDouble(), false); }

// The 閃電 buttons over the rows that have a product.
TCellButtonDelegate* NewFlashDelegate(QObject* parent)
{
    // The cast holds only while the grid's model is a TXExGridModel itself; a proxy model between
    // them would break it. Caption rows are ordinary model rows here, so they are ruled out by
    // FixedRows before Inst is looked at.
    const auto shows = [](const QModelIndex& index) {
        const auto* model = static_cast<const TXExGridModel*>(index.model());
        return index.column() == model->FlashCol() && index.row() >= model->FixedRows() && model->Row(index.row()).Inst;
    };
    const auto place = [](const QRect& cell) {
        return TCellButtonDelegate::Centred(cell, kFlashButtonWidth, std::max(0, kRowHeight - kFlashButtonInset));
    };
    return new TCellButtonDelegate(shows, place, TCellButtonDelegate::TFont::View, parent);
}

// Both Qt headers are hidden because the captions are the first FixedRows rows of the model.
// Clicks on captions therefore arrive as cell clicks, and the constructor's handler tells them
// apart by row.
QTableView* NewGrid(QAbstractItemModel* model, QWidget* parent)
{
    auto* grid = new QTableView(parent);
    grid->setModel(model);
    // The view does not take ownership of its delegate, so the grid is also made its parent.
    grid->setItemDelegate(NewFlashDelegate(grid));
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(kRowHeight);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setWordWrap(false);
    return grid;
}

} // namespace

TfrmXExHolds::TfrmXExHolds(QWidget* owner, TWenloIni* iniClient, TWenloIni* iniConfig, const QString& exeDir)
    : T_FrmBase(owner, Qt::Window | Qt::WindowStaysOnTopHint),
      iniClient_(iniClient),
      iniConfig_(iniConfig),
      exeDir_(exeDir)
{
    // Unlike the other account windows, parked whatever [Config] EnMinPos says.
    new TMinimisePark(*this, [] { return true; });
    setObjectName(QStringLiteral("frmXExHolds"));
    setWindowTitle(QStringLiteral("外期未平倉"));
    resize(1000, 360);
    // Default hooks; a caller may replace them after construction. Neither runs inside the
    // constructor body here, because the signals that lead to them are connected only after the
    // lists are filled.
    QueryExHold = [](TXAcc* acc) { GetExFtrHold(acc, true); };
    LoadExHoldReply = [](const QByteArray& text, TXAcc* acc) {
        if (IGatewayLink* link = GatewayLink()) link->Proc862(text, acc);
    };

    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("帳號"), this));
    cbxAccs = new QComboBox(this);
    cbxAccs->setMinimumContentsLength(14);
    bar->addWidget(cbxAccs);
    CB_001 = new QComboBox(this);
    CB_001->addItems({QStringLiteral("顯示全部明細"), QStringLiteral("同商品併單")});
    bar->addWidget(CB_001);
    btnXPLRefresh = ToolButton(QStringLiteral("查詢"), QString(), this);
    bar->addWidget(btnXPLRefresh);
    figures_ = AddFiguresBar(bar, this);
    ed_XPL_mrnet = figures_.Realized;
    ed_XPL_balnord = figures_.Available;
    ed_XPL_baln = figures_.Equity;
    bar->addStretch(1);
    btnAutoSize = ToolButton(QStringLiteral("欄寬"), QStringLiteral("自動調整欄寬"), this);
    btnSave = ToolButton(QStringLiteral("匯出"), QStringLiteral("儲存檔案"), this);
    bar->addWidget(btnAutoSize);
    bar->addWidget(btnSave);

    NB = new QStackedWidget(this);
    GridXHolds = NewGrid(&detail, NB);
    GridXHolds->setObjectName(QStringLiteral("GridXHolds"));
    SG01 = NewGrid(&summary, NB);
    SG01->setObjectName(QStringLiteral("SG01"));
    NB->addWidget(GridXHolds);
    NB->addWidget(SG01);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("資料更新時間"), this));
    lbUpdateTime = new QLabel(this);
    bottom->addWidget(lbUpdateTime);
    bottom->addStretch(1);
    // The exchange link of the other positions windows; never shown here.
    pl001 = new QLabel(this);
    pl001->hide();
    bottom->addWidget(pl001);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(NB, 1);
    layout->addLayout(bottom);

    SaveDialog1 = MakeSaveDialog(this, QStringLiteral("csv"));

    // The derivatives accounts, the first chosen.
    if (TOdrEntry* entry = OdrEntry()) {
        TAccItems items;
        entry->LoadXAccs(items);
        // The item data is the account's address as a TAccObj pointer. The cast to that base comes
        // before the integer, since XAcc and WriteXAcc turn the number back into a TAccObj pointer
        // and a different type could mean a different address.
        for (const TAccItem& item : items)
            cbxAccs->addItem(item.Text, QVariant::fromValue(quintptr(static_cast<TAccObj*>(item.Acc))));
    }
    if (cbxAccs->count() > 0) cbxAccs->setCurrentIndex(0);
    detail.ClearRows();
    InitSG01Headers();
    ApplyRowLayout(GridXHolds);
    // Needs both grids to have their models, since widths can only be set on columns that exist.
    LoadGridIni();
    CB_001->setCurrentIndex(0);
    // Called by hand: the combo is not connected yet, so setting its index does not switch the
    // stack.
    CB_001Change();

    connect(cbxAccs, &QComboBox::currentIndexChanged, this, &TfrmXExHolds::cbxAccsChange);
    connect(CB_001, &QComboBox::currentIndexChanged, this, &TfrmXExHolds::CB_001Change);
    connect(btnXPLRefresh, &QToolButton::clicked, this, &TfrmXExHolds::btn862Click);
    connect(btnAutoSize, &QToolButton::clicked, this, &TfrmXExHolds::btnAutoSizeClick);
    connect(btnSave, &QToolButton::clicked, this, &TfrmXExHolds::btnSaveClick);
    for (QTableView* grid : {GridXHolds, SG01}) {
        connect(grid, &QTableView::clicked, this, [this, grid](const QModelIndex& i) {
            const TXExGridModel* model = ModelOf(grid);
            // Rows below FixedRows are captions and sort; other rows matter only in the button
            // column.
            if (i.row() < model->FixedRows()) {
                // A caption click sorts by the column, the other way round each time.
                const bool again = grid->property("sortCol").toInt() == i.column()
                                   && grid->property("sortAsc").toBool();
                // The column and direction last used are kept as properties of the grid, so the
                // two grids sort independently. Clicking column 3 three times gives ascending,
                // descending, ascending; moving to column 5 starts at ascending again.
                grid->setProperty("sortCol", i.column());
                grid->setProperty("sortAsc", !again);
                ModelOf(grid)->sort(i.column(), again ? Qt::DescendingOrder : Qt::AscendingOrder);
                return;
            }
            if (i.column() == model->FlashCol()) GridXHoldsButtonClick(grid, i.row());
        });
        // An unset property would read as 0, which is a real column; -1 matches none.
        grid->setProperty("sortCol", -1);
    }
    // Connected after the view's own reset handling, which setModel set up in NewGrid, so spans
    // and heights are laid on the view once it has taken in the new rows.
    connect(&summary, &QAbstractItemModel::modelReset, this, [this] { InitSG01Headers(); });
    connect(&detail, &QAbstractItemModel::modelReset, this, [this] { ApplyRowLayout(GridXHolds); });

    tmr_ExHoldSalPrice.setInterval(kTimerMs);
    connect(&tmr_ExHoldSalPrice, &QTimer::timeout, this, &TfrmXExHolds::tmr_ExHoldSalPriceTimer);
    // Runs for the window's whole life; a tick while it is hidden returns at once.
    tmr_ExHoldSalPrice.start();
    // The first instance takes the place and a later one leaves it alone; the destructor gives it
    // up only if it is its own.
    if (!OdrViews().XExHolds) OdrViews().XExHolds = this;
    FormCreate();
}

// Withdraws both global pointers first, so that nobody finds a window half taken down. The
// placement is written after that, so the placement store must outlive the window.
TfrmXExHolds::~TfrmXExHolds()
{
    if (OdrViews().XExHolds == this) OdrViews().XExHolds = nullptr;
    instanceSlot_.Reset();
    WritePlacement();
    SaveClientIni();
}

// Returns nullptr when nothing is selected or when the entry is not a TXAcc. The combo holds plain
// addresses, so the accounts must live as long as their entries.
TXAcc* TfrmXExHolds::XAcc() const
{
    if (cbxAccs->currentIndex() < 0) return nullptr;
    return dynamic_cast<TXAcc*>(reinterpret_cast<TAccObj*>(cbxAccs->currentData().value<quintptr>()));
}

// Blocks the combo's signal, so unlike a choice by the user this sends no query. The grids are
// emptied even when the account is not in the list and the selection stays as it was.
void TfrmXExHolds::WriteXAcc(TXAcc* Value)
{
    if (!Value) return;
    for (int i = 0; i < cbxAccs->count(); ++i)
        if (reinterpret_cast<TAccObj*>(cbxAccs->itemData(i).value<quintptr>()) == Value) {
            const QSignalBlocker block(cbxAccs);
            cbxAccs->setCurrentIndex(i);
            break;
        }
    ClearXHolds();
}

// Any grid other than SG01, nullptr included, gives the detail model. The casts give both branches
// one type, which the conditional operator needs.
TXExGridModel* TfrmXExHolds::ModelOf(QTableView* grid)
{
    return grid == SG01 ? static_cast<TXExGridModel*>(&summary) : static_cast<TXExGridModel*>(&detail);
}

QTableView* TfrmXExHolds::VisibleGrid() const { return CB_001->currentIndex() == 1 ? SG01 : GridXHolds; }

void TfrmXExHolds::ApplyRowLayout(QTableView* grid)
{
    for (int r = 0; r < grid->model()->rowCount(); ++r) grid->setRowHeight(r, kRowHeight);
}

// Drops the old spans before laying the model's set, so it can be repeated after each reset.
void TfrmXExHolds::InitSG01Headers()
{
    SG01->clearSpans();
    for (const TXExSumModel::TSpan& s : TXExSumModel::Spans()) SG01->setSpan(s.Row, s.Col, s.Rows, s.Cols);
    ApplyRowLayout(SG01);
}

// Takes each width from the store, or from the defaults when there is no store or no key. Keys go
// by column index, so inserting or reordering columns would hand users' stored widths to the wrong
// ones.
void TfrmXExHolds::LoadGridIni()
{
    const auto load = [this](QTableView* grid, const QString& section, const int* defaults, int count) {
        for (int c = 0; c < count; ++c) {
            const int w =
                iniConfig_ ? iniConfig_->ReadInteger(section, u'C' + QString::number(c), defaults[c]) : defaults[c];
            grid->setColumnWidth(c, StoredColumnWidth(w));
        }
    };
    load(GridXHolds, kDetailWidths, kDetailDefaults, xhCount);
    load(SG01, kSummaryWidths, kSummaryDefaults, xsCount);
    // Comes last, so that columns kept out of view get width 0 whatever the store says.
    AfterGridSize(nullptr);
}

// Writes the current widths under the keys LoadGridIni reads. A file that cannot be written is
// logged and does not stop the caller, which may be closing the window.
void TfrmXExHolds::SaveGridIni()
{
    if (!iniConfig_) return;
    const auto save = [this](QTableView* grid, const QString& section, int count) {
        for (int c = 0; c < count; ++c) iniConfig_->WriteInteger(section, u'C' + QString::number(c), grid->columnWidth(c));
    };
    save(GridXHolds, kDetailWidths, xhCount);
    save(SG01, kSummaryWidths, xsCount);
    try {
        iniConfig_->SaveToFile();
    } catch (const EFileError& e) {
        QelLog(e.text());
    }
}

// Hiding means width 0, which any resize to contents undoes, so this follows each one. Only the
// detail grid has such columns; a call for the summary does nothing.
void TfrmXExHolds::AfterGridSize(QTableView* grid)
{
    if (grid && grid != GridXHolds) return;
    for (int c : kHiddenDetailCols) GridXHolds->setColumnWidth(c, 0);
}

void TfrmXExHolds::ClearXHolds()
{
    detail.ClearRows();
    summary.ClearRows();
    lbUpdateTime->clear();
}

// With no account the figures keep their last text, while both models are still reloaded with
// nullptr and the time is still set.
void TfrmXExHolds::ReloadGridXExHolds()
{
    if (!isVisible()) return;
    TXAcc* acc = XAcc();
    if (acc) {
        figures_.Show(Whole(acc->ExXPL_mrnet), Whole(acc->ExXPL_balnord), Whole(acc->ExXPL_baln));
    }
    // Looked up once for the whole reload. Reload passes products to the callback, which adds them
    // to the quote face; without a face nothing is added.
    IQuoteFace* face = ShellServices().QuoteFace.Get();
    detail.Reload(acc, [face](TExFtr* product) {
        if (face) face->AddFtrOpt(product);
    });
    SG01Snd();
    // The program clock: the machine's own zone is not the market's.
    lbUpdateTime->setText(FormatDateTime(QStringLiteral("hh:nn:ss"), NowUtc8()));
}

void TfrmXExHolds::SG01Snd() { summary.Reload(XAcc()); }

// Rebuilds the whole summary whichever order changed, also while the window is hidden. The detail
// rows are left alone.
void TfrmXExHolds::UpdateXOdr(TXOdr*) { SG01Snd(); }

// After a switch of view the other grid gets its prices at the next tick, at most about a second
// later.
void TfrmXExHolds::tmr_ExHoldSalPriceTimer()
{
    if (!isVisible()) return;
    ModelOf(VisibleGrid())->RefreshPrices();
}

// Live, this only sends the query. In demo mode it reads a reply from disk instead; exeDir_ must
// end in a slash, as "app/" gives "app/local/862.txt".
void TfrmXExHolds::btn862Click()
{
    TXAcc* acc = XAcc();
    if (!IsDemoServer) {
        if (QueryExHold) QueryExHold(acc);
        return;
    }
    const QString path = exeDir_ + kDemoReply;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        Prompts().ShowMessage(DispStr(kDemoMissing1) + path + DispStr(kDemoMissing2));
        return;
    }
    // The file stands in for one reply frame.
    if (f.size() > peerlimits::kMaxLineBytes) {
        QelLog(path + QStringLiteral(" too large: ") + QString::number(f.size()));
        return;
    }
    // The default hook passes the text to the gateway link's Proc862; without a link nothing is
    // loaded. The size was checked beforehand, so an oversized file is never read into memory.
    if (LoadExHoldReply) LoadExHoldReply(f.readAll(), acc);
}

// Empties rows and figures before asking, so the former account's numbers do not stand under the
// new name until the reply comes.
void TfrmXExHolds::cbxAccsChange()
{
    detail.ClearRows();
    summary.ClearRows();
    figures_.Clear();
    if (QueryExHold) QueryExHold(XAcc());
}

// An index of -1, a combo with no selection, shows page 0.
void TfrmXExHolds::CB_001Change() { NB->setCurrentIndex(std::clamp(CB_001->currentIndex(), 0, 1)); }

// Exports the detail rows even when the summary is in view. The check for an empty selection must
// come before first(), which needs at least one entry.
void TfrmXExHolds::btnSaveClick()
{
    if (SaveDialog1->exec() != QDialog::Accepted || SaveDialog1->selectedFiles().isEmpty()) return;
    const QString name = SaveDialog1->selectedFiles().first();
    // Rows only: the stored exports have never carried a caption line.
    QString error;
    if (!SaveModelToCsv(detail, name, &error, false)) {
        QelLog(QStringLiteral("匯出失敗 ") + error);
        Prompts().ShowMessage(DispStr(QStringLiteral("匯出失敗 ")) + name);
    }
}

// Fitting to contents also widens the hidden columns, hence the final step.
void TfrmXExHolds::btnAutoSizeClick()
{
    GridXHolds->resizeColumnsToContents();
    SG01->resizeColumnsToContents();
    AfterGridSize(nullptr);
}

// Accepts data rows only: with 2 caption rows and 5 rows in all, rows 2 to 4 pass.
void TfrmXExHolds::GridXHoldsButtonClick(QTableView* grid, int row)
{
    const TXExGridModel* model = ModelOf(grid);
    if (row < model->FixedRows() || row >= model->rowCount()) return;
    OpenFlashQuickTrade(this, model->Row(row).Inst, XAcc());
}

void TfrmXExHolds::WritePlacement()
{
    if (!iniClient_) return;
    WriteWindowPlace(*iniClient_, kSection, *this);
}

// Also called from the destructor, which an exception must not leave, so a failed save ends in the
// log.
void TfrmXExHolds::SaveClientIni()
{
    if (!iniClient_) return;
    // The store is written as it changes, as a registry would be.
    try {
        iniClient_->SaveToFile();
    } catch (const EFileError& e) {
        QelLog(e.text());
    }
}

// Flips the stored Show flag, a missing one counting as false, so the first call stores true. The
// placement is written before the save, so that one save covers both.
void TfrmXExHolds::btnNewFormClick()
{
    if (!iniClient_) return;
    iniClient_->WriteBool(kSection, QStringLiteral("Show"), !iniClient_->ReadBool(kSection, QStringLiteral("Show"), false));
    WritePlacement();
    SaveClientIni();
}

// A spontaneous show comes from the window system, such as a restore from the taskbar; it neither
// moves the window nor sends a query. A show by the program does both.
void TfrmXExHolds::showEvent(QShowEvent* event)
{
    T_FrmBase::showEvent(event);
    if (event->spontaneous()) return;
    pl001->hide();
    if (iniClient_) {
        ReadWindowPlace(*iniClient_, kSection, *this);
    }
    btn862Click();
}

// Column widths are stored here and not at each drag.
void TfrmXExHolds::closeEvent(QCloseEvent* event)
{
    btnNewFormClick();
    SaveGridIni();
    T_FrmBase::closeEvent(event);
}
