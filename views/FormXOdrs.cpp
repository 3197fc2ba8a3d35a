/*
 * Builds the order list window and keeps its filter bar, grid and actions in step with the model.
 * A click on a filter control goes to QuickFilterChanged, which copies the whole bar into
 * model.Quick and ends in ShowAllXOdrs, where the column filters are dropped and the rows
 * reloaded. The model's Reloaded signal and the grid's selection signals both lead to
 * OnSelectRowsChanged, which decides the actions that can be used. The placement is read from the
 * user settings at the first show and written back on close and on destruction.
 */
#include "views/FormXOdrs.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include "common/Clock.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "common/WenloIni.h"
#include "model/trading/AccDefs.h"
#include "model/trading/XOdrDefs.h"
#include "shell/orders/OdrEntry.h"
#include "shell/settings/SiteSettings.h"

namespace {

const QString kSection = QStringLiteral("FormXOdrs");
// Rows start at this height and double-height rows get twice the header's default, so 40; the
// column header is one pixel taller, 21.
constexpr int kDefaultRowHeight = 20;

// Starts checked, so the bar begins by letting everything through. A market box hidden for the
// site stays checked as well, and QuickFilterChanged still reads it.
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

// The combo box data holds the pointer as a number. It must have been made from a TAccObj*, as the
// cast back applies no base-class adjustment. An entry holding 0, or no data at all, gives
// nullptr.
TAccObj* EntryObj(const QComboBox* box, int i)
{
    return reinterpret_cast<TAccObj*>(box->itemData(i).value<quintptr>());
}

} // namespace

