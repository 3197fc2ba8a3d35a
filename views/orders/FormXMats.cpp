/*
 * Lists the fills of one order with price, lots and time, and its average price above them.
 * SetXOdr and SetOdr follow the same steps for the two order types: Clear, remember the order,
 * write the title, AddRow per fill, then Finish to sort and fit the columns. Clear drops both
 * pointers first, so at most one of xodr_ and odr_ is set. The rows are copied text: later fills
 * appear only when the order is set again.
 */
#include "views/orders/FormXMats.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>
#include "common/TextUtil.h"
#include "model/trading/OdrDefs.h"
#include "model/trading/XMatDefs.h"
#include "model/trading/XOdrDefs.h"

namespace {

constexpr int kColPad = 5;

// The fixed two-digit parts are what lets Finish sort the times as text.
QString Hms(TDateTime t) { return FormatDateTime(QStringLiteral("hh:nn:ss"), t); }

} // namespace

TfrmXMats::TfrmXMats(QWidget* owner) : T_FrmBase(owner, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmXMats"));
    setWindowTitle(QStringLiteral("期權成交明細"));
    resize(216, 278);
    lbXOdr = new QLabel(this);
    lbAvgPrice = new QLabel(this);
    auto* labels = new QGridLayout;
    labels->addWidget(lbXOdr, 0, 0, 1, 2);
    labels->addWidget(new QLabel(QStringLiteral("此筆均價"), this), 1, 0);
    labels->addWidget(lbAvgPrice, 1, 1);
    // The day's average has no source here: kept hidden.
    auto* dayCaption = new QLabel(QStringLiteral("當日均價"), this);
    auto* dayAvg = new QLabel(this);
    dayCaption->hide();
    dayAvg->hide();
    labels->addWidget(dayCaption, 2, 0);
    labels->addWidget(dayAvg, 2, 1);
    labels->setColumnStretch(1, 1);

    // Automatic sorting stays off: it could move a row while AddRow is still setting its cells.
    // Finish sorts once instead.
    GridXMats = new QTableWidget(0, 3, this);
    GridXMats->setObjectName(QStringLiteral("GridXMats"));
    GridXMats->setHorizontalHeaderLabels({QStringLiteral("單價"), QStringLiteral("口數"), QStringLiteral("成交時間")});
    GridXMats->verticalHeader()->hide();
    GridXMats->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridXMats->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addLayout(labels);
    layout->addWidget(GridXMats, 1);
    FormCreate();
}

TfrmXMats::~TfrmXMats() { instanceSlot_.Reset(); }

// The orders are not owned here, so the pointers are dropped and not deleted. The column captions
// stay, since setRowCount removes only rows.
void TfrmXMats::Clear()
{
    xodr_ = nullptr;
    odr_ = nullptr;
    GridXMats->setRowCount(0);
    lbXOdr->clear();
    lbAvgPrice->clear();
}

void TfrmXMats::AddRow(const QString& price, int qty, const QString& time)
{
    const int row = GridXMats->rowCount();
    GridXMats->insertRow(row);
    auto cell = [&](int col, const QString& text, Qt::Alignment across) {
        // The table takes ownership of the item in setItem.
        auto* item = new QTableWidgetItem(text);
        item->setTextAlignment(across | Qt::AlignVCenter);
        GridXMats->setItem(row, col, item);
    };
    cell(0, price, Qt::AlignRight);
    cell(1, QString::number(qty), Qt::AlignRight);
    cell(2, time, Qt::AlignHCenter);
}

void TfrmXMats::Finish()
{
    // "hh:nn:ss" sorts as text in time order.
    GridXMats->sortItems(2, Qt::AscendingOrder);
    // Runs after the rows are in, because the widths are measured from their contents.
    for (int c = 0; c < GridXMats->columnCount(); ++c) {
        GridXMats->resizeColumnToContents(c);
        GridXMats->setColumnWidth(c, GridXMats->columnWidth(c) + kColPad);
    }
}

void TfrmXMats::SetXOdr(TXOdr* aXOdr)
{
    Clear();
    xodr_ = aXOdr;
    // Null is a valid way to empty the window.
    if (!aXOdr) return;
    lbXOdr->setText(DispStr(u'[' + aXOdr->AckNo() + QStringLiteral("] ") + aXOdr->Id() + u' ' + aXOdr->YYYYMM()));
    // An order passed in must have its XMats list, as it is dereferenced unchecked; null entries
    // within it are skipped.
    const TXOdrMats& mats = *aXOdr->XMats;
    for (qsizetype i = 0; i < mats.count(); ++i)
        if (const TXMat* m = mats.GetXMat(i)) AddRow(m->Price().toString(), m->Qty(), Hms(m->Time()));
    // Without a positive average the label stays blank from Clear; 123.5 shows as "123.5000".
    if (mats.AvgPrice() > Currency()) lbAvgPrice->setText(QString::asprintf("%.4f", mats.AvgPrice().toDouble()));
    Finish();
}

void TfrmXMats::SetOdr(TOdr* aOdr)
{
    Clear();
    odr_ = aOdr;
    if (!aOdr) return;
    // Unlike the title in SetXOdr, this one has no contract month.
    lbXOdr->setText(DispStr(u'[' + aOdr->AckNo() + QStringLiteral("] ") + aOdr->StkId()));
    const TOdrMats& mats = *aOdr->Mats;
    for (qsizetype i = 0; i < mats.count(); ++i)
        if (const TMat* m = mats.GetMat(i)) AddRow(m->Price().toString(), m->Qty(), Hms(m->Time()));
    if (mats.AvgPrice() > Currency()) lbAvgPrice->setText(QString::asprintf("%.4f", mats.AvgPrice().toDouble()));
    Finish();
}
