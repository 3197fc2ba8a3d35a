#pragma once
// The journal-replay window, shown after login while each trade category's
// journal is replayed and its report stream catches up. It decides when the
// replay is complete (every stream connected and delivering, and quiet for
// a second), and ends the program when a stream stays unconnected.
#include "common/InstanceSlot.h"
#include <array>
#include "gateway/reports/AckMatUtil.h"
#include "common/DateTime.h"
#include "common/widgets/FormBase.h"

class QLabel;
class QTimer;

// What the window asks of the main window.
class IAckMatInitHost {
public:
    virtual ~IAckMatInitHost() = default;
    // The replay is complete: order changes reach the windows from now on.
    virtual void AckMatLoaded() = 0;
    // The second stage of the post-login start.
    virtual void InitAfterLogin2X() = 0;
    virtual void doTerminat(const QString& aMsg, bool isSaveINI) = 0;
};

class TfrmAckMatInit;

QEL_INSTANCE_SLOT("shell", TfrmAckMatInit, frmAckMatInit)

class TfrmAckMatInit : public T_FrmBase {
    Q_OBJECT
public:
    // A category's stream unconnected in more ticks than this ends the program.
    static constexpr int MaxTimeOutTicks = 15;
    // A category is quiet once no replayed record came for this long.
    static constexpr int64_t QuietMs = 1000;

    // The category panels follow [Params] EnStk, EnFtr and EnForeign.
    explicit TfrmAckMatInit(QWidget* owner = nullptr);
    ~TfrmAckMatInit() override;

    // Shows the window for the login's categories; the replay state starts
    // afresh for them (the others count as done).
    void Start(TTradeCategorys aAllTCS);

    // The text in display form in the category's panel; emerging stocks
    // have no panel.
    void DispAckMatMsg(TTradeCategory c, const QString& aMsg);
    // Once every category of the login is done: wakes the order worker and
    // starts the one-second check.
    void SetAckMatDone(TTradeCategory c, bool done);
    bool GetAckMatDone(TTradeCategory c) const { return FAckMatDone[c]; }
    bool isAllDone() const;

    // One tick of the one-second check.
    void tmr_ProcMissAckMatTimer();

    IAckMatInitHost* Host = nullptr;
    TTradeCategorys AllTCS() const { return FAllTCS; }

    // When the last record of the category was journalled during the replay.
    std::array<TDateTime, kTradeCategoryCount> AckMatMissTime{};
    // -1 until the category's stream delivers; then the records journalled.
    std::array<int, kTradeCategoryCount> AckMatMissCnt{};
    // Ticks in which the category's report socket was not connected.
    std::array<int, kTradeCategoryCount> AckMatTimeOutCnt{};

    QLabel* pnl_Stk = nullptr;
    QLabel* pnl_Ftr = nullptr;
    QLabel* pnl_ExFtr = nullptr;
    QTimer* tmr_ProcMissAckMat = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    QLabel* Panel(TTradeCategory c) const;

    QLabel* heading_ = nullptr;
    QLabel* hint_ = nullptr;
    TTradeCategorys FAllTCS;
    std::array<bool, kTradeCategoryCount> FAckMatDone{};

private:
    // Holds frmAckMatInit() while this one lives.
    TRegistration instanceSlot_{TRegistration::TryRegister(frmAckMatInitSlot(), this)};
};
