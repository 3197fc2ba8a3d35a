#pragma once
// The grid of "內期未平倉": two header rows, one row per instrument that
// the selected account and its sub-accounts hold or traded today, then the
// subtotal row, every cell as the window shows it. Computed from the
// positions and the live quotes; nothing is queried here. Main thread.
#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>
#include "common/Currency.h"
#include "common/DateTime.h"
#include "model/trading/XPosDefs.h"

class TFtrOpt;
class TQuote;
class TXAcc;
class TXAccFtrOpt;

// The grid's columns.
enum TRTXHoldCol : int {
    rcName,
    rcBS,
    rcOldB,
    rcOldS,
    rcWorkB,
    rcWorkS,
    rcTodayB,
    rcTodayS,
    rcNetTodayB,
    rcNetTodayS,
    rcNetB,
    rcNetS,
    rcPrice,
    rcAvg,
    rcDiff,
    rcPL,
    rcFlash,
    rcCount
};

constexpr int kRTXHeaderRows = 2;

// What one instrument sums to over the accounts that belong together.
struct TRTXPos {
    TXAccFtrOpt* Own = nullptr; // the selected account's own position
    int BuyWorking = 0;
    int SellWorking = 0;
    int BoughtToday = 0;
    int SoldToday = 0;
    int Net = 0;
    Currency AvgPrice;
    // The exact cost behind AvgPrice, so the money needs no rounded average.
    TAvgCost Cost;
};

// The selected account and every account whose super-account is its AccNo.
QList<TXAcc*> AccountsTogether(TXAcc* a);
// The instrument summed over the accounts (a among them). Yesterday's
// quantities count for a only.
TRTXPos SumPosition(const QList<TXAcc*>& together, TXAcc* a, TQuote* inst);
// False for an instrument on or past its last trading day once the session
// end is more than a minute behind now; always true unless hideSettled.
bool IsShownByExpiry(TQuote* inst, bool hideSettled, TDateTime now);
// "%.3f" with its last digit dropped.
QString CutThirdDecimal(Currency v);
// (call - avg) x ratio x net, rounded once to a Currency value.
Currency FloatingPL(Currency call, Currency avg, Currency ratio, int net);
// The value of one price point of the instrument's family; 1 when unknown.
Currency RatioOf(TQuote* inst);
// Column 0: family name, month, strike and kind, id.
QString InstrumentText(TQuote* inst);

struct TRTXOptions {
    bool ShowFlat = false;      // "已出清庫存"
    bool HideSettled = false;   // "不顯結算到期"
    bool CallPriceHint = false; // EnCallPrice_hold
};

class TRTXHoldsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct TRow {
        TFtrOpt* Inst = nullptr;
        std::array<QString, rcCount> Cells;
        bool Hidden = false;
    };

    explicit TRTXHoldsModel(QObject* parent = nullptr);

    // The full rebuild; false when the row count stayed. Each data row adds
    // its "uu = " line to log.
    bool Reload(TXAcc* a, const TRTXOptions& options, TDateTime now, QStringList* log);
    // Columns 12, 14 and 15 and the subtotal again; only changed cells are
    // announced.
    void RefreshPrices(TXAcc* a);
    // Only the header rows.
    void Clear();

    const TRow& Row(int r) const { return rows_[size_t(r)]; }
    QString CellText(int r, int c) const { return rows_[size_t(r)].Cells[size_t(c)]; }
    // The data row of the instrument; -1 when none.
    int RowOf(const TQuote* inst) const;
    void SetCallPriceHint(bool on) { options_.CallPriceHint = on; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The captions are the grid's own first two rows: the view's header stays blank.
    QVariant headerData(int, Qt::Orientation, int) const override { return {}; }

signals:
    // After a rebuild, before the view is asked to follow.
    void Reloaded();

private:
    void SetHeaders();
    // Columns 12 to 15 of a data row; the row's floating P&L as summed.
    double PriceCells(TRow& row, const TRTXPos& sum, QString* logLine) const;

    std::vector<TRow> rows_;
    TRTXOptions options_;
};
