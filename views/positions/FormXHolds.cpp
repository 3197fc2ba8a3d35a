/*
 * Shows one account's open futures positions in two stacked grids, one with every row and one
 * merged by product. The query button or a change of account empties the grids and asks the
 * gateway; the reply comes back as text lines to ReloadGridXHolds, and demo mode feeds made-up
 * lines to the same method. Most of the care goes into column widths: code that resizes raises
 * sizing_, so that only a drag by the user marks the widths for storing, which happens when the
 * mouse button is released. Code that changes models or widths must keep to that flag.
 */
#include "views/positions/FormXHolds.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <utility>
#include "common/widgets/MinimisePark.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Sinks.h"
#include "common/WenloIni.h"
#include "gateway/GatewayServices.h"
#include "model/core/QELGlobals.h"
#include "model/market/QELDefs.h"
#include "model/trading/AccDefs.h"
#include "shell/mainwindow/Prompts.h"
#include "shell/orders/OdrEntry.h"
#include "views/export/CsvExport.h"
#include "views/ViewsServices.h"
#include "views/ViewParts.h"
#include "shell/settings/DialogConfig.h"

namespace {

const QString kSection = QStringLiteral("FormXHolds");
const QString kWidths = QStringLiteral("GXHOLD");
// Added to the fitted width of each column, so contents of 62 pixels give a column of 72.
constexpr int kAutoPadding = 10;
constexpr int kButtonWidth = 40;
constexpr int kRowHeight = 20;

// The "平倉" buttons of the rows that hold one, 40 pixels wide, centred.
class TCloseButtonDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws a picture of a button, not a widget; clicks reach the window through the grid's
    // clicked signal. A row without a caption in ButtonRole gets an ordinary cell.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QString caption = index.data(TXHoldsTable::ButtonRole).toString();
        if (caption.isEmpty()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionButton button;
        const int w = std::min(kButtonWidth, option.rect.width());
        // A cell at x 100, 60 wide, has its centre at 129, so the button starts at 129 - 20 = 109.
        // In a cell narrower than 40 the button shrinks to the cell.
        button.rect = QRect(option.rect.center().x() - w / 2, option.rect.top(), w, option.rect.height());
        button.text = caption;
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        const QWidget* widget = option.widget;
        // The view's own style comes first, so the button matches the grid; the application's
        // style serves when the option carries no widget.
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_PushButton, &button, painter, widget);
    }
};

void SetUpGrid(QTableView* grid, QAbstractItemModel* model)
{
    grid->setModel(model);
    // The grid is made the delegate's parent because a view does not own its delegate.
    grid->setItemDelegate(new TCloseButtonDelegate(grid));
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(kRowHeight);
    grid->horizontalHeader()->setSectionsClickable(true);
    // Columns are hidden here by giving them width 0, so the header must allow sections that
    // small.
    grid->horizontalHeader()->setMinimumSectionSize(0);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setWordWrap(false);
}

} // namespace