TfrmXOdrs::TfrmXOdrs(QWidget* owner, TWenloIni* iniUser)
    : T_FrmBase(owner, Qt::Window | Qt::WindowStaysOnTopHint),
      iniUser_(iniUser)
{
    setObjectName(QStringLiteral("frmXOdrs"));
    setWindowTitle(QStringLiteral("委託成交回報"));
    resize(1105, 346);

    auto* bar = new QHBoxLayout;
    btnSelAll = Button(QStringLiteral("全選"), this);
    bar->addWidget(btnSelAll);
    bar->addWidget(new QLabel(QStringLiteral("帳號"), this));
    cbxAccs = new QComboBox(this);
    cbxAccs->setMinimumContentsLength(14);
    bar->addWidget(cbxAccs);
    // The five buttons share one parent, which is what makes them exclusive: Qt groups sibling
    // radio buttons, so checking one clears the other four.
    rb101 = new QRadioButton(QStringLiteral("成交"), this);
    rb102 = new QRadioButton(QStringLiteral("未成"), this);
    rb103 = new QRadioButton(QStringLiteral("委託"), this);
    rb104 = new QRadioButton(QStringLiteral("錯誤"), this);
    rb105 = new QRadioButton(QStringLiteral("全部"), this);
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
    // Futures and options share one switch, EnFtr, so their boxes appear or vanish together.
    cb_Ftr->setVisible(EnFtr);
    cb_Opt->setVisible(EnFtr);
    cb_ExFtr->setVisible(EnForeign);
    for (QCheckBox* b : {cb_Stk, cb_Ftr, cb_Opt, cb_ExFtr}) mkt->addWidget(b);
    bar->addWidget(pnl_ordmkt);
    cb301 = Box(QStringLiteral("一般"), this);
    cb302 = Box(QStringLiteral("盤後"), this);
    bar->addWidget(cb301);
    bar->addWidget(cb302);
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
    btnReloadOdrs = Button(QString(), this);
    for (QToolButton* b : {btnHideErr, btnHideCanceled, btnHideNonSA, btnHideDealed}) {
        b->setCheckable(true);
        b->hide();
        connect(b, &QToolButton::clicked, this, [this] { ReloadGridXOdrs(false); });
    }
    btnOdrMkt->hide();
    btnReloadOdrs->hide();
    bar->addStretch(1);

    // Adding the action to the window is what makes its shortcut work there, with or without a
    // button for it. Each one starts disabled and waits for OnSelectRowsChanged or a reload to
    // enable it.
    auto action = [this](const QString& text, QKeySequence key) {
        auto* a = new QAction(text, this);
        a->setShortcut(key);
        a->setEnabled(false);
        addAction(a);
        return a;
    };
    actF3 = action(QStringLiteral("COPY F3"), QKeySequence(Qt::Key_F3));
    actF4 = action(QStringLiteral("刪單 F4"), QKeySequence(Qt::Key_F4));
    actF5 = action(QStringLiteral("改價 F5"), QKeySequence(Qt::Key_F5));
    actF6 = action(QStringLiteral("沖銷 F6"), QKeySequence(Qt::Key_F6));
    actF7 = action(QStringLiteral("改市價 F7"), QKeySequence(Qt::Key_F7));
    actF8 = action(QStringLiteral("改量 F8"), QKeySequence(Qt::Key_F8));
    actF11 = action(QStringLiteral("顯示全部 F11"), QKeySequence(Qt::Key_F11));
    // As the button's default action, actF11 supplies its text, its enabled state and its click,
    // so only the action has to be kept up to date.
    btnAllShow->setDefaultAction(actF11);
    connect(actF11, &QAction::triggered, this, &TfrmXOdrs::ShowAllXOdrs);
    connect(btnReloadOdrs, &QToolButton::clicked, this, &TfrmXOdrs::ShowAllXOdrs);

    GridXOdrs = new QTableView(this);
    GridXOdrs->setObjectName(QStringLiteral("GridXOdrs"));
    // setModel gives the grid a new selection model, so the model can be handed that one only
    // afterwards. The selectionChanged connection below depends on the same order.
    GridXOdrs->setModel(&model);
    model.SetSelectionModel(GridXOdrs->selectionModel());
    model.BaseFont = GridXOdrs->font();
    GridXOdrs->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridXOdrs->setSelectionMode(QAbstractItemView::ExtendedSelection);
    GridXOdrs->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridXOdrs->setWordWrap(false);
    GridXOdrs->verticalHeader()->hide();
    GridXOdrs->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    GridXOdrs->verticalHeader()->setDefaultSectionSize(kDefaultRowHeight);
    GridXOdrs->horizontalHeader()->setSectionsMovable(true);
    GridXOdrs->horizontalHeader()->setSectionsClickable(true);
    GridXOdrs->horizontalHeader()->setHighlightSections(false);
    GridXOdrs->horizontalHeader()->setFixedHeight(kDefaultRowHeight + 1);
    // Column 0 has a fixed width and is left out of the fitting loop; HeaderClicked treats it as
    // the select-all corner, not as a column to sort by.
    GridXOdrs->setColumnWidth(0, 22);
    for (int c = 1; c < model.columnCount(); ++c) GridXOdrs->resizeColumnToContents(c);
    connect(GridXOdrs->horizontalHeader(), &QHeaderView::sectionClicked, this, &TfrmXOdrs::HeaderClicked);
    connect(GridXOdrs->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TfrmXOdrs::OnSelectRowsChanged);
    connect(&model, &TXOdrsModel::SelectedRowFilled, this, &TfrmXOdrs::OnSelectRowsChanged);
    // Qt calls slots in the order they were connected. The grid connected itself in setModel
    // above, so its new rows exist by the time their heights are set here.
    connect(&model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { ApplyRowHeights(first, last); });
    // An empty model gives the range 0 to -1, for which ApplyRowHeights does nothing.
    connect(&model, &QAbstractItemModel::modelReset, this, [this] { ApplyRowHeights(0, model.rowCount() - 1); });
    // A reload can change both what is filtered and what is selected, so the show-all action and
    // the selection's actions are worked out again.
    connect(&model, &TXOdrsModel::Reloaded, this, [this] {
        actF11->setEnabled(model.Filtered);
        OnSelectRowsChanged();
    });
    connect(btnSelAll, &QToolButton::clicked, this, [this] {
        GridXOdrs->selectAll();
        OnSelectRowsChanged();
    });

    // Every quick-filter control reloads in full.
    for (QRadioButton* rb : {rb101, rb102, rb103, rb104, rb105})
        connect(rb, &QRadioButton::clicked, this, &TfrmXOdrs::QuickFilterChanged);
    // These connections use clicked, which Qt emits for the user's clicks but not for setChecked,
    // so setting a box or radio button from code does not reload the list.
    for (QCheckBox* b : {cb001, cb002, cb_Stk, cb_Ftr, cb_Opt, cb_ExFtr, cb301, cb302})
        connect(b, &QCheckBox::clicked, this, &TfrmXOdrs::QuickFilterChanged);

    // "全部帳戶" first, then the accounts as the hub lists them.
    if (TOdrEntry* entry = OdrEntry()) entry->SetCbxAccs(cbxAccs);
    // The entry for all accounts carries 0, which AccObj returns as nullptr. It goes in after the
    // hub has filled the box, so that it ends up on top.
    cbxAccs->insertItem(0, QStringLiteral("全部帳戶"), QVariant::fromValue(quintptr(0)));
    cbxAccs->setCurrentIndex(0);
    // Connected only once the box is filled and set to entry 0, or the filling itself would start
    // reloads. Unlike clicked, this signal also fires for changes made by code, so SetAcc and
    // SetXAcc reload the list when they choose a different entry.
    connect(cbxAccs, &QComboBox::currentIndexChanged, this, &TfrmXOdrs::QuickFilterChanged);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addLayout(bar);
    layout->addWidget(GridXOdrs, 1);

    // The first window made takes both registrations; a later one leaves them alone, and the
    // destructor clears only those that point to this window.
    if (!OdrViews().XOdrs) OdrViews().XOdrs = this;
    if (!frmXOdrs) frmXOdrs = this;
    // Runs last, when the widgets, the connections and the registrations are in place.
    FormCreate();
}

