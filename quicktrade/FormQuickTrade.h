#pragma once
// The price-ladder window (TfrmQuickTrade): the widgets over the window's
// core. The ladder is a table view of gridX whose delegate paints what the
// core's colour and alignment functions answer, the limit-up cell and the
// last-price line; the summary grid SG01 sits above it, the centring
// switch below. Main thread.
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWidget>
#include <functional>
#include "quicktrade/QuickTradeCore.h"

class QLabel;
class QPushButton;

// Paints one ladder cell.
class TLadderDelegate : public QStyledItemDelegate {
public:
    explicit TLadderDelegate(TQuickTradeCore& core, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    TQuickTradeCore& core_;
};

// The ladder grid; it stamps each paint with the rows it covered.
class TLadderView : public QTableView {
    Q_OBJECT
public:
    explicit TLadderView(QWidget* parent = nullptr);
    int FirstVisibleRow() const;
    // The row at the top, with the scroll range brought up to the rows first.
    void ScrollToRow(int row);

signals:
    // After a paint of the rows from first to last.
    void Painted(int firstRow, int lastRow);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

signals:
    void Resized();
};

class TfrmQuickTrade : public QWidget {
    Q_OBJECT
public:
    // The caption "閃電下單", always on top.
    explicit TfrmQuickTrade(QWidget* parent = nullptr);
    ~TfrmQuickTrade() override;

    TQuickTradeCore& Core() { return core_; }
    TLadderView* gridX() const { return gridX_; }
    QTableView* SG01() const { return sg01_; }

    // Colours, fonts and the rows' heights again from the settings.
    void ApplyStyle();

private:
    void ScrollTo(int row);
    void ApplyCentring(bool on);
    void RepaintRow(int row);

    TQuickTradeCore core_;
    TLadderDelegate delegate_;
    TLadderView* gridX_;
    QTableView* sg01_;
    QPushButton* plClient_;
    QLabel* ll14_;
    int lineRow_ = 0;
    bool scrolling_ = false;
};
