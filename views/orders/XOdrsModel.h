#pragma once
// The order list's rows: one row per order shown (derivatives and
// securities orders), newest on top, with the 27 descriptor columns after
// the row-number column. Rows change only by the list's own operations:
// single-order pushes (UpdateXOdr, UpdateOdr, InsertTopRow, RemoveTo) and
// the full reload from the display books. Model row 0 is the grid's row 1.
// Main thread only.
#include <QAbstractTableModel>
#include <QFont>
#include <QHash>
#include <QList>
#include <deque>
#include <functional>
#include <memory>
#include <vector>
#include "common/DateTime.h"
#include "views/orders/XOdrCols.h"
#include "views/orders/XOdrsFilters.h"
#include "views/orders/XOdrsPlaces.h"

class QItemSelectionModel;
class TOdr;
class TOdrObj;
class TXOdr;

class TXOdrsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TXOdrsModel(QObject* parent = nullptr);
    ~TXOdrsModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Once, as the grid sorted on a header click: numbers as numbers, other
    // texts (and always the acknowledgement number) as text. Later pushes
    // still land on top.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // ---- Columns ------------------------------------------------------------
    // The descriptor of a model column (nullptr for the row-number column).
    TXOdrCol* Col(int column) const;
    // The model column of a kind; -1 when the grid has none.
    int ColumnOf(TXOdrColItem kind) const;
    TXOdrColsByType XOdrCols{};
    // Clears the filter value of every filterable column.
    void ClearColumnFilters();
    // The grid's columns after the row-number column, in model order; every
    // filter value goes with the old ones. ClearRows also empties the list.
    void SetColumns(std::vector<std::unique_ptr<TXOdrCol>> cols, bool ClearRows);
    // A new column of the kind's record before model column `column`.
    void InsertColumn(int column, TXOdrColItem kind);
    void RemoveColumn(int column);

    // ---- Filters ------------------------------------------------------------
    TXOdrsQuickFilter Quick;
    // Some column filter value was in force at the last test.
    bool Filtered = false;
    bool chkXOdr(const TXOdr* odr) const;
    bool chkOdr(const TOdr* odr) const;
    bool getXCandisplay(const TXOdr* odr);
    bool getCandisplay(const TOdr* odr);

    // ---- Pushes ---------------------------------------------------------------
    // Files the order in the derivatives display book, lets its changes
    // reach the order events and, unless the quick filters hide it, shows it
    // on top. Column filters are not tested here.
    void InsertTopRow(TXOdr* odr);
    // Takes the order's row out; false when it has none.
    bool RemoveTo(const TOdrObj* odr);
    // The XML reports' move to the top: takes the order's row out unless it
    // is the top row; true when one was taken out.
    bool RemoveRow(TXOdr* odr);
    // A new foreign order of a report: on top when it passes the column
    // filters; false leaves the display book to the caller.
    bool InsertTopXOdr(TXOdr* odr);
    // One order's row brought up to date: refilled, taken out when the quick
    // filters now hide it, put on top when it had none and they show it.
    // A push made while another is being applied (by a listener of this
    // model's signals) is applied right after it, in order.
    void UpdateXOdr(TXOdr* odr);
    void UpdateOdr(TOdr* odr);
    // Rewrites the row's cells from its order; every cell, whatever PriceOnly.
    void FillRowData(int row, bool PriceOnly = false);
    bool Busy() const { return busy_; }

    // ---- Reload ---------------------------------------------------------------
    // Every order of the display books that the filters show: securities
    // then derivatives, newest first. KeepSelection reselects the orders
    // selected before.
    void ReloadGridXOdrs(bool KeepSelection);

    // ---- Rows -----------------------------------------------------------------
    TOdrObj* RowObj(int row) const;
    TXOdr* RowXOdr(int row) const;
    TOdr* RowOdr(int row) const;
    // -1 when the order has no row.
    int RowOf(const TOdrObj* odr) const;
    // A two-leg option order's row is twice the default height.
    bool DoubleHeight(int row) const;
    // The system's text of a cell (before display conversion).
    QString CellText(int row, int column) const;

    // The grid's selection (nullptr: none); the reload keeps it, and the
    // row-number colours follow it.
    void SetSelectionModel(QItemSelectionModel* selection) { selection_ = selection; }
    QItemSelectionModel* SelectionModel() const { return selection_; }
    QList<TOdrObj*> SelectedOrders() const;

    // The grid's font, the base of the bold and small cells.
    QFont BaseFont;
    // The program clock, for the grey of an order inside its cancel delay.
    std::function<TDateTime()> Now;
    // Where a reload's per-row lines go, as one text; nullptr: the
    // developer window when it exists.
    std::function<void(const QString&)> DebugOut;

signals:
    // A selected row was refilled by a push.
    void SelectedRowFilled();
    // A reload ended, its selection made.
    void Reloaded();

private:
    struct TRow {
        TXOdr* X = nullptr;
        TOdr* S = nullptr;
        const TOdrObj* Obj() const;
    };
    qsizetype StorageOf(int row) const { return qsizetype(rows_.size()) - 1 - row; }
    void InsertTop(TRow r);
    void RemoveAt(int row);
    void Push(TRow r);
    // dealt: the order's filled quantity, read by the caller.
    void FillRow(int row, const TRow& r, int dealt);
    void Apply(TRow r);
    bool Hidden(const TRow& r) const;
    bool Selected(int row) const;
    void Reindex(qsizetype from);
    void IndexColumns();

    std::vector<std::unique_ptr<TXOdrCol>> cols_; // model column c is cols_[c - 1]
    // Stored bottom row first: a new top row is an append.
    std::vector<TRow> rows_;
    TXOdrsPlaces index_; // order -> storage position
    std::deque<TRow> pending_;
    bool busy_ = false;
    QItemSelectionModel* selection_ = nullptr;
};
