/*
 * Builds the stock holdings window and keeps it in step with its model. A change of account, unit
 * or filter goes to ReloadGridHolds, which rebuilds the rows from Acc() and Options(), then the
 * totals and column widths. Outside changes set HoldsDirty, and SecTimerTimer turns that into a
 * reload at the next tick, or sooner while first figures are awaited. The row selection decides
 * whether the clear button is enabled; a reload or a new sort order disables it until the
 * selection changes again.
 */
#include "views/positions/FormHolds.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include "common/Sinks.h"
#include "model/market/StkDefs.h"
#include "model/trading/AccDefs.h"
#include "shell/mainwindow/Prompts.h"
#include "shell/orders/OdrEntry.h"
#include "views/orders/XOdrCells.h"

namespace {

constexpr int kRowHeight = 20;
constexpr int kHeaderHeight = 21;
// The selected rows' background (blue-green-red bytes B6 DB EB).
const QColor kSelectedBack(0xEB, 0xDB, 0xB6);

QCheckBox* ShowBox(const QString& text, const QString& hint, QWidget* parent)
{
    auto* b = new QCheckBox(text, parent);
    b->setChecked(true);
    b->setToolTip(hint);
    return b;
}

// Paints the selection as the window has it (its own colour, column 0 bold,
// grey text black) and the remaining-quantity buttons.
class THoldsDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Fills the whole cell by itself rather than calling the base class, so the style's own
    // selection colour and focus frame do not appear.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const bool selected = opt.state & QStyle::State_Selected;
        const int col = index.column();
        // initStyleOption has put the model's foreground, if it gives one, in the palette; without
        // one the text is black whatever the theme's text colour.
        QColor fg = index.data(Qt::ForegroundRole).isValid() ? opt.palette.color(QPalette::Text) : QColor(Qt::black);
        QBrush back = opt.palette.base();
        if (selected && col == hcNo) opt.font.setBold(true);
        // Column hcNo marks a selection by bold text and hcCur not by colour at all; the others
        // get the coloured background, on which the two greys are painted black.
        if (selected && col != hcNo && col != hcCur) {
            back = kSelectedBack;
            if (fg == xodrcolor::DarkShadow || fg == xodrcolor::Grey) fg = Qt::black;
        }
        painter->save();
        // The cast is unchecked, so this delegate may only serve a view whose model is a
        // THoldsModel directly, with no proxy between.
        const auto* model = static_cast<const THoldsModel*>(index.model());
        if (col == hcCur && model->Row(index.row()).Button) {
            QStyleOptionButton button;
            button.rect = opt.rect.adjusted(1, 0, -1, 0);
            button.state = QStyle::State_Enabled | QStyle::State_Raised;
            const QWidget* w = opt.widget;
            QStyle* style = w ? w->style() : QApplication::style();
            style->drawControl(QStyle::CE_PushButtonBevel, &button, painter, w);
            painter->setFont(opt.font);
            painter->setPen(fg);
            painter->drawText(button.rect.adjusted(0, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, opt.text);
            painter->restore();
            return;
        }
        painter->fillRect(opt.rect, back);
        painter->setFont(opt.font);
        painter->setPen(fg);
        // The text 3 pixels below the cell top, as the grid draws it.
        const Qt::Alignment h = col == hcStk ? Qt::AlignHCenter : col == hcNo ? Qt::AlignLeft : Qt::AlignRight;
        painter->drawText(opt.rect.adjusted(2, 3, -2, 0), h | Qt::AlignTop, opt.text);
        painter->restore();
    }
};

} // namespace

