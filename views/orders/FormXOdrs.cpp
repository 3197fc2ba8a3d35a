/*
 * Shows orders and their fills in a table and lets the user filter, arrange, zoom and export it.
 * The table model holds rows, columns and filters; the window copies its controls into the model's
 * quick filter or into a column's filter text and then asks for a reload. The model answers with
 * signals, on which the window sets row heights, widens text columns and works out again which
 * order actions the selection allows. Column order and widths travel between the header and the
 * config ini, while font, row height and window place go to the user ini. The flag arranging_
 * marks column moves made by code, so that the move handler leaves them alone.
 */
#include "views/orders/FormXOdrs.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include "common/widgets/MinimisePark.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "common/WenloIni.h"
#include "gateway/GatewayServices.h"
#include "model/core/QELGlobals.h"
#include "model/trading/AccDefs.h"
#include "model/trading/OdrDefs.h"
#include "model/trading/XMatDefs.h"
#include "model/trading/XOdrDefs.h"
#include "shell/mainwindow/Prompts.h"
#include "shell/orders/OdrEntry.h"
#include "shell/settings/DialogConfig.h"
#include "shell/settings/SiteSettings.h"
#include "views/CellButtonDelegate.h"
#include "views/orders/FormXMats.h"
#include "views/export/XlsxExport.h"
#include "views/ViewParts.h"

namespace {

// Names the section of the user ini. The column widths are kept apart from it, in the config ini
// under kGridSection.
const QString kSection = QStringLiteral("FormXOdrs");
const QString kGridSection = QStringLiteral("GridXOdrs");
constexpr int kDefaultRowHeight = 20;
constexpr int kRowNumberWidth = 22;
constexpr int kButtonColWidth = 22;
constexpr int kAutoSizePad = 10;
// Stands in when a stored column line has no number that can be read.
constexpr int kStoredWidthDefault = 37;
constexpr int kMinFontSize = 8;
// Doubles as the menu caption and as the mark MenuFilterClick compares with, so both places must
// use this one constant.
const QString kShowAll = QStringLiteral("顯示全部");

bool IsButtonCol(TXOdrColItem kind) { return kind == xocOP1 || kind == xocOP2 || kind == xocOP3; }

// The text a filter value keeps: the account's number, the product's code.
QString FilterKey(TXOdrColItem kind, const QString& text)
{
    // A menu entry may carry more text after the key. Both sides of a comparison go through here,
    // so "1234567 ABC" and "1234567" count as the same account. Text shorter than the limit comes
    // back whole.
    if (kind == xocAcc) return text.left(7);
    if (kind == xocX) return text.left(6);
    return text;
}

// The buttons "刪", "減", "價" of a row that can still be cancelled.
TCellButtonDelegate* NewButtonDelegate(const TXOdrsModel& model, QObject* parent)
{
    // An empty text in a button column means that the row has no button. The click handler in the
    // constructor makes the same test, so what is drawn and what reacts stay in step.
    const auto shows = [&model](const QModelIndex& index) {
        const TXOdrCol* col = model.Col(index.column());
        return col && IsButtonCol(col->ColType()) && !index.data().toString().isEmpty();
    };
    // Centres a 20 pixel wide button and keeps it on the first line of a double-height row. A cell
    // 22 wide and 40 high gives x + 1, y + 2 and a height of min(40, 20) - 4 = 16; very low rows
    // still get 4.
    const auto place = [](const QRect& cell) {
        const int h = std::min(cell.height(), kDefaultRowHeight) - 4;
        return QRect(cell.x() + (cell.width() - 20) / 2, cell.y() + 2, 20, std::max(h, 4));
    };
    return new TCellButtonDelegate(shows, place, TCellButtonDelegate::TFont::Cell, parent);
}

// A font set in pixels reports -1 as its point size; QFontInfo then gives the size of the font
// really in use. Zoom needs a positive number to step from.
int PointSize(const QFont& f) { return f.pointSize() > 0 ? f.pointSize() : QFontInfo(f).pointSize(); }

// Filter boxes start checked, so nothing is filtered out until the user clears one.
QCheckBox* Box(const QString& text, QWidget* parent)
{
    auto* b = new QCheckBox(text, parent);
    b->setChecked(true);
    return b;
}

QToolButton* Button(const QString& text, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setText(text);
    return b;
}

// The combo box keeps account pointers as plain integers and does not own the accounts. The entry
// for all accounts holds 0 and so comes back as nullptr.
TAccObj* EntryObj(const QComboBox* box, int i)
{
    return reinterpret_cast<TAccObj*>(box->itemData(i).value<quintptr>());
}

} // namespace