TfrmXHolds::TfrmXHolds(QWidget* owner, TWenloIni* iniUser, TWenloIni* iniConfig, const QString& linkUrl)
    : T_FrmBase(owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                           | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      iniUser_(iniUser),
      iniConfig_(iniConfig),
      linkUrl_(linkUrl)
{
    new TMinimisePark(*this, ParkMinimisedWindows);
    setObjectName(QStringLiteral("frmXHolds"));
    setWindowTitle(QStringLiteral("內期未平倉查詢"));
    resize(900, 360);
    // Without a gateway link the query is dropped silently and the grids stay empty.
    GetXHold = [](TXAcc* acc) {
        if (IGatewayLink* link = GatewayLink()) link->GetXHold(acc);
    };
    // Gives 0 to n - 1, so 3 yields 0, 1 or 2. The test keeps zero and negative bounds away from
    // the generator and answers 0 for them.
    Random = [](int n) { return n > 0 ? int(QRandomGenerator::global()->bounded(n)) : 0; };

    auto* bar = new QHBoxLayout;
    btn219 = ToolButton(QStringLiteral("查詢"), QString(), this);
    CB_001 = new QComboBox(this);
    CB_001->addItems({QStringLiteral("顯示全部明細"), QStringLiteral("同商品併單")});
    CB_001->setCurrentIndex(0);
    cbxAccs = new QComboBox(this);
    cbxAccs->setMinimumContentsLength(14);
    btnGreeks = ToolButton(QStringLiteral("Greeks存檔"), QString(), this);
    btnGreeks->hide();
    btnAutoSize = ToolButton(QStringLiteral("欄寬"), QStringLiteral("自動調整欄寬"), this);
    btnNewForm = ToolButton(QStringLiteral("視窗"), QStringLiteral("切換獨立視窗顯示"), this);
    btnSave = ToolButton(QStringLiteral("匯出"), QStringLiteral("儲存檔案"), this);
    bar->addWidget(btn219);
    bar->addWidget(CB_001);
    bar->addWidget(cbxAccs);
    bar->addStretch(1);
    for (QToolButton* b : {btnGreeks, btnAutoSize, btnNewForm, btnSave}) bar->addWidget(b);

    NB = new QStackedWidget(this);
    GridXHolds = new QTableView(NB);
    SG01 = new QTableView(NB);
    SetUpGrid(GridXHolds, &model.Detail);
    SetUpGrid(SG01, &model.Sum);
    // The merged grid looks like the rows' grid.
    SG01->setFont(GridXHolds->font());
    NB->addWidget(GridXHolds);
    NB->addWidget(SG01);

    auto* bottom = new QHBoxLayout;
    lbUpdateTime = new QLabel(this);
    // The "#" is only there to make the text a link. The label does not open links by itself;
    // activating it calls pl001Click, which uses linkUrl_.
    pl001 = new QLabel(QStringLiteral("<a href=\"#\">期交所股票期貨契約條整說明(商品名稱)資訊連結</a>"), this);
    pl001->setTextFormat(Qt::RichText);
    pl001->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    bottom->addWidget(new QLabel(QStringLiteral("資料更新時間"), this));
    bottom->addWidget(lbUpdateTime);
    bottom->addStretch(1);
    bottom->addWidget(pl001);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(NB, 1);
    layout->addLayout(bottom);

    SaveDialog1 = MakeSaveDialog(this, QStringLiteral("csv"));

    // Filled before the signals are connected, so choosing the first account here sends no query.
    // The button's state is therefore set by hand on the next line.
    FillXAccs(cbxAccs);
    btn219->setEnabled(XAcc() != nullptr);

    loadxholdcolsize();
    btnNewForm->setVisible(true);
    // Called directly, since the combo's signal is not connected yet.
    CB_001Change();

    connect(btn219, &QToolButton::clicked, this, &TfrmXHolds::btn219Click);
    connect(CB_001, &QComboBox::currentIndexChanged, this, &TfrmXHolds::CB_001Change);
    connect(cbxAccs, &QComboBox::currentIndexChanged, this, &TfrmXHolds::cbxAccsChange);
    connect(btnGreeks, &QToolButton::clicked, this, &TfrmXHolds::btnGreeksClick);
    connect(btnAutoSize, &QToolButton::clicked, this, &TfrmXHolds::btnAutoSizeClick);
    connect(btnNewForm, &QToolButton::clicked, this, &TfrmXHolds::btnNewFormClick);
    connect(btnSave, &QToolButton::clicked, this, &TfrmXHolds::btnSaveClick);
    connect(pl001, &QLabel::linkActivated, this, &TfrmXHolds::pl001Click);
    // The column alone is tested here, so a click in a row without a button is passed on as well.
    connect(GridXHolds, &QTableView::clicked, this, [this](const QModelIndex& i) {
        if (i.column() == xcClose) GridXHoldsButtonClick(i.row());
    });
    connect(SG01, &QTableView::clicked, this, [this](const QModelIndex& i) {
        if (i.column() == scClose) SG01ButtonClick(i.row());
    });
    for (QTableView* grid : {GridXHolds, SG01})
        connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
                [this, grid](int c) { HeaderClicked(grid, c); });
    // A column resize ends with the mouse button's release on the header.
    connect(GridXHolds->horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        // This signal also comes from resizes made by code; sizing_ is raised around those, so
        // they are not taken for a drag.
        if (!sizing_) userResized_ = true;
    });
    // Mouse events of a header go to its viewport, so the filter has to sit there and not on the
    // header. Only the grid of single rows is watched; the merged grid's widths are not stored.
    GridXHolds->horizontalHeader()->viewport()->installEventFilter(this);

    // The first instance registers itself; a later one leaves the place as it is.
    if (!OdrViews().XHolds) OdrViews().XHolds = this;
    FormCreate();
}