// Takes the window out of the shared pointers before it goes, so the hub does not push to a dead
// list. iniUser_ is written here and therefore has to outlive the window.
TfrmXOdrs::~TfrmXOdrs()
{
    if (OdrViews().XOdrs == this) OdrViews().XOdrs = nullptr;
    if (frmXOdrs == this) frmXOdrs = nullptr;
    if (iniUser_) {
        iniUser_->WriteInteger(kSection, QStringLiteral("Left"), x());
        iniUser_->WriteInteger(kSection, QStringLiteral("Top"), y());
        iniUser_->WriteInteger(kSection, QStringLiteral("Width"), width());
        iniUser_->WriteInteger(kSection, QStringLiteral("Height"), height());
    }
}

bool TfrmXOdrs::FShowing() const { return isVisible(); }

void TfrmXOdrs::showEvent(QShowEvent* event)
{
    T_FrmBase::showEvent(event);
    QelLog(QStringLiteral("TfrmXOdrs.FormShow"));
    // The stored placement is applied at the first show only; after that the window reappears
    // where the user left it. A missing key falls back to the present position or size, so an
    // empty section changes nothing.
    if (iniUser_ && !placed_) {
        const int top = iniUser_->ReadInteger(kSection, QStringLiteral("Top"), y());
        const int left = iniUser_->ReadInteger(kSection, QStringLiteral("Left"), x());
        const int h = iniUser_->ReadInteger(kSection, QStringLiteral("Height"), height());
        const int w = iniUser_->ReadInteger(kSection, QStringLiteral("Width"), width());
        move(left, top);
        resize(w, h);
    }
    placed_ = true;
    // Orders are reloaded at every show, with the column filters cleared, so filters set before
    // the window was hidden do not survive.
    ShowAllXOdrs();
}

void TfrmXOdrs::closeEvent(QCloseEvent* event)
{
    if (iniUser_) {
        // Records that the user closed the window; the destructor, which also saves the placement,
        // leaves this key untouched.
        iniUser_->WriteBool(kSection, QStringLiteral("Show"), false);
        iniUser_->WriteInteger(kSection, QStringLiteral("Left"), x());
        iniUser_->WriteInteger(kSection, QStringLiteral("Top"), y());
        iniUser_->WriteInteger(kSection, QStringLiteral("Width"), width());
        iniUser_->WriteInteger(kSection, QStringLiteral("Height"), height());
    }
    // Only hidden: the one instance lives to the end.
    hide();
    // Ignoring the event stops Qt from going on with the close, so the object, its model and its
    // registrations stay alive behind the hidden window.
    event->ignore();
}

void TfrmXOdrs::ShowAllXOdrs()
{
    QelLog(QStringLiteral("procedure TfrmXOdrs.ShowAllXOdrs;"));
    L002->setText(FormatDateTime(QStringLiteral("hh:nn:ss"), NowUtc8()));
    model.ClearColumnFilters();
    model.ReloadGridXOdrs(false);
    // Cleared after the reload on purpose: the Reloaded handler sets actF11 from Filtered, which
    // may still be true at that moment. These two lines leave the action off whatever the handler
    // did.
    model.Filtered = false;
    actF11->setEnabled(false);
}