// Either ini may be null, so code that uses one tests it first; WritePlacement leaves that test to
// its callers. The controls are built and connected before the stored columns and settings are
// loaded, because loading columns can click btnAutoSize and relies on its connection.
TfrmXOdrs::TfrmXOdrs(QWidget* owner, TWenloIni* iniUser, TWenloIni* iniConfig)
    : T_FrmBase(owner, Qt::Window | Qt::WindowStaysOnTopHint),
      iniUser_(iniUser),
      iniConfig_(iniConfig)
{
    new TMinimisePark(*this, ParkMinimisedWindows);
    setObjectName(QStringLiteral("frmXOdrs"));
    setWindowTitle(QStringLiteral("委託成交回報"));
    resize(1105, 346);
    // The gateway link is looked up at each call and not kept, so a link that is absent now may
    // still be used later. Without one the request is dropped.
    Get308 = [](TXOdr* aXOdr) {
        if (IGatewayLink* link = GatewayLink()) link->Get308(aXOdr);
    };

    auto* bar = new QHBoxLayout;
    btnSelAll = Button(QStringLiteral("全選"), this);
    bar->addWidget(btnSelAll);
    bar->addWidget(new QLabel(QStringLiteral("帳號"), this));
    cbxAccs = new QComboBox(this);
    cbxAccs->setMinimumContentsLength(14);
    bar->addWidget(cbxAccs);
    cb003 = new QCheckBox(QStringLiteral("隱藏"), this);
    bar->addWidget(cb003);
    rb101 = new QRadioButton(QStringLiteral("成交"), this);
    rb102 = new QRadioButton(QStringLiteral("未成"), this);
    rb103 = new QRadioButton(QStringLiteral("委託"), this);
    rb104 = new QRadioButton(QStringLiteral("錯誤"), this);
    rb105 = new QRadioButton(QStringLiteral("全部"), this);
    // The five radio buttons share this window as parent, which makes Qt treat them as exclusive
    // without a button group.
    rb105->setChecked(true);
    for (QRadioButton* rb : {rb101, rb102, rb103, rb104, rb105}) bar->addWidget(rb);
    cb001 = Box(QStringLiteral("買"), this);
    cb002 = Box(QStringLiteral("賣"), this);
    bar->addWidget(cb001);
    bar->addWidget(cb002);
    pnl_ordmkt = new QWidget(this);
    auto* mkt = new QHBoxLayout(pnl_ordmkt);
    mkt->setContentsMargins(0, 0, 0, 0);
    cb_Stk = Box(QStringLiteral("證券"), pnl_ordmkt);
    cb_Ftr = Box(QStringLiteral("期貨"), pnl_ordmkt);
    cb_Opt = Box(QStringLiteral("選擇權"), pnl_ordmkt);
    cb_ExFtr = Box(QStringLiteral("外期"), pnl_ordmkt);
    // Only the markets the site trades.
    cb_Stk->setVisible(EnStk);
    // Futures and options depend on the same flag. A hidden box stays checked, so its part of the
    // quick filter remains true.
    cb_Ftr->setVisible(EnFtr);
    cb_Opt->setVisible(EnFtr);
    cb_ExFtr->setVisible(EnForeign);
    for (QCheckBox* b : {cb_Stk, cb_Ftr, cb_Opt, cb_ExFtr}) mkt->addWidget(b);
    bar->addWidget(pnl_ordmkt);
    cb301 = Box(QStringLiteral("一般"), this);
    cb302 = Box(QStringLiteral("盤後"), this);
    bar->addWidget(cb301);
    bar->addWidget(cb302);
    btnAllDel = Button(QStringLiteral("整戶全刪"), this);
    btnAllDel->setToolTip(QStringLiteral("刪除全部委託"));
    btnAllDel->hide();
    bar->addWidget(btnAllDel);
    bar->addSpacing(10);
    btnAllShow = Button(QString(), this);
    bar->addWidget(btnAllShow);
    L002 = new QLabel(this);
    bar->addWidget(L002);
    // Kept hidden as the system has them: the hide buttons only reload.
    btnHideErr = Button(QString(), this);
    btnHideErr->setToolTip(QStringLiteral("隱藏錯誤單"));
    btnHideCanceled = Button(QString(), this);
    btnHideCanceled->setToolTip(QStringLiteral("隱藏全部取消委託"));
    btnHideNonSA = Button(QString(), this);
    btnHideNonSA->setToolTip(QStringLiteral("隱藏非人工單委託"));
    btnHideDealed = Button(QString(), this);
    btnHideDealed->setToolTip(QStringLiteral("隱藏全部成交委託"));
    btnOdrMkt = Button(QStringLiteral("證"), this);
    btnOdrMkt->setToolTip(QStringLiteral("切換顯示證券視窗"));
    for (QToolButton* b : {btnHideErr, btnHideCanceled, btnHideNonSA, btnHideDealed}) {
        b->setCheckable(true);
        b->hide();
        connect(b, &QToolButton::clicked, this, [this] { ReloadGridXOdrs(false); });
    }
    btnOdrMkt->hide();
    bar->addStretch(1);

    // The auto-refresh sits on a hidden panel and never runs.
    pnlUpdate = new QWidget(this);
    auto* update = new QHBoxLayout(pnlUpdate);
    cb201 = Box(QStringLiteral("自動更新"), pnlUpdate);
    sedtDefUpdate = new QSpinBox(pnlUpdate);
    sedtDefUpdate->setRange(5, 1000000);
    sedtDefUpdate->setValue(30);
    L001 = new QLabel(pnlUpdate);
    btnReloadOdrs = Button(QString(), pnlUpdate);
    for (QWidget* w : std::initializer_list<QWidget*>{cb201, sedtDefUpdate, L001, btnReloadOdrs}) update->addWidget(w);
    pnlUpdate->hide();
    UpdateTimer = new QTimer(this);

    // Adding the action to the window makes its shortcut work even where no button shows it.
    // Actions start disabled; the selection or a reload switches them on, and only the F2 action
    // is enabled right away.
    auto action = [this](const QString& text, QKeySequence key) {
        auto* a = new QAction(text, this);
        a->setShortcut(key);
        a->setEnabled(false);
        addAction(a);
        return a;
    };
    actF2 = action(QStringLiteral("明細 F2"), QKeySequence(Qt::Key_F2));
    // Replaces the single shortcut set by the helper, so F2 has to be listed again beside Alt+D.
    actF2->setShortcuts({QKeySequence(Qt::Key_F2), QKeySequence(Qt::ALT | Qt::Key_D)});
    actF2->setCheckable(true);
    actF2->setEnabled(true);
    actF3 = action(QStringLiteral("COPY F3"), QKeySequence(Qt::Key_F3));
    actF4 = action(QStringLiteral("刪單 F4"), QKeySequence(Qt::Key_F4));
    actF5 = action(QStringLiteral("改價 F5"), QKeySequence(Qt::Key_F5));
    actF6 = action(QStringLiteral("沖銷 F6"), QKeySequence(Qt::Key_F6));
    actF7 = action(QStringLiteral("改市價 F7"), QKeySequence(Qt::Key_F7));
    actF8 = action(QStringLiteral("改量 F8"), QKeySequence(Qt::Key_F8));
    actF11 = action(QStringLiteral("顯示全部 F11"), QKeySequence(Qt::Key_F11));
    // The button was made without text because it takes caption and enabled state from this
    // action.
    btnAllShow->setDefaultAction(actF11);
    connect(actF11, &QAction::triggered, this, &TfrmXOdrs::ShowAllXOdrs);
    connect(btnReloadOdrs, &QToolButton::clicked, this, &TfrmXOdrs::ShowAllXOdrs);
    connect(actF2, &QAction::triggered, this, &TfrmXOdrs::ToggleXMats);

    auto* tools = new QHBoxLayout;
    // A default action passes its text and enabled state on to the button, so OnSelectRowsChanged
    // has to switch only the actions.
    auto actionButton = [&](QAction* a) {
        auto* b = new QToolButton(this);
        b->setDefaultAction(a);
        tools->addWidget(b);
        return b;
    };
    btnCancelXOdr = actionButton(actF4);
    LMDSpeedButton2 = actionButton(actF5);
    LMDSpeedButton5 = actionButton(actF8);
    btnF2 = actionButton(actF2);
    tools->addSpacing(10);
    btmZoomOut = Button(QStringLiteral("放大"), this);
    btnZoomIn = Button(QStringLiteral("縮小"), this);
    LMDSpeedButton3 = Button(QStringLiteral("恢復欄位"), this);
    btnExport = Button(QStringLiteral("匯出"), this);
    btnExport->setToolTip(QStringLiteral("輸出Excel"));
    btnAutoSize = Button(QStringLiteral("欄寬"), this);
    btnAutoSize->setToolTip(QStringLiteral("自動調整欄寬"));
    for (QToolButton* b : {btmZoomOut, btnZoomIn, LMDSpeedButton3, btnExport, btnAutoSize}) tools->addWidget(b);
    tools->addStretch(1);
    // Go by the captions here: btmZoomOut enlarges by one point and btnZoomIn shrinks by one.
    connect(btmZoomOut, &QToolButton::clicked, this, [this] { Zoom(1); });
    connect(btnZoomIn, &QToolButton::clicked, this, [this] { Zoom(-1); });
    connect(LMDSpeedButton3, &QToolButton::clicked, this, &TfrmXOdrs::ResetGridXOdrs);
    connect(btnAutoSize, &QToolButton::clicked, this, &TfrmXOdrs::AutoSizeCol);

    SaveDialog1 = MakeSaveDialog(this, QStringLiteral("xlsx"));
    connect(btnExport, &QToolButton::clicked, this, [this] {
        if (SaveDialog1->exec() == QDialog::Accepted && !SaveDialog1->selectedFiles().isEmpty())
            ExportGridXOdrs(SaveDialog1->selectedFiles().constFirst());
    });

    GridXOdrs = new QTableView(this);
    GridXOdrs->setObjectName(QStringLiteral("GridXOdrs"));
    GridXOdrs->setModel(&model);
    // The view creates its selection model inside setModel, so it can be handed over only after
    // that call. The selectionChanged connection further down depends on the same order.
    model.SetSelectionModel(GridXOdrs->selectionModel());
    model.BaseFont = GridXOdrs->font();
    GridXOdrs->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridXOdrs->setSelectionMode(QAbstractItemView::ExtendedSelection);
    GridXOdrs->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridXOdrs->setWordWrap(false);
    // The view does not take ownership of a delegate; the grid passed as parent does.
    GridXOdrs->setItemDelegate(NewButtonDelegate(model, GridXOdrs));
    GridXOdrs->verticalHeader()->hide();
    // Keeps the user from dragging row heights, while setRowHeight from code still works for
    // orders that need two lines.
    GridXOdrs->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    GridXOdrs->verticalHeader()->setDefaultSectionSize(kDefaultRowHeight);
    QHeaderView* header = GridXOdrs->horizontalHeader();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    // A column sized 0 (the hidden account, "基準價") stays 0.
    header->setMinimumSectionSize(0);
    header->setFixedHeight(kDefaultRowHeight + 1);
    connect(header, &QHeaderView::sectionClicked, this, &TfrmXOdrs::HeaderClicked);
    connect(header, &QHeaderView::sectionMoved, this, &TfrmXOdrs::ColumnMoved);
    // Mouse presses reach the viewports and not the header or table themselves, so the filter must
    // sit there.
    header->viewport()->installEventFilter(this);
    GridXOdrs->viewport()->installEventFilter(this);
    connect(GridXOdrs, &QTableView::doubleClicked, this,
            [this](const QModelIndex& i) { GridXOdrsDblClickCell(i.row(), i.column()); });
    connect(GridXOdrs, &QTableView::clicked, this, [this](const QModelIndex& i) {
        const TXOdrCol* col = model.Col(i.column());
        if (col && IsButtonCol(col->ColType()) && !model.CellText(i.row(), i.column()).isEmpty())
            GridXOdrsButtonClick(i.row(), i.column());
    });
    connect(GridXOdrs->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TfrmXOdrs::OnSelectRowsChanged);
    // A fill for a selected order can change what may be done with it, so it takes the same path
    // as a new selection.
    connect(&model, &TXOdrsModel::SelectedRowFilled, this, &TfrmXOdrs::OnSelectRowsChanged);
    // Only the new rows are handled here. The connection comes after setModel, so the view has
    // already made its own rows by the time their heights are set.
    connect(&model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) {
                ApplyRowHeights(first, last);
                FitTextColumns(first, last);
            });
    // An empty model gives a last row of -1, and both loops then do nothing.
    connect(&model, &QAbstractItemModel::modelReset, this, [this] {
        ApplyRowHeights(0, model.rowCount() - 1);
        FitTextColumns(0, model.rowCount() - 1);
    });
    // F11 is of use only while a column filter narrows the list, so its state follows the model's
    // flag after each reload.
    connect(&model, &TXOdrsModel::Reloaded, this, [this] {
        actF11->setEnabled(model.Filtered);
        OnSelectRowsChanged();
    });
    connect(btnSelAll, &QToolButton::clicked, this, [this] {
        GridXOdrs->selectAll();
        OnSelectRowsChanged();
    });

    pmFilter = new QMenu(this);
    miHideCol = new QAction(QStringLiteral("隱藏欄位(&H)"), this);
    miInsertCol = new QMenu(QStringLiteral("插入欄位 (&I)"), this);
    R1 = new QAction(QStringLiteral("恢復預設(&R)"), this);
    // The column is read when the item is chosen, not when the connection is made;
    // GridXOdrsMouseDown sets pmFilterTag before each opening of the menu.
    connect(miHideCol, &QAction::triggered, this, [this] { HideColumn(pmFilterTag); });
    connect(R1, &QAction::triggered, this, &TfrmXOdrs::ResetGridXOdrs);
    connect(miInsertCol, &QMenu::triggered, this,
            [this](QAction* a) { InsertColumn(pmFilterTag, TXOdrColItem(a->data().toInt())); });

    // Every quick-filter control reloads in full.
    for (QRadioButton* rb : {rb101, rb102, rb103, rb104, rb105})
        connect(rb, &QRadioButton::clicked, this, &TfrmXOdrs::QuickFilterChanged);
    // The clicked signal does not fire for setChecked, so restoring a box from the ini causes no
    // reload.
    for (QCheckBox* b : {cb001, cb002, cb_Stk, cb_Ftr, cb_Opt, cb_ExFtr, cb301, cb302})
        connect(b, &QCheckBox::clicked, this, &TfrmXOdrs::QuickFilterChanged);
    connect(cb201, &QCheckBox::clicked, this, [this] {
        DefUpdateCnt = sedtDefUpdate->value();
        UpdateTimer->stop();
        L001->hide();
        QuickFilterChanged();
    });
    connect(sedtDefUpdate, &QSpinBox::valueChanged, this, [this](int v) {
        DefUpdateCnt = v;
        if (iniUser_) iniUser_->WriteInteger(kSection, QStringLiteral("UpdateTime"), v);
    });
    // Hiding the account column is a matter of width alone: the choice is stored and AutoSizeCol
    // applies it, without a reload.
    connect(cb003, &QCheckBox::clicked, this, [this] {
        if (iniUser_) iniUser_->WriteBool(kSection, QStringLiteral("cb003"), cb003->isChecked());
        AutoSizeCol();
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addLayout(bar);
    layout->addLayout(tools);
    layout->addWidget(pnlUpdate);
    layout->addWidget(GridXOdrs, 1);

    // "全部帳戶" first, then the accounts as the hub lists them.
    if (TOdrEntry* entry = OdrEntry()) entry->SetCbxAccs(cbxAccs);
    // Goes in after the accounts have been filled in, so that it comes first. Its 0 turns into a
    // null account, which QuickFilterChanged passes on as the account filter.
    cbxAccs->insertItem(0, QStringLiteral("全部帳戶"), QVariant::fromValue(quintptr(0)));
    cbxAccs->setCurrentIndex(0);
    // Connected after the first index is set, so building the window does not start a reload.
    connect(cbxAccs, &QComboBox::currentIndexChanged, this, &TfrmXOdrs::QuickFilterChanged);

    model.Filtered = false;
    LoadGridXOdrsCols(false);
    if (iniUser_) {
        cb201->setChecked(iniUser_->ReadBool(kSection, QStringLiteral("cb201"), true));
        cb003->setChecked(iniUser_->ReadBool(kSection, QStringLiteral("cb003"), false));
        // Unlike clicked, valueChanged also fires for setValue. Without the blocker the number
        // just read would be written straight back to the ini; DefUpdateCnt is set by hand below
        // instead.
        const QSignalBlocker quiet(sedtDefUpdate);
        sedtDefUpdate->setValue(iniUser_->ReadInteger(kSection, QStringLiteral("UpdateTime"), 30));
    }
    DefUpdateCnt = sedtDefUpdate->value();
    UpdateTimer->stop();
    L001->hide();
    if (iniUser_) {
        // With no stored font the grid keeps its present one, but the stored row height, or 20 by
        // default, is still applied.
        const std::optional<TFont> font = iniUser_->ReadFont(kSection, QStringLiteral("Font"), std::nullopt);
        const QFont f = font ? FromStoredFont(*font, GridXOdrs->font()) : GridXOdrs->font();
        ApplyGridFont(f,
                      StoredRowHeight(iniUser_->ReadInteger(kSection, QStringLiteral("RowHeight"), kDefaultRowHeight)));
    }

    ConnectActions();
    // The first window to come takes the place. The destructor clears it only if it still points
    // to this window, so another holder is left alone.
    if (!OdrViews().XOdrs) OdrViews().XOdrs = this;
    FormCreate();
}

TfrmXOdrs::~TfrmXOdrs()
{
    if (OdrViews().XOdrs == this) OdrViews().XOdrs = nullptr;
    // Gives the slot up before the rest is torn down, so that look-ups through it do not reach a
    // window that is half gone.
    instanceSlot_.Reset();
    if (iniUser_) {
        QString cols;
        // Starts at 1 to leave out the row numbers. Entries follow the model's order and not the
        // order on screen: the first one is written as 001, then a comma, the name and a
        // semicolon.
        for (int c = 1; c < model.columnCount(); ++c)
            if (const TXOdrCol* col = model.Col(c))
                cols += QStringLiteral("%1").arg(c, 3, 10, QLatin1Char('0')) + u',' + col->Name() + u';';
        iniUser_->WriteString(kSection, QStringLiteral("Cols"), cols);
        WritePlacement();
    }
}

void TfrmXOdrs::WritePlacement()
{
    // Dereferences iniUser_ without a test; both the destructor and closeEvent check it before
    // calling.
    WriteWindowPlace(*iniUser_, kSection, *this);
}

bool TfrmXOdrs::FShowing() const { return isVisible(); }

// Each show refreshes the button states and reloads the list, which also drops the column filters.
// The stored window place is read only the first time, so a later show leaves the window where the
// user put it.
void TfrmXOdrs::showEvent(QShowEvent* event)
{
    T_FrmBase::showEvent(event);
    QelLog(QStringLiteral("TfrmXOdrs.FormShow"));
    InitGridXOdrs();
    if (iniUser_ && !placed_) {
        ReadWindowPlace(*iniUser_, kSection, *this);
    }
    placed_ = true;
    ShowAllXOdrs();
}

// Closing is the moment when columns dragged or resized by hand reach the config ini, since
// ColumnMoved stores nothing. The destructor saves the placement but not these widths.
void TfrmXOdrs::closeEvent(QCloseEvent* event)
{
    if (iniUser_) {
        iniUser_->WriteBool(kSection, QStringLiteral("Show"), false);
        WritePlacement();
    }
    SaveGridXOdrsCols();
    // Only hidden: the one instance lives to the end.
    hide();
    event->ignore();
}

void TfrmXOdrs::InitGridXOdrs()
{
    QelLog(QStringLiteral("TfrmXOdrs.InitGridXOdrs"));
    // Read at each show, so a changed setting takes effect the next time the window opens. Without
    // a settings dialog the button stays hidden.
    btnAllDel->setVisible(dlgConfig() && dlgConfig()->AllDel());
    ApplyRowHeights(0, model.rowCount() - 1);
}

// Drops the filters set on single columns but leaves the quick filter as it is, so the list shows
// everything that the controls in the top bar allow.
void TfrmXOdrs::ShowAllXOdrs()
{
    QelLog(QStringLiteral("procedure TfrmXOdrs.ShowAllXOdrs;"));
    L002->setText(FormatDateTime(QStringLiteral("hh:nn:ss"), NowUtc8()));
    model.ClearColumnFilters();
    model.ReloadGridXOdrs(false);
    // Comes after the reload because the Reloaded handler sets F11 from this same flag; the two
    // lines settle the final state.
    model.Filtered = false;
    actF11->setEnabled(false);
}

// Reads all controls anew on every change instead of tracking which one moved. Because it ends in
// ShowAllXOdrs, touching any of them also clears the column filters.
void TfrmXOdrs::QuickFilterChanged()
{
    TXOdrsQuickFilter& q = model.Quick;
    q.Acc = AccObj();
    // The last case needs no test: the buttons are exclusive, so if none of the first four is
    // checked it is rb105.
    q.Status = rb101->isChecked()   ? TXOdrsStatusClass::Dealt
               : rb102->isChecked() ? TXOdrsStatusClass::Working
               : rb103->isChecked() ? TXOdrsStatusClass::Accepted
               : rb104->isChecked() ? TXOdrsStatusClass::Error
                                    : TXOdrsStatusClass::All;
    q.Buy = cb001->isChecked();
    q.Sell = cb002->isChecked();
    q.Stk = cb_Stk->isChecked();
    q.Ftr = cb_Ftr->isChecked();
    q.Opt = cb_Opt->isChecked();
    q.ExFtr = cb_ExFtr->isChecked();
    q.Normal = cb301->isChecked();
    q.After = cb302->isChecked();
    ShowAllXOdrs();
}

// Begins from a clean state, with the order actions off and the fills window empty, and then
// enables what the selection permits. One order allows copying, and changing or cancelling if it
// can still be cancelled. Several orders allow only cancelling, and one cancellable order among
// them is enough.
void TfrmXOdrs::OnSelectRowsChanged()
{
    QelLog(QStringLiteral("TfrmXOdrs.OnSelectRowsChanged"));
    for (QAction* a : {actF3, actF4, actF5, actF7, actF6, actF8}) a->setEnabled(false);
    if (frmXMats()) frmXMats()->SetXOdr(nullptr);
    // Must stop here for an empty list, or the signal below would name -1 as its last row.
    if (model.rowCount() == 0) return;
    const QList<TOdrObj*> chosen = model.SelectedOrders();
    // The row-number colours follow the selection.
    emit model.dataChanged(model.index(0, 0), model.index(model.rowCount() - 1, 0));
    // The two order classes are asked separately through their own CanCancel; an object of neither
    // kind counts as not cancellable.
    auto canCancel = [](TOdrObj* o) {
        if (auto* x = dynamic_cast<TXOdr*>(o)) return x->CanCancel();
        if (auto* s = dynamic_cast<TOdr*>(o)) return s->CanCancel();
        return false;
    };
    if (chosen.size() == 1) {
        actF3->setEnabled(true);
        // The fills window takes the two kinds through different setters, and each setter clears
        // the other kind.
        if (frmXMats()) {
            if (auto* x = dynamic_cast<TXOdr*>(chosen.front())) frmXMats()->SetXOdr(x);
            else frmXMats()->SetOdr(dynamic_cast<TOdr*>(chosen.front()));
        }
        const bool can = canCancel(chosen.front());
        for (QAction* a : {actF4, actF5, actF7, actF8}) a->setEnabled(can);
    } else if (chosen.size() > 1) {
        actF4->setEnabled(std::any_of(chosen.begin(), chosen.end(), canCancel));
    }
}

// Gives nullptr when no order or more than one is selected, and also when the single one is of the
// other kind. SelectedOdr works the same way for TOdr.
TXOdr* TfrmXOdrs::SelectedXOdr() const
{
    const QList<TOdrObj*> chosen = model.SelectedOrders();
    return chosen.size() == 1 ? dynamic_cast<TXOdr*>(chosen.front()) : nullptr;
}

TOdr* TfrmXOdrs::SelectedOdr() const
{
    const QList<TOdrObj*> chosen = model.SelectedOrders();
    return chosen.size() == 1 ? dynamic_cast<TOdr*>(chosen.front()) : nullptr;
}

// A null result means either that all accounts are chosen or that the box has no current entry;
// callers cannot tell the two apart.
TAccObj* TfrmXOdrs::AccObj() const
{
    const int i = cbxAccs->currentIndex();
    return i >= 0 ? EntryObj(cbxAccs, i) : nullptr;
}

// The cast gives nullptr when the chosen account is of the other kind, so at most one of Acc and
// XAcc is meant to answer for a plain entry.
TAcc* TfrmXOdrs::Acc() const { return dynamic_cast<TAcc*>(AccObj()); }

TXAcc* TfrmXOdrs::XAcc() const { return dynamic_cast<TXAcc*>(AccObj()); }

void TfrmXOdrs::SetAccObj(TAccObj* obj)
{
    // Null has to be refused, because it would match the entry for all accounts, whose stored
    // pointer is 0.
    if (!obj) return;
    for (int i = 0; i < cbxAccs->count(); ++i)
        if (EntryObj(cbxAccs, i) == obj) {
            // If this changes the index, currentIndexChanged runs QuickFilterChanged and the list
            // reloads. An account not in the box leaves the choice as it was.
            cbxAccs->setCurrentIndex(i);
            return;
        }
}

void TfrmXOdrs::SetAcc(TAcc* acc) { SetAccObj(acc); }

void TfrmXOdrs::SetXAcc(TXAcc* xacc) { SetAccObj(xacc); }

// Only enlarges rows that need two lines, for instance from 20 to 40, and leaves the others at the
// height they have. Where a row may go back from double to single, HeaderClicked and ApplyGridFont
// set both heights instead.
void TfrmXOdrs::ApplyRowHeights(int first, int last)
{
    const int h = GridXOdrs->verticalHeader()->defaultSectionSize();
    for (int row = first; row <= last; ++row)
        if (model.DoubleHeight(row)) GridXOdrs->setRowHeight(row, 2 * h);
}

void TfrmXOdrs::HeaderClicked(int section)
{
    if (section == 0) {
        // The top-left cell selects every row.
        GridXOdrs->selectAll();
        OnSelectRowsChanged();
        return;
    }
    // A second click on the same column turns the order round; a click on another column starts
    // ascending. Coming from elsewhere, three clicks on column 4 give ascending, descending,
    // ascending.
    sortOrder_ = section == sortColumn_ && sortOrder_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    sortColumn_ = section;
    model.sort(section, sortOrder_);
    // Heights follow the orders to their new rows.
    const int h = GridXOdrs->verticalHeader()->defaultSectionSize();
    for (int row = 0; row < model.rowCount(); ++row) GridXOdrs->setRowHeight(row, model.DoubleHeight(row) ? 2 * h : h);
}

// ---- Column layout ------------------------------------------------------------------------

void TfrmXOdrs::ApplyColumnWidths()
{
    QHeaderView* header = GridXOdrs->horizontalHeader();
    // The display order starts as the model's.
    arranging_ = true;
    // Every position below v is already right when v is reached, so one pass is enough. With the
    // order 0, 2, 1 on screen, step 1 moves column 1 from place 2 to place 1 and gives 0, 1, 2.
    for (int v = 0; v < header->count(); ++v)
        if (header->logicalIndex(v) != v) header->moveSection(header->visualIndex(v), v);
    arranging_ = false;
    // The row numbers have a fixed width of their own, as they are not among the stored columns.
    GridXOdrs->setColumnWidth(0, kRowNumberWidth);
    for (int c = 1; c < model.columnCount(); ++c) GridXOdrs->setColumnWidth(c, model.Col(c)->ColWidth);
}

// Builds the columns from the config ini, or from the built-in table when def is true or nothing
// usable is stored. The order of the stored lines becomes the order of the columns, which works
// because SaveGridXOdrsCols writes them as they stand on screen.
void TfrmXOdrs::LoadGridXOdrsCols(bool def)
{
    QStringList stored;
    if (iniConfig_) iniConfig_->ReadSectionValues(kGridSection, &stored);
    stored.removeIf([](const QString& line) { return !line.startsWith(QStringLiteral("xoc")); });
    std::vector<std::unique_ptr<TXOdrCol>> cols;
    if (def || stored.isEmpty()) {
        for (const TXOdrColRec& rec : XOdrColRecs()) cols.push_back(std::make_unique<TXOdrCol>(rec));
        model.SetColumns(std::move(cols), false);
        ApplyColumnWidths();
        // Runs AutoSizeCol through the button's connection. That also saves the layout, so the
        // default columns are in the ini from then on.
        btnAutoSize->click();
        return;
    }
    for (const QString& line : stored) {
        // Without an equals sign indexOf gives -1, and left(-1) returns the whole line, so a bare
        // name is still recognised as a column.
        const qsizetype eq = line.indexOf(u'=');
        const QString key = line.left(eq);
        const auto& recs = XOdrColRecs();
        const auto rec =
            std::find_if(recs.begin(), recs.end(), [&](const TXOdrColRec& r) { return key == QLatin1String(r.sId); });
        // Names not found in the built-in table are passed over, so an entry that is not known
        // here does not stop the rest from loading.
        if (rec == recs.end()) continue;
        auto col = std::make_unique<TXOdrCol>(*rec);
        bool ok = false;
        // The flag ok stays false for a missing or unreadable number. A value of 60 goes through
        // StoredColumnWidth, while "abc" or nothing at all gives 37.
        const int width = eq < 0 ? 0 : line.mid(eq + 1).trimmed().toInt(&ok);
        col->ColWidth = ok ? StoredColumnWidth(width) : kStoredWidthDefault;
        cols.push_back(std::move(col));
    }
    model.SetColumns(std::move(cols), true);
    ApplyColumnWidths();
}

void TfrmXOdrs::SaveGridXOdrsCols()
{
    if (!iniConfig_) return;
    const QHeaderView* header = GridXOdrs->horizontalHeader();
    // The old entries must go first: columns since removed would otherwise remain, and the lines
    // would not follow the new order.
    iniConfig_->EraseSection(kGridSection);
    // Walks the places on screen, not the model's columns, so that dragging a column survives a
    // reload of the layout. Place 0 is left out because ColumnMoved keeps the row numbers there.
    for (int v = 1; v < header->count(); ++v) {
        const int c = header->logicalIndex(v);
        if (const TXOdrCol* col = model.Col(c))
            iniConfig_->WriteInteger(kGridSection, col->Name(), header->sectionSize(c));
    }
    // A file that cannot be written is only logged; the window goes on with the layout it shows.
    try {
        iniConfig_->SaveToFile();
    } catch (const EFileError& e) {
        QelLog(e.text());
    }
}

void TfrmXOdrs::ResetGridXOdrs()
{
    LoadGridXOdrsCols(true);
    SaveGridXOdrsCols();
    ReloadGridXOdrs(false);
    // Loading the defaults has already sized the columns once, but to the rows of that moment;
    // after the reload they are fitted again.
    btnAutoSize->click();
}

// The account column is hidden only while one account is chosen. In the view of all accounts the
// rows may belong to different ones, so the column is still needed.
bool TfrmXOdrs::isHideAcc() const { return cb003->isChecked() && AccObj() != nullptr; }

// Fits every column to its contents plus 10 pixels, so 50 becomes 60, and only then applies the
// fixed and zero widths; in the other order the fitting would undo them. The result is saved at
// once, zero widths included.
void TfrmXOdrs::AutoSizeCol()
{
    for (int c = 1; c < model.columnCount(); ++c) {
        GridXOdrs->resizeColumnToContents(c);
        GridXOdrs->setColumnWidth(c, GridXOdrs->columnWidth(c) + kAutoSizePad);
    }
    // ColumnOf is trusted only above 0, here and below: 0 is the row-number column, and a column
    // not shown must not be resized.
    for (TXOdrColItem kind : {xocOP1, xocOP2, xocOP3})
        if (const int c = model.ColumnOf(kind); c > 0) GridXOdrs->setColumnWidth(c, kButtonColWidth);
    if (const int c = model.ColumnOf(xocAcc); c > 0 && isHideAcc()) GridXOdrs->setColumnWidth(c, 0);
    // Editions without a reference price.
    if (const int c = model.ColumnOf(xocBPrice); c > 0 && Product_NO == 0) GridXOdrs->setColumnWidth(c, 0);
    SaveGridXOdrsCols();
}

// Only widens, so a width the user made larger is kept. If the longest line takes 57 pixels, the
// need is 67: a column of 50 grows to 67, one of 80 stays.
void TfrmXOdrs::FitTextColumns(int first, int last)
{
    // The columns were sized to what was there when the list opened, often
    // only their captions; a hidden or zero-width column stays so.
    for (TXOdrColItem kind : {xocAcc, xocX}) {
        const int c = model.ColumnOf(kind);
        if (c <= 0 || GridXOdrs->isColumnHidden(c) || GridXOdrs->columnWidth(c) == 0) continue;
        int need = 0;
        for (int r = std::max(first, 0); r <= last && r < model.rowCount(); ++r) {
            const QModelIndex i = model.index(r, c);
            // A cell may have a font of its own, which has to be measured instead of the grid's.
            const QVariant font = i.data(Qt::FontRole);
            const QFontMetrics metrics(font.isValid() ? font.value<QFont>() : GridXOdrs->font());
            for (const QString& line : i.data().toString().split(u'\n'))
                need = std::max(need, metrics.horizontalAdvance(line) + kAutoSizePad);
        }
        if (need > GridXOdrs->columnWidth(c)) GridXOdrs->setColumnWidth(c, need);
    }
}

// The header reports a move after making it, so a forbidden one is undone by moving the section
// back. Dragging column 3 to place 0 leads to a move from 0 to 3. The flag is needed because that
// move sends the same signal again.
void TfrmXOdrs::ColumnMoved(int logical, int oldVisual, int newVisual)
{
    if (arranging_) return;
    QelLog(QStringLiteral("TfrmXOdrs.GridXOdrsColumnMove"));
    // The row numbers stay first.
    if (logical == 0 || newVisual == 0) {
        arranging_ = true;
        GridXOdrs->horizontalHeader()->moveSection(newVisual, oldVisual);
        arranging_ = false;
    }
}

// ---- Menus and clicks -----------------------------------------------------------------------

bool TfrmXOdrs::eventFilter(QObject* watched, QEvent* event)
{
    // Only looks at the press and passes it on to the base class, so selecting, sorting and
    // dragging still work.
    if (event->type() == QEvent::MouseButtonPress) {
        auto* press = static_cast<QMouseEvent*>(event);
        // The header and the rows scroll sideways together and the vertical header is hidden, so
        // the same x finds the column in both viewports.
        const int x = press->position().toPoint().x();
        if (watched == GridXOdrs->horizontalHeader()->viewport() || watched == GridXOdrs->viewport())
            GridXOdrsMouseDown(press->button(), GridXOdrs->horizontalHeader()->logicalIndexAt(x),
                               press->globalPosition().toPoint());
    }
    return T_FrmBase::eventFilter(watched, event);
}

void TfrmXOdrs::GridXOdrsMouseDown(Qt::MouseButton button, int column, const QPoint& globalPos)
{
    if (button != Qt::RightButton) {
        QelLog(QStringLiteral("TfrmXOdrs.GridXOdrsMouseDown end"));
        return;
    }
    QelLog(QStringLiteral("TfrmXOdrs.GridXOdrsMouseDown Start"));
    TXOdrCol* col = model.Col(column);
    if (!col) return;
    // The menu is opened with popup, which returns at once, so the column must be kept in a member
    // for the items chosen later.
    pmFilterTag = column;
    BuildFilterMenu(*col);
    pmFilter->popup(globalPos);
}

void TfrmXOdrs::BuildFilterMenu(TXOdrCol& col)
{
    // The value items and their group go with the last opening.
    qDeleteAll(pmFilter->findChildren<QActionGroup*>(Qt::FindDirectChildrenOnly));
    // Deletes the actions that the menu owns, such as the old filter values. The fixed items
    // belong to the window and survive, so they can be added again.
    pmFilter->clear();
    pmFilter->addAction(miHideCol);
    pmFilter->addMenu(miInsertCol);
    pmFilter->addAction(R1);
    miInsertCol->clear();
    // Columns are offered for insertion only when at least two stand beside the row numbers; a
    // null entry in XOdrCols marks one that is not shown.
    if (model.columnCount() > 2)
        for (const TXOdrColRec& rec : XOdrColRecs())
            if (!model.XOdrCols[rec.Id])
                miInsertCol->addAction(DispStr(QString::fromUtf16(rec.Caption)))->setData(int(rec.Id));
    miInsertCol->menuAction()->setVisible(!miInsertCol->isEmpty());
    miHideCol->setVisible(!IsButtonCol(col.ColType()));
    // For a column without a filter the menu ends here, with the layout items only.
    if (!col.CanFilter()) return;

    QStringList values;
    auto day = [&values](const TTodayList& list) {
        for (qsizetype i = 0; i < list.count(); ++i) values << list.key(i);
    };
    switch (col.ColType()) {
    // The blank stands for rows that are neither call nor put; a double click on such a row yields
    // the same blank.
    case xocCP: values = {QStringLiteral("C"), QStringLiteral("P"), QStringLiteral(" ")}; break;
    case xocMsg:
        values = {QStringLiteral("已成交"), QStringLiteral("部分成交"), QStringLiteral("已取消"),
                  QStringLiteral("錯誤單")};
        break;
    case xocAcc: day(TodayAccs); break;
    case xocX: day(TodayIds); break;
    case xocXname: day(TodayNames); break;
    case xocBS: day(TodayBSs); break;
    case xocSource: day(TodaySources); break;
    default: return; // the other filterable columns offer no values
    }
    // Makes the values exclusive, so only one is ticked. The menu is its parent, which is how the
    // next build finds and deletes it.
    auto* group = new QActionGroup(pmFilter);
    auto item = [&](const QString& text, bool checked) {
        QAction* a = pmFilter->addAction(text);
        a->setCheckable(true);
        a->setChecked(checked);
        // Carries the kind of column and not its position, so the click finds the right column
        // wherever it stands.
        a->setData(int(col.ColType()));
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, a] { MenuFilterClick(a); });
    };
    item(kShowAll, col.FilterStr.isEmpty());
    pmFilter->addSeparator();
    // Compares keys and not whole captions, because the stored filter may be just the leading part
    // of an entry.
    const QString current = FilterKey(col.ColType(), col.FilterStr);
    for (const QString& v : values) item(v, FilterKey(col.ColType(), v) == current);
}