// Withdraws the global pointers before anything else, then writes the placement, so the user store
// must outlive the window.
TfrmXHolds::~TfrmXHolds()
{
    instanceSlot_.Reset();
    if (OdrViews().XHolds == this) OdrViews().XHolds = nullptr;
    SavePlacement();
}

// Gives nullptr with no selection or when the entry is not a TXAcc. The combo stores bare
// addresses, so the accounts must outlive their entries.
TXAcc* TfrmXHolds::XAcc() const
{
    if (cbxAccs->currentIndex() < 0) return nullptr;
    return dynamic_cast<TXAcc*>(reinterpret_cast<TAccObj*>(cbxAccs->currentData().value<quintptr>()));
}

// The account already shown is left as it is, rows included. Otherwise the selection moves with
// the combo's signal blocked: no query goes out, and cbxAccsChange does not run, so the button is
// updated here. An unknown account or nullptr leaves the selection but still empties the rows.
void TfrmXHolds::WriteXAcc(TXAcc* Value)
{
    if (Value == XAcc()) return;
    if (Value)
        for (int i = 0; i < cbxAccs->count(); ++i)
            if (reinterpret_cast<TAccObj*>(cbxAccs->itemData(i).value<quintptr>()) == Value) {
                const QSignalBlocker block(cbxAccs);
                cbxAccs->setCurrentIndex(i);
                break;
            }
    btn219->setEnabled(XAcc() != nullptr);
    ClearXHolds();
}

void TfrmXHolds::ClearXHolds()
{
    // Clearing the model may make the header report resizes. The old flag is put back, not simply
    // lowered, so a caller that had already raised it keeps its protection.
    const bool was = std::exchange(sizing_, true);
    model.Clear();
    sizing_ = was;
    lbUpdateTime->clear();
}

// Lines that arrive while no account is selected are ignored. The model's messages are gathered
// during the reload and logged only after the grids have their rows and the flag is restored.
void TfrmXHolds::ReloadGridXHolds(const QStringList& a219List)
{
    if (!XAcc()) return;
    QStringList log;
    const bool was = std::exchange(sizing_, true);
    model.Reload(a219List, IsEdition98(), &log);
    sizing_ = was;
    for (const QString& line : log) QelLog(line);
    SumWidths();
    // The fit widens hidden columns too, so loadxholdcolsize must come after it.
    AutoSize(GridXHolds);
    loadxholdcolsize();
    lbUpdateTime->setText(FormatDateTime(QStringLiteral("hh:nn:ss"), NowUtc8()));
}

// Recomputes the merged rows from the model and fits their columns again.
void TfrmXHolds::SG01Snd()
{
    model.SG01Snd();
    SumWidths();
}

void TfrmXHolds::SumWidths()
{
    AutoSize(SG01);
    // Raised again because AutoSize has just lowered it.
    sizing_ = true;
    SG01->setColumnWidth(scDayQty, 0);
    SG01->setColumnWidth(scDelisted, 0);
    sizing_ = false;
}

// Fits every column, including those at width 0, so columns that are to stay hidden must be set
// back to 0 afterwards. It leaves sizing_ lowered, whatever it was before.
void TfrmXHolds::AutoSize(QTableView* grid)
{
    sizing_ = true;
    for (int c = 0; c < grid->model()->columnCount(); ++c) {
        grid->resizeColumnToContents(c);
        grid->setColumnWidth(c, grid->columnWidth(c) + kAutoPadding);
    }
    sizing_ = false;
}

// Reads no store; it only sets columns to width 0. With EnFtrSubacc on, six columns go, otherwise
// three.
void TfrmXHolds::loadxholdcolsize()
{
    sizing_ = true;
    if (EnFtrSubacc)
        for (int c : {int(xcCallPrice), int(xcValue), int(xcPL)}) GridXHolds->setColumnWidth(c, 0);
    for (int c : {int(xcDelisted), int(xcDayTrade), int(xcDayQty)}) GridXHolds->setColumnWidth(c, 0);
    sizing_ = false;
}

// The rows are emptied first, so old positions do not pass for the answer while the query is under
// way. With no account nothing is sent. In demo mode the rows are filled before this returns.
void TfrmXHolds::btn219Click()
{
    FNeedUpdate = false;
    ClearXHolds();
    if (!IsDemo) {
        // The gateway decides whether the query goes out; the reply comes back through ReloadGridXHolds.
        if (XAcc() && GetXHold) GetXHold(XAcc());
        return;
    }
    ReloadGridXHolds(DemoXHoldLines(IsEdition98(), Random));
}