// Fills the account box and sets the initial choices before connecting their signals, so none of
// this setup runs a reload.
TfrmHolds::TfrmHolds(QWidget* owner) : T_FrmBase(owner, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmHolds"));
    setWindowTitle(QStringLiteral("證券庫存"));
    resize(980, 360);

    auto* bar = new QHBoxLayout;
    btnClearHold = new QToolButton(this);
    btnClearHold->setText(QStringLiteral("清庫存"));
    btnClearHold->setToolTip(QStringLiteral("市價清庫存"));
    btnClearHold->setEnabled(false);
    btnF6 = new QToolButton(this);
    btnF6->setText(QStringLiteral("當沖"));
    btnF6->setToolTip(QStringLiteral("以市價當沖"));
    btnF6->setEnabled(false);
    btnF6->hide();
    bar->addWidget(btnClearHold);
    bar->addWidget(btnF6);
    bar->addWidget(new QLabel(QStringLiteral("帳號"), this));
    cbxAccs = new QComboBox(this);
    cbxAccs->setMinimumContentsLength(14);
    bar->addWidget(cbxAccs);
    rbQty = new QRadioButton(QStringLiteral("單位"), this);
    rbShares = new QRadioButton(QStringLiteral("股數"), this);
    rbShares->setChecked(true);
    bar->addWidget(rbQty);
    bar->addWidget(rbShares);
    cbxShowC = ShowBox(QStringLiteral("集保"), QStringLiteral("顯示集保庫存"), this);
    cbxShowBC = ShowBox(QStringLiteral("融資"), QStringLiteral("顯示融資庫存"), this);
    cbxShowBS = ShowBox(QStringLiteral("融券"), QStringLiteral("顯示融券庫存"), this);
    bar->addWidget(cbxShowC);
    bar->addWidget(cbxShowBC);
    bar->addWidget(cbxShowBS);
    cbx1000Sep = ShowBox(QStringLiteral("顯示千分位"), QString(), this);
    cbx1000Sep->hide();
    bar->addStretch(1);

    GridHolds = new QTableView(this);
    GridHolds->setModel(&model);
    GridHolds->setItemDelegate(new THoldsDelegate(GridHolds));
    GridHolds->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridHolds->setSelectionMode(QAbstractItemView::ExtendedSelection);
    GridHolds->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridHolds->setShowGrid(false);
    GridHolds->setSortingEnabled(true);
    GridHolds->horizontalHeader()->setSortIndicatorShown(false);
    GridHolds->horizontalHeader()->setMinimumHeight(kHeaderHeight * 2);
    GridHolds->verticalHeader()->hide();
    GridHolds->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    GridHolds->verticalHeader()->setDefaultSectionSize(kRowHeight);
    GridHolds->setCornerButtonEnabled(true);
    QFont font = GridHolds->font();
    font.setPointSize(10);
    font.setBold(false);
    GridHolds->setFont(font);
    // The top-left cell selects every row.
    for (auto* corner : GridHolds->findChildren<QAbstractButton*>()) corner->setToolTip(QStringLiteral("全選"));

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("庫存市值"), this));
    bottom->addWidget(new QLabel(QStringLiteral("集保"), this));
    lbV1 = new QLabel(this);
    bottom->addWidget(lbV1);
    bottom->addWidget(new QLabel(QStringLiteral("融資"), this));
    lbV2 = new QLabel(this);
    bottom->addWidget(lbV2);
    bottom->addWidget(new QLabel(QStringLiteral("融券"), this));
    lbV3 = new QLabel(this);
    bottom->addWidget(lbV3);
    bottom->addStretch(1);
    bottom->addWidget(new QLabel(QStringLiteral("選取資料筆數"), this));
    lbSelectCnt = new QLabel(this);
    bottom->addWidget(lbSelectCnt);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(GridHolds, 1);
    layout->addLayout(bottom);

    // The securities accounts, the first chosen.
    if (TOdrEntry* entry = OdrEntry()) {
        // Each pointer is turned into a TAccObj* before it becomes a number, because Acc() and
        // SetAcc() turn the number back into exactly that type; storing another class's pointer
        // could shift the address.
        TAccItems items;
        entry->LoadAccs(items);
        for (const TAccItem& item : items)
            cbxAccs->addItem(item.Text, QVariant::fromValue(quintptr(static_cast<TAccObj*>(item.Acc))));
    }
    if (cbxAccs->count() > 0) cbxAccs->setCurrentIndex(0);

    // Setting the flag first lets the new account's late figures bring a reload at once through
    // SetHoldsDirty().
    connect(cbxAccs, &QComboBox::currentIndexChanged, this, [this] {
        awaitFirstFigures_ = true;
        ReloadGridHolds();
    });
    // Switching emits toggled from both buttons, one going off and one on; acting on the one going
    // on gives a single reload.
    for (QRadioButton* rb : {rbQty, rbShares})
        connect(rb, &QRadioButton::toggled, this, [this](bool on) {
            if (on) ReloadGridHolds();
        });
    for (QCheckBox* b : {cbxShowC, cbxShowBC, cbxShowBS, cbx1000Sep})
        connect(b, &QCheckBox::toggled, this, &TfrmHolds::ReloadGridHolds);
    // setModel() gives the view a new selection model, so this connection must come after it and
    // be made again if the model is ever replaced.
    connect(GridHolds->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TfrmHolds::OnSelectRowsChanged);
    // Sorting changes which holding a row number means, so the buttons stay off until the
    // selection changes.
    connect(GridHolds->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this, [this] {
        btnClearHold->setEnabled(false);
        btnF6->setEnabled(false);
    });
    connect(btnClearHold, &QToolButton::clicked, this, &TfrmHolds::btnClearHoldClick);

    SecTimer.setInterval(2000);
    connect(&SecTimer, &QTimer::timeout, this, &TfrmHolds::SecTimerTimer);
    SecTimer.start();
    GridHolds->resizeColumnsToContents();
    FormCreate();
}