void TfrmXOdrs::MenuFilterClick(QAction* item)
{
    const auto kind = TXOdrColItem(item->data().toInt());
    TXOdrCol* col = model.XOdrCols[kind];
    if (!col) return;
    const QString text = item->text();
    // An empty filter text means no filter, which is why the item for showing all stores an empty
    // string and not its caption.
    col->FilterStr = text == kShowAll ? QString() : FilterKey(kind, text);
    emit model.headerDataChanged(Qt::Horizontal, 0, model.columnCount() - 1);
    // Uses this reload and not ShowAllXOdrs, which would clear the filter just set.
    ReloadGridXOdrs(false);
}

// Removes the column from the model, stores what is left and builds the columns again from that.
// When the last one goes, nothing is left to store and the load falls back to the default set.
void TfrmXOdrs::HideColumn(int column)
{
    if (!model.Col(column)) return;
    model.RemoveColumn(column);
    SaveGridXOdrsCols();
    LoadGridXOdrsCols(false);
    ReloadGridXOdrs(false);
}

void TfrmXOdrs::InsertColumn(int column, TXOdrColItem kind)
{
    // A kind can be shown only once, so a second insertion is ignored.
    if (model.XOdrCols[kind] || !model.Col(column)) return;
    QHeaderView* header = GridXOdrs->horizontalHeader();
    model.InsertColumn(column, kind);
    // Just left of the column the menu was opened on, wherever it shows.
    const int there = header->visualIndex(column + 1);
    const int made = header->visualIndex(column);
    arranging_ = true;
    // Taking a section out shifts those to its right by one. With the new column at 2 and the
    // clicked one at 5, the target is 4: the clicked one slips to 4 and is pushed back to 5. With
    // the new one at 6 and the clicked one at 3, the target is 3 itself.
    header->moveSection(made, made < there ? there - 1 : there);
    arranging_ = false;
    // A new column has no stored width, so it starts wide enough for a price of this length.
    GridXOdrs->setColumnWidth(column, QFontMetrics(GridXOdrs->font()).horizontalAdvance(QStringLiteral("999.99")) + 4);
    SaveGridXOdrsCols();
    ReloadGridXOdrs(false);
}

