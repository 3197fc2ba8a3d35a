#pragma once
// The two grids of "外期未平倉": the open records of one derivatives
// account's foreign futures, one row each (the detail), and its foreign
// positions, one row each (the summary). Both keep their caption rows as
// their first rows, as the window draws them. Built from the holding
// records of the last foreign-account reply; the one-second price step
// writes the live price, the difference and the floating P&L. Nothing is
// queried here. Main thread.
#include <QAbstractTableModel>
#include <QString>
#include <functional>
#include <vector>
#include "common/Currency.h"

class TExFtr;
class TExHoldRecs;
class TXAcc;
class TXAccFtrOpt;

// The detail grid's columns.
enum TXExHoldCol : int {
    xhNo,
    xhDate,
    xhOdrNo,
    xhName,
    xhBS,
    xhQty,
    xhPrice,
    xhFill,
    xhDiff,
    xhCurr,
    xhClose,
    xhOptValue,
    xhPL,
    xhDelisted,
    xhDayTrade,
    xhDayTradeLeft,
    xhFlash,
    xhCount
};

// The summary grid's columns.
enum TXExSumCol : int {
    xsNo,
    xsName,
    xsWorkB,
    xsWorkS,
    xsNetB,
    xsNetS,
    xsPrice,
    xsAvg,
    xsDiff,
    xsCurr,
    xsPL,
    xsClose,
    xsFlash,
    xsCount
};

// A price of a fraction product as the reply writes it (105.16 for 105 and
// 16/32) in the held form, points and three digits of fractions (105.016).
// The fraction's digits are cut or padded on the right to as many as pBase
// has, then padded on the left, so 105.05 in 32nds is 5/32, not 50/32.
// pBase 1 or less: the price itself.
Currency RecPriceToFrac(int pBase, Currency price);
// The value of one point of the product: tick value over tick when the
// foreign families know "1" + Id, else 0; 0 becomes 1; times the price base
// when it is above 0.
Currency ExHoldMultiplier(const TExFtr* product);
// Name, contract month and id.
QString ExHoldName(const TExFtr* product);
// The average decimal price of the records on the side of the net (0 when
// flat), each record's price read as the reply writes it (RecPriceToFrac).
Currency ExHoldAvgPrice(const TExHoldRecs& recs, const TExFtr* product);
// A cell's number: separators ignored; unreadable text is 0.
Currency ExCellValue(const QString& text);

// What the two grids share: caption rows, cells, the rows' objects, the
// price step, colours, alignments and the sort on a caption click.
class TXExGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct TRow {
        std::vector<QString> Cells;
        TExFtr* Inst = nullptr;     // the row's object (summary: the position's product)
        TXAccFtrOpt* Pos = nullptr; // summary only
    };

    // The grid's columns of the live price, the P&L, the cost and the difference.
    struct TPriceCols {
        int Price, PL, Cost, Diff;
    };

    TXExGridModel(int columns, int fixedRows, int flashCol, TPriceCols priceCols, QObject* parent = nullptr);

    int FixedRows() const { return fixedRows_; }
    int FlashCol() const { return flashCol_; }
    const TRow& Row(int r) const { return rows_[size_t(r)]; }
    QString CellText(int r, int c) const;
    // The caption rows only.
    void ClearRows();
    // The one-second step over every row with an object: live price,
    // difference and P&L (0 while the product has no price), each written
    // only when its text changes. How many cells changed.
    int RefreshPrices();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The captions are the grid's own first rows: the view's header stays blank.
    QVariant headerData(int, Qt::Orientation, int) const override { return {}; }
    // The data rows by the column's numbers where both cells read as one,
    // else by text; the caption rows stay.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

protected:
    // The P&L of a row from its difference and the product's multiplier.
    virtual Currency RowPL(const TRow& row, Currency diff, Currency multiplier) const = 0;
    virtual QVariant Foreground(const TRow& row, int r, int c) const = 0;
    virtual Qt::Alignment Alignment(int r, int c) const = 0;
    virtual QString Number(int r) const = 0;
    // Writes a cell and tells the view when it changed.
    bool SetCell(int r, int c, const QString& text);
    void SetRows(std::vector<TRow> rows);
    TRow NewRow() const;

    std::vector<TRow> rows_;

private:
    int columns_;
    int fixedRows_;
    int flashCol_;
    TPriceCols priceCols_;
};

// GridXHolds: one caption row, then a row per open record.
class TXExHoldsModel : public TXExGridModel {
    Q_OBJECT
public:
    explicit TXExHoldsModel(QObject* parent = nullptr);
    // Every record of every foreign position of the account, in position
    // and record order; each product once through subscribe. Without a
    // record one empty row.
    void Reload(TXAcc* acc, const std::function<void(TExFtr*)>& subscribe);

protected:
    Currency RowPL(const TRow& row, Currency diff, Currency multiplier) const override;
    QVariant Foreground(const TRow& row, int r, int c) const override;
    Qt::Alignment Alignment(int r, int c) const override;
    QString Number(int r) const override;
};

// SG01: two caption rows, then a row per foreign position.
class TXExSumModel : public TXExGridModel {
    Q_OBJECT
public:
    explicit TXExSumModel(QObject* parent = nullptr);
    // Every foreign position of the account in list order, each brought up
    // to date (TXAccFtrOpt::Update) first.
    void Reload(TXAcc* acc);
    // The caption cells a view merges: (row, column, rows, columns).
    struct TSpan {
        int Row, Col, Rows, Cols;
    };
    static const std::vector<TSpan>& Spans();

protected:
    Currency RowPL(const TRow& row, Currency diff, Currency multiplier) const override;
    QVariant Foreground(const TRow& row, int r, int c) const override;
    Qt::Alignment Alignment(int r, int c) const override;
    QString Number(int r) const override;
};