TfrmHolds::~TfrmHolds() = default;

// Choosing entry 0 here emits currentIndexChanged, so this getter can run a whole reload before it
// returns. An entry that is not a TAcc gives nullptr.
TAcc* TfrmHolds::Acc() const
{
    if (cbxAccs->count() == 0) return nullptr;
    if (cbxAccs->currentIndex() < 0) cbxAccs->setCurrentIndex(0);
    auto* obj = reinterpret_cast<TAccObj*>(cbxAccs->currentData().value<quintptr>());
    return dynamic_cast<TAcc*>(obj);
}

void TfrmHolds::SetAcc(TAcc* acc)
{
    for (int i = 0; i < cbxAccs->count(); ++i)
        if (reinterpret_cast<TAccObj*>(cbxAccs->itemData(i).value<quintptr>()) == acc) {
            // Signals are blocked because the handler would reload too, and the reload below must
            // also run when the index does not change or acc is not in the list.
            const QSignalBlocker block(cbxAccs);
            cbxAccs->setCurrentIndex(i);
            break;
        }
    awaitFirstFigures_ = true;
    ReloadGridHolds();
}

void TfrmHolds::SetHoldsDirty()
{
    // The queued call runs after the caller is done. When several changes queue several calls, the
    // first rebuilds and clears HoldsDirty and the rest return at once.
    HoldsDirty = true;
    // Figures the window is still waiting for (a first paint's market value
    // of $0) show as they land, not at the next tick.
    if (awaitFirstFigures_ && model.AwaitsFigures()) QMetaObject::invokeMethod(this, &TfrmHolds::SecTimerTimer, Qt::QueuedConnection);
}

bool TfrmHolds::ShowsAcc(const TAcc* acc) const { return acc && Acc() == acc; }

THoldsOptions TfrmHolds::Options() const
{
    THoldsOptions o;
    o.Lots = rbQty->isChecked();
    o.Show = {cbxShowC->isChecked(), cbxShowBC->isChecked(), cbxShowBS->isChecked()};
    o.Thousands = cbx1000Sep->isChecked();
    return o;
}