// A double click filters the list by the value of the cell, after some extra work for particular
// orders. The extra steps run even for columns that cannot be filtered, as that test comes after
// them.
void TfrmXOdrs::GridXOdrsDblClickCell(int row, int column)
{
    TXOdrCol* col = model.Col(column);
    TOdrObj* obj = model.RowObj(row);
    if (!col || !obj) return;
    QelLog(QStringLiteral("TfrmXOdrs.GridXOdrsDblClickCell"));
    TXOdr* x = model.RowXOdr(row);
    TOdr* s = model.RowOdr(row);
    const TXOdrColItem kind = col->ColType();
    if (kind == xocMsg && x && x->ErrCode() == u"E48" && Get308) Get308(x);
    if (IsDemo && x) {
        Prompts().ShowMessage(x->OC_Str());
        QString fills;
        for (qsizetype i = 0; i < x->XMats->count(); ++i)
            if (const TXMat* m = x->XMats->GetXMat(i)) fills += QString::number(m->Qty()) + m->OC_Str() + u';';
        Prompts().ShowMessage(fills);
    }
    if (!col->CanFilter()) return;
    QString value;
    switch (kind) {
    case xocAcc: value = model.CellText(row, column).left(7); break;
    case xocCP:
        // Taken from the order and not from the cell's text, so that the value is one of the three
        // that the filter menu offers.
        value = !x                  ? QStringLiteral(" ")
                : x->CP() == cpCall ? QStringLiteral("C")
                : x->CP() == cpPut  ? QStringLiteral("P")
                                    : QStringLiteral(" ");
        break;
    // A row without a TXOdr is taken to hold a TOdr, so s must not be null here. The filter uses
    // the class of the status, not the message shown in the cell.
    case xocMsg: value = x ? XOdrStatusClass(*x) : OdrStatusClass(*s); break;
    default: value = model.CellText(row, column); break;
    }
    // Works as a switch: a double click on "C" sets the filter to "C", and another one on "C"
    // removes it.
    col->FilterStr = col->FilterStr == value ? QString() : value;
    emit model.headerDataChanged(Qt::Horizontal, 0, model.columnCount() - 1);
    ReloadGridXOdrs(false);
}

