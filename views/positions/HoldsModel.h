#pragma once
// The rows of "證券庫存": up to three per holding of the account (集保,
// 融資, 融券), each with the texts of its sixteen columns, built from the
// holdings' records as they stand. Nothing is queried here. Main thread.
#include <QAbstractTableModel>
#include <QString>
#include <array>
#include <vector>
#include "model/trading/HoldDefs.h"

class TAcc;
class TStk;

// The grid's columns.
enum THoldCol : int {
    hcNo,
    hcStk,
    hcKind,
    hcQry,
    hcCur,
    hcChange,
    hcPrice,
    hcValue,
    hcBuyLeft,
    hcSellLeft,
    hcBuy,
    hcBuyAvg,
    hcBuyAmt,
    hcSell,
    hcSellAvg,
    hcSellAmt,
    hcCount
};

// What the window's controls choose.
struct THoldsOptions {
    bool Lots = false;                          // "單位" rather than "股數"
    std::array<bool, 3> Show{true, true, true}; // 集保, 融資, 融券
    bool Thousands = true;                      // cbx1000Sep
};

// A stock of the emerging-stock list (traded in shares, never in lots).
bool IsEmergingStk(const TStk* stk);
// "%.0n": no decimals, thousands separated; "%.0f" without separators.
QString FormatWhole(double v, bool thousands);

class THoldsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct TRow {
        TAccStk* Holding = nullptr;
        THoldType Kind = htC;
        std::array<QString, hcCount> Cells;
        bool Button = false; // a button over the remaining quantity
    };

    explicit THoldsModel(QObject* parent = nullptr);

    // The rows of acc's holdings (none without an account); each holding's
    // recomputation is queued on the way (TAccStk::Update).
    void Reload(TAcc* acc, const THoldsOptions& options);
    void Clear();
    // Whether the last Reload met a holding whose figures were still being
    // computed (its rows show the figures from before).
    bool AwaitsFigures() const { return awaitsFigures_; }

    const std::vector<TRow>& Rows() const { return rows_; }
    const TRow& Row(int i) const { return rows_[size_t(i)]; }
    // The remaining shares of a row (the record's, not the shown text).
    int RemainingShares(int row) const;
    // The market-value totals per kind, from the rows' value texts.
    std::array<double, 3> ValueTotals() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

    static const QString& KindText(THoldType kind);

private:
    void FillHoldRow(TRow& row) const;

    std::vector<TRow> rows_;
    THoldsOptions options_;
    bool awaitsFigures_ = false;
};