void TfrmHolds::ReloadGridHolds()
{
    isReloadGridHolds = true;
    struct TDone {
        bool& flag;
        ~TDone() { flag = false; }
    } done{isReloadGridHolds};
    lbSelectCnt->clear();
    btnClearHold->setEnabled(false);
    btnF6->setEnabled(false);
    {
        // Rebuilding can drop the selection, and OnSelectRowsChanged would then read rows in the
        // middle of the rebuild; the count and buttons have been cleared by hand above instead.
        const QSignalBlocker block(GridHolds->selectionModel());
        model.Reload(Acc(), Options());
    }
    // While figures are missing the flag stays set, so the next SetHoldsDirty() reloads without
    // waiting for the timer.
    if (!model.AwaitsFigures()) awaitFirstFigures_ = false;
    GridHolds->scrollToTop();
    UpdateHoldTotals();
    GridHolds->resizeColumnsToContents();
    GridHolds->setColumnWidth(hcCur, 80);
}

void TfrmHolds::UpdateHoldTotals()
{
    const std::array<double, 3> totals = model.ValueTotals();
    QLabel* labels[3] = {lbV1, lbV2, lbV3};
    for (size_t i = 0; i < 3; ++i) labels[i]->setText(u'$' + FormatWhole(totals[i], true));
}

// selectedRows() need not follow the order of the grid; sorting makes btnClearHoldClick go from
// top to bottom.
QList<int> TfrmHolds::SelectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& i : GridHolds->selectionModel()->selectedRows()) rows.append(i.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// A holding with no stock record, or of an emerging stock, does not count. With a unit of 1000,
// 2500 remaining shares pass and 999 do not, nor does a negative quantity.
bool TfrmHolds::SellableRow(int row) const
{
    const TStk* stk = model.Row(row).Holding->Stk();
    if (!stk || IsEmergingStk(stk)) return false;
    return model.RemainingShares(row) / stk->ExUnit() >= 1;
}

void TfrmHolds::OnSelectRowsChanged()
{
    btnClearHold->setEnabled(false);
    btnF6->setEnabled(false);
    lbSelectCnt->clear();
    const QList<int> rows = SelectedRows();
    if (rows.isEmpty()) return;
    for (int row : rows)
        if (SellableRow(row)) {
            btnClearHold->setEnabled(true);
            break;
        }
    lbSelectCnt->setText(QString::number(rows.size()));
}

void TfrmHolds::btnClearHoldClick()
{
    QelLog(QStringLiteral("hold.btnClearHold.click"));
    for (int row : SelectedRows()) {
        const THoldsModel::TRow& r = model.Row(row);
        const TStk* stk = r.Holding->Stk();
        // One sellable row is enough to enable the button, so the selection may hold others that
        // cannot be sold; they are reported here one at a time and skipped.
        if (!stk) {
            Prompts().ShowMessage(QStringLiteral("庫存股票 ") + r.Holding->StkId()
                                  + QStringLiteral(" 於股票檔中不存在，無法以市價委託..."));
            continue;
        }
        if (!IsEmergingStk(stk) && model.RemainingShares(row) / stk->ExUnit() < 0) {
            Prompts().ShowMessage(QStringLiteral("庫存股票 (") + r.Holding->StkId6Name()
                                  + QStringLiteral(") 為負數 ..."));
            continue;
        }
        // The order type the kind would sell with; nothing is sent from here.
        const char* ids[3][2] = {{"0", "0"}, {"3", "1"}, {"4", "2"}};
        // Kind picks the pair of ids: kind 1 looks for "3" and, only if that is not found, for
        // "1"; for kind 0 both are the same.
        if (!OTypes().FindOTypesById(QString::fromLatin1(ids[r.Kind][0])))
            OTypes().FindOTypesById(QString::fromLatin1(ids[r.Kind][1]));
    }
}

// A reload started from elsewhere leaves HoldsDirty as it is, so a flag set before it still brings
// one more reload at the next tick.
void TfrmHolds::SecTimerTimer()
{
    if (!HoldsDirty) return;
    ReloadGridHolds();
    HoldsDirty = false;
}