void TfrmXOdrs::QuickFilterChanged()
{
    // The filter is rebuilt from every control each time, so it does not matter which one sent the
    // signal. With none of the first four radio buttons checked the status falls through to All.
    TXOdrsQuickFilter& q = model.Quick;
    q.Acc = AccObj();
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

void TfrmXOdrs::OnSelectRowsChanged()
{
    QelLog(QStringLiteral("TfrmXOdrs.OnSelectRowsChanged"));
    // Everything is switched off first, and the branches below only switch on. An empty list can
    // then return at once, before an index of row -1 would be asked for.
    for (QAction* a : {actF3, actF4, actF5, actF7, actF6, actF8}) a->setEnabled(false);
    if (model.rowCount() == 0) return;
    const QList<TOdrObj*> chosen = model.SelectedOrders();
    // The row-number colours follow the selection.
    emit model.dataChanged(model.index(0, 0), model.index(model.rowCount() - 1, 0));
    // The two order classes each have their own CanCancel, so the kind is found by cast; an order
    // of neither kind, or a null one, counts as not cancellable.
    auto canCancel = [](TOdrObj* o) {
        if (auto* x = dynamic_cast<TXOdr*>(o)) return x->CanCancel();
        if (auto* s = dynamic_cast<TOdr*>(o)) return s->CanCancel();
        return false;
    };
    // One order can be copied in any state, but cancelling and changing it need CanCancel. With
    // several chosen only F4 is left, and one cancellable order is enough: of three orders with
    // two already done, F4 is still on. Whatever handles F4 must therefore expect orders it cannot
    // cancel.
    if (chosen.size() == 1) {
        actF3->setEnabled(true);
        const bool can = canCancel(chosen.front());
        for (QAction* a : {actF4, actF5, actF7, actF8}) a->setEnabled(can);
    } else if (chosen.size() > 1) {
        actF4->setEnabled(std::any_of(chosen.begin(), chosen.end(), canCancel));
    }
}

// Gives nullptr for no selection, for several orders, and for a single order of the other class. A
// nullptr here does not mean that nothing is selected.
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

TAccObj* TfrmXOdrs::AccObj() const
{
    const int i = cbxAccs->currentIndex();
    return i >= 0 ? EntryObj(cbxAccs, i) : nullptr;
}

// Acc and XAcc cast the same entry to two account classes, so the one that does not fit returns
// nullptr, and both do for the all-accounts entry.
TAcc* TfrmXOdrs::Acc() const { return dynamic_cast<TAcc*>(AccObj()); }

TXAcc* TfrmXOdrs::XAcc() const { return dynamic_cast<TXAcc*>(AccObj()); }

// An account missing from the box leaves the choice as it is. Nullptr has to be refused first, as
// it would otherwise match the all-accounts entry, whose data is 0.
void TfrmXOdrs::SetAccObj(TAccObj* obj)
{
    if (!obj) return;
    for (int i = 0; i < cbxAccs->count(); ++i)
        if (EntryObj(cbxAccs, i) == obj) {
            cbxAccs->setCurrentIndex(i);
            return;
        }
}

void TfrmXOdrs::SetAcc(TAcc* acc) { SetAccObj(acc); }

void TfrmXOdrs::SetXAcc(TXAcc* xacc) { SetAccObj(xacc); }

// Raises the double-height rows and leaves the others alone, which is enough for rows just created
// at the default height. Rows that already have heights need both cases set, as HeaderClicked
// does.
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
    // A new column starts ascending and a repeated click flips the order. From the initial
    // sortColumn_ of -1, three clicks on column 4 give ascending, descending, ascending.
    sortOrder_ = section == sortColumn_ && sortOrder_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    sortColumn_ = section;
    model.sort(section, sortOrder_);
    // Heights follow the orders to their new rows.
    const int h = GridXOdrs->verticalHeader()->defaultSectionSize();
    // Both heights are written, since a tall row may now hold an order that needs the plain
    // height.
    for (int row = 0; row < model.rowCount(); ++row) GridXOdrs->setRowHeight(row, model.DoubleHeight(row) ? 2 * h : h);
}
