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
#include <memory>
#include "quicktrade/QuickTradeCore.h"

#include "shell/orders/OdrViews.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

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

class TfrmQuickTrade : public QWidget, public IQuickTradeWindow {
    Q_OBJECT
public:
    // The caption "閃電下單", always on top; the market is the settings'
    // QTOdrMkt, as whoever makes the window set it.
    explicit TfrmQuickTrade(QWidget* parent = nullptr);
    ~TfrmQuickTrade() override;

    TQuickTradeCore& Core() { return core_; }
    TLadderView* gridX() const { return gridX_; }
    QTableView* SG01() const { return sg01_; }
    QComboBox* cbxAccs() const { return cbxAccs_; }
    QLineEdit* edtStkId() const { return edtStkId_; }
    QPushButton* btnXPL() const { return btnXPL_; }
    QPushButton* btnQTDemo() const { return btnQTDemo_; }
    QTimer* SecTimer() const { return secTimer_; }
    QTimer* tmrXPL() const { return tmrXPL_; }

    // Colours, fonts and the rows' heights again from the settings.
    void ApplyStyle();

    // ---- Account and product --------------------------------------------------------
    // The account combo refilled for the market, the first account bound.
    void SetcbxAccs(TOdrMkt aMarket);
    // The Acc and XAcc writers: the account selected and bound.
    void SetAcc(TAcc* aAcc);
    void SetXAcc(TXAcc* aXAcc);
    // The person picked the combo's item: the window's own touches of the
    // account it leaves are disabled once chkTouch agrees; a refusal keeps
    // the old account.
    void cbxAccsChange(int index);
    // Product entry by the look-up edit's text.
    void edtStkIdChange(const QString& text);
    // The guard before touches would be cleared: true to go on.
    bool chkTouch();
    // The margin query ("查"), locked for the ten seconds of tmr_XPL.
    void btnXPLClick();
    // One run of the one-second timer; the status panels it refreshes are not built yet.
    void SecTimerTimer() {}

    // ---- IQuickTradeWindow ---------------------------------------------------------
    // Own orders, the touch columns and the layout are not built yet.
    void OdrChange(TOdr*) override {}
    void XOdrChange(TXOdr*) override {}
    void SetResizeOpen(bool open) override { core_.SetResizeOpen(open); }
    void UpdateButtons(int) override {}
    void AdjStyle() override {}
    void AdjMulOrds() override {}
    void AdjFormWidth() override {}
    void UpdateAccVols(const QString&) override {}
    void UpdateXAccVols(const QString&) override {}

signals:
    // The window closed: it has left the registry.
    void Closed(TfrmQuickTrade* form);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class THooks;
    void ScrollTo(int row);
    void ApplyCentring(bool on);
    void RepaintRow(int row);
    void ShowAccount();
    void FormShow();
    void FormClose();
    // Binds the account of the combo's item; the old account's touches go first.
    void BindAccount(int index);

    TQuickTradeCore core_;
    std::unique_ptr<THooks> hooks_;
    TLadderDelegate delegate_;
    TLadderView* gridX_;
    QTableView* sg01_;
    QPushButton* plClient_;
    QLabel* ll14_;
    QPushButton* btnFtrOpt_;
    QComboBox* cbxAccs_;
    QLineEdit* edtStkId_;
    QPushButton* btnXPL_;
    QPushButton* btnQTDemo_;
    QTimer* secTimer_;
    QTimer* tmrXPL_;
    TAccObj* oldAcc_ = nullptr;
    TOdrMkt qtLstMkt_ = omStk;
    int lineRow_ = 0;
    bool scrolling_ = false;
    bool filling_ = false;
};
