#pragma once
// The grids of "內期未平倉查詢": one row per open fill exactly as the
// gateway's position query (219) reports it, and the same rows merged per
// instrument. Every figure comes from the reply; nothing is computed from
// the trading records. The reply's lines are cut by byte position in the
// code page they came in. Main thread.
#include <QAbstractTableModel>
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TFtrOpt;
class TOpt;

// GridXHolds: one row per fill.
enum TXHoldCol : int {
    xcNo,
    xcDate,
    xcAckNo,
    xcBS,
    xcName,
    xcCur,
    xcPrice,
    xcCallPrice,
    xcQty,
    xcValue,
    xcPL,
    xcDelisted,
    xcDayTrade,
    xcDayQty,
    xcClose,
    xcCount
};

// SG01: one row per instrument.
enum TXHoldSumCol : int { scNo, scName, scBS, scAvg, scQty, scPL, scValue, scDayQty, scDelisted, scClose, scCount };

// A line of this many bytes or fewer holds no position.
constexpr int k219ShortLine = 114;
// From this many bytes on a line carries the day-trade fields.
constexpr int k219DayTradeLine = 120;

// The fields of one 219 line.
struct T219Line {
    QString AckNo;
    QString Date;
    QString Side;
    QString Id;
    QString Month;
    QChar Kind; // 'F' future, 'C' call, anything else put
    qint64 Price = 0;     // fill price x 10000
    qint64 Strike = 0;    // x 10000
    qint64 PL = 0;        // x 10000
    qint64 CallPrice = 0; // x 10000
    qint64 Value = 0;     // x 10000
    int Qty = 0;          // 0 as well when unreadable
    QString Delisted;
    QString Cur;
    bool HasDayTrade = false;
    bool DayTrade = false;
    int DayQty = 0;
};

// Cuts a line (the code page's bytes); false for a line of k219ShortLine
// bytes or fewer. edition98 widens the profit field by 4 and moves every
// later field but the two day-trade ones. A field past the end is read as
// far as it goes; a number that cannot be read is 0.
bool Cut219Line(const QByteArray& line, bool edition98, T219Line& out);

// The instrument of a line: futures under the long id (a 3-letter exchange
// code unless it begins "FI"), options by raw strike. Options are looked up
// through an index made on first need, one per reply.
class T219Finder {
public:
    TFtrOpt* Find(const T219Line& line);

private:
    TOpt* FindOpt(const QString& id, const QString& month, qint64 strike, bool call);
    bool indexed_ = false;
    QHash<QString, TOpt*> opts_;
};

// Column 4: "FITX 202403" or "TXO-202403-16500-C", padded to 17, then the
// product family's name.
QString XHoldInstrumentText(TFtrOpt* inst);

// One of the two grids; the header holds the captions.
class TXHoldsTable : public QAbstractTableModel {
    Q_OBJECT
public:
    // The text of the row buttons ("平倉"); their cells show no text.
    static constexpr int ButtonRole = Qt::UserRole + 1;

    struct TRow {
        TFtrOpt* Inst = nullptr;
        std::vector<QString> Cells;
    };

    explicit TXHoldsTable(bool summary, QObject* parent = nullptr);

    bool Summary() const { return summary_; }
    int ButtonColumn() const { return summary_ ? int(scClose) : int(xcClose); }
    const TRow& Row(int r) const { return rows_[size_t(r)]; }
    QString CellText(int r, int c) const { return rows_[size_t(r)].Cells[size_t(c)]; }
    TRow NewRow() const;
    void SetRows(std::vector<TRow> rows);
    void Clear() { SetRows({}); }
    // Column 0 of every row: 1, 2 ...
    void Number();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // By the cells' text, as numbers where both are numbers.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    bool summary_;
    std::vector<TRow> rows_;
};

// Both grids and how they are filled.
class TXHoldsModel {
public:
    // The rows of the usable lines (at least one row, empty when none);
    // each missing instrument adds its line to log. Then the merged grid.
    void Reload(const QStringList& lines, bool edition98, QStringList* log);
    // No row in either grid.
    void Clear();
    // The merged grid again from the rows.
    void SG01Snd();

    TXHoldsTable Detail{false};
    TXHoldsTable Sum{true};
};

// A demo reply: 1 to 200 lines of random options of the option list in the
// 219 layout; none when the list is empty. next(n) gives 0 to n - 1.
QStringList DemoXHoldLines(bool edition98, const std::function<int(int)>& next);