void TfrmXOdrs::GridXOdrsButtonClick(int row, int column)
{
    QelLog(QStringLiteral("TfrmXOdrs.GridXOdrsButtonClick"));
    const TXOdrCol* col = model.Col(column);
    if (!col || row < 0 || row >= model.rowCount()) return;
    // The actions work on the selection, so the clicked row must become the only one selected
    // before any of them is triggered.
    GridXOdrs->selectionModel()->select(model.index(row, 0),
                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Called directly because selectionChanged is not sent when the row was already the only one
    // selected; the actions must be up to date before the trigger.
    OnSelectRowsChanged();
    // A disabled action ignores trigger, so a button on an order that can no longer be cancelled
    // does nothing.
    switch (col->ColType()) {
    case xocOP1: actF4->trigger(); break;
    case xocOP2: actF8->trigger(); break;
    case xocOP3: actF5->trigger(); break;
    default: break;
    }
    // The action may have shortened the list. If row 9 was clicked and 9 rows remain, row 8
    // becomes current; an empty list gives -1 and is left alone.
    const int at = std::min(row, model.rowCount() - 1);
    if (at >= 0)
        GridXOdrs->selectionModel()->setCurrentIndex(model.index(at, std::min(column, model.columnCount() - 1)),
                                                     QItemSelectionModel::NoUpdate);
}

// ---- Zoom, fills, export ------------------------------------------------------------------------

void TfrmXOdrs::ApplyGridFont(const QFont& font, int rowHeight)
{
    // The grid, its header and the model's BaseFont have to change together, or the cells and the
    // widths measured for them would use different fonts.
    GridXOdrs->setFont(font);
    GridXOdrs->horizontalHeader()->setFont(font);
    model.BaseFont = font;
    // The default size is also the single height that ApplyRowHeights and HeaderClicked read
    // later, so it must be set along with the present rows.
    GridXOdrs->verticalHeader()->setDefaultSectionSize(rowHeight);
    GridXOdrs->horizontalHeader()->setFixedHeight(rowHeight + 1);
    for (int row = 0; row < model.rowCount(); ++row)
        GridXOdrs->setRowHeight(row, model.DoubleHeight(row) ? 2 * rowHeight : rowHeight);
}

void TfrmXOdrs::Zoom(int step)
{
    QFont f = GridXOdrs->font();
    const int size = PointSize(f);
    // Shrinking stops at 8 points: 9 goes to 8, and 8 stays. Growing has no limit here.
    if (step > 0 || size > kMinFontSize) f.setPointSize(size + step);
    const int rowHeight = QFontMetrics(f).height() + 8; // the height of "泥"
    ApplyGridFont(f, rowHeight);
    if (iniUser_) {
        // Height and font are stored as a pair, since the constructor applies both in one call.
        iniUser_->WriteInteger(kSection, QStringLiteral("RowHeight"), rowHeight);
        iniUser_->WriteFont(kSection, QStringLiteral("Font"), ToStoredFont(f));
    }
    // Text widths change with the font, so the columns are fitted again.
    AutoSizeCol();
}

void TfrmXOdrs::ToggleXMats()
{
    // Qt has already flipped the check mark of the action when this runs, so it must be taken back
    // if there is no window to show.
    if (!frmXMats()) {
        actF2->setChecked(false);
        return;
    }
    const bool show = !frmXMats()->isVisible();
    frmXMats()->setVisible(show);
    // Set from the real state of the window, because the fills window can also be closed by itself
    // and the mark would then be out of step.
    actF2->setChecked(show);
}

// Returns true only if the file was written. On failure the log gets the file name and the reason,
// and the user sees the reason.
bool TfrmXOdrs::ExportGridXOdrs(const QString& fileName)
{
    QString error;
    const QString file = XlsxFileName(fileName);
    if (SaveGridToXlsx(*GridXOdrs, file, &error)) return true;
    QelLog(QStringLiteral("TfrmXOdrs.btnExportClick ") + file + QStringLiteral(" : ") + error);
    Prompts().ShowMessage(error);
    return false;
}
