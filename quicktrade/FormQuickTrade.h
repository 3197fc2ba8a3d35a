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
    // The touch columns and the layout are not built yet.
    void OdrChange(TOdr* aOdr) override;
    void XOdrChange(TXOdr* aXOdr) override;
    void SetResizeOpen(bool open) override { core_.SetResizeOpen(open); }
    void UpdateButtons(int) override {}
    void AdjStyle() override {}
    void AdjMulOrds() override {}
    void AdjFormWidth() override {}
    void UpdateAccVols(const QString& aident) override;
    void UpdateXAccVols(const QString& aident) override;

    // ---- Own orders (QuickTradeVols.cpp) ----------------------------------------------
    // Columns 3 and 9 hold, per price, the working quantity and "(dealt)".
    // The working part of a cell's text and its dealt part; 0 when unreadable.
    static int GetCellVol(const QString& text);
    static int GetCellDealt(const QString& text);
    // A cell's text with q more working, or (only with enQtyDealed) q more dealt.
    static QString AddCellVol(const QString& text, int q, bool enQtyDealed);
    static QString AddCellDealt(const QString& text, int q, bool enQtyDealed);
    // A cancel-all of the side: its working quantities go at once and the
    // columns are frozen for qtdeltime seconds.
    void ClsGridVol(TBS aBS);
    void ShowbtnErr();
    // The last failed order placed from this window; nullptr clears it.
    void SetErrOdr(TOdrObj* aOdr);
    TOdrObj* ErrOdr() const { return FErrOdr; }
    void btnErrClick();
    void TimerUpdateAccVolsTimer();
    QPushButton* btnErr() const { return btnErr_; }
    QTimer* TimerUpdateAccVols() const { return timerUpdateAccVols_; }
    // Cancel-all stamps of the buy and sell side (0: none) and whether the
    // columns were held and wait for their redraw.
    TDateTime BHappy = 0;
    TDateTime SHappy = 0;
    bool QHappy = false;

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
    // Own orders: the error button and the timer made, columns 3 and 9 shown.
    void InitOwnOrders();
    // The own orders of the bound account and product, at binding.
    void LoadOwnOrders();
    // Still frozen after a cancel-all: the stamps expired as their time passed.
    bool OwnColsFrozen();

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
    TOdrObj* FErrOdr = nullptr;
    QPushButton* btnErr_ = nullptr;
    QTimer* timerUpdateAccVols_ = nullptr;
};
