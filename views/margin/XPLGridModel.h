#pragma once
// The two grids of "保證金查詢" as data: caption, value and explanation per
// row, top-aligned, the first two columns right-aligned, the value navy and
// bold, the explanation grey. Main thread.
#include <QAbstractTableModel>
#include <QFont>
#include <QStringList>
#include <array>
#include <vector>

class TXPLGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TCol { colCap, colValue, colRem, colCount };

    explicit TXPLGridModel(QObject* parent = nullptr);

    // Rows with the captions and explanations, values empty.
    void SetRows(const QStringList& caps, const QStringList& rems);
    void SetRowCount(int rows);
    QString Cell(int row, int col) const;
    void SetCell(int row, int col, const QString& text);
    // Every value of the column emptied.
    void ClearColumn(int col);
    // The grid's font: the value column shows it bold.
    void SetFont(const QFont& font);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int, Qt::Orientation, int) const override { return {}; }

private:
    std::vector<std::array<QString, colCount>> rows_;
    QFont bold_;
};