// Runs for a choice in the combo, and unlike WriteXAcc goes on to query the new account.
void TfrmXHolds::cbxAccsChange()
{
    btn219->setEnabled(XAcc() != nullptr);
    ClearXHolds();
    btn219Click();
}

// With no selection the index is -1, which the maximum turns into page 0.
void TfrmXHolds::CB_001Change() { NB->setCurrentIndex(std::max(0, CB_001->currentIndex())); }

// Turns the stored Show flag over, a missing one counting as false. Closing the window takes this
// same path, so each close flips the flag too.
void TfrmXHolds::btnNewFormClick()
{
    if (iniUser_) {
        const QString show = QStringLiteral("Show");
        iniUser_->WriteBool(kSection, show, !iniUser_->ReadBool(kSection, show, false));
    }
    SavePlacement();
}

void TfrmXHolds::SavePlacement()
{
    if (!iniUser_) return;
    WriteWindowPlace(*iniUser_, kSection, *this);
}

// Writes the single rows whichever grid is in view. The list is tested before first(), which must
// not be called on an empty one.
void TfrmXHolds::btnSaveClick()
{
    if (SaveDialog1->exec() != QDialog::Accepted || SaveDialog1->selectedFiles().isEmpty()) return;
    const QString file = SaveDialog1->selectedFiles().first();
    QString error;
    if (SaveModelToCsv(model.Detail, file, &error)) return;
    QelLog(QStringLiteral("TfrmXHolds.btnSaveClick ") + error);
    Prompts().ShowMessage(error);
}

void TfrmXHolds::btnAutoSizeClick()
{
    AutoSize(GridXHolds);
    AutoSize(SG01);
    // Only now, because the fit above has opened the hidden columns again.
    loadxholdcolsize();
}

void TfrmXHolds::pl001Click()
{
    if (linkUrl_.isEmpty()) return;
    // The opener is tested before it is used; a missing one and a refusal to open end in the same
    // log line.
    if (IWebOpener* opener = ViewsServices().WebOpener.Get(); !opener || !opener->Open(QUrl(linkUrl_)))
        QelLog(QStringLiteral("TfrmXHolds.pl001Click cannot open ") + linkUrl_);
}

// Stores the widths of all columns, the hidden ones as 0, under C0, C1 and so on. Keys go by
// index, so a changed column order changes their meaning.
void TfrmXHolds::GridXHoldsEndColumnSize()
{
    if (!iniConfig_) return;
    for (int c = 0; c < xcCount; ++c)
        iniConfig_->WriteInteger(kWidths, u'C' + QString::number(c), GridXHolds->columnWidth(c));
}

// The header's sort indicator is the memory of the last sort. A first click on a column sorts
// ascending, a second descending, a third ascending again; another column starts at ascending.
void TfrmXHolds::HeaderClicked(QTableView* grid, int column)
{
    QHeaderView* header = grid->horizontalHeader();
    const Qt::SortOrder order = header->sortIndicatorSection() == column && header->sortIndicatorOrder() == Qt::AscendingOrder
                                    ? Qt::DescendingOrder
                                    : Qt::AscendingOrder;
    header->setSortIndicator(column, order);
    grid->model()->sort(column, order);
    // The rows' grid keeps its numbers in order whichever grid was sorted.
    model.Detail.Number();
}

// Sends no query, so a window shown again has the rows it had when it was closed.
void TfrmXHolds::showEvent(QShowEvent* event)
{
    // The exchange's page is linked only in edition 0, and only when the site names it.
    pl001->setVisible(IsRolkEdition() && !linkUrl_.isEmpty());
    if (iniUser_) {
        ReadWindowPlace(*iniUser_, kSection, *this);
    }
    T_FrmBase::showEvent(event);
}

// The flag and the placement are stored before the base class handles the close.
void TfrmXHolds::closeEvent(QCloseEvent* event)
{
    btnNewFormClick();
    T_FrmBase::closeEvent(event);
}

// Stores the widths once per drag and not at each of its many resize signals. A release without a
// resize, such as a click that sorts, stores nothing. The event is always passed on, so the header
// still handles the release itself.
bool TfrmXHolds::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == GridXHolds->horizontalHeader()->viewport() && event->type() == QEvent::MouseButtonRelease
        && userResized_) {
        userResized_ = false;
        GridXHoldsEndColumnSize();
    }
    return T_FrmBase::eventFilter(watched, event);
}
