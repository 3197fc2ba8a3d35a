#pragma once
// The feed client over the quote control (TfrmPLAV, global frmPLAV): it
// initialises and connects the control of the host form the login chose,
// reconnects after a loss every PLAVSecs seconds up to PLAVTimes failed
// attempts, turns the facade's waiting lists into subscriptions at the
// control (the drain, every 100 ms from TPLAVThread), reads what the
// control's events announce into the shared instruments and queues them for
// the windows. Made after login when the feed flag is on; fills the
// FeedForm slot while it lives. Main thread, but for the drain thread's
// wait.
#include "common/InstanceSlot.h"
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include "common/Currency.h"
#include "common/Registration.h"
#include "common/ThreadQueue.h"
#include "marketdata/MarketDataServices.h"

class QTimer;
class TExFtr;
class TFeedHostForm;
class TFtr;
class TFtrOpt;
class TMktInfo;
class TQface;
class TStk;
class TfrmPLAV;

// The program's feed form; nullptr while there is none.

// A price quoted in points and fractions of pBase as the feed sends it,
// turned into the held form (whole points, then the count of 1/pBase steps
// as three decimals); unchanged for pBase 1 or less or a whole number.
Currency ConvertFractionPrice(int pBase, int method, Currency value);

// The drain thread: every 100 ms the main thread runs one drain.
class TPLAVThread : public TThreadQueue {
public:
    explicit TPLAVThread(TfrmPLAV& form);
    ~TPLAVThread() override;

protected:
    void ProcessQueue() override;
    bool QueueEmpty() override;

private:
    TfrmPLAV& form_;
};

QEL_INSTANCE_SLOT("marketdata", TfrmPLAV, frmPLAV)

class TfrmPLAV : public QObject, public IFeedSource {
    Q_OBJECT
public:
    // host: the control's host form (kept by the caller, outliving this
    // form). logined: whether the user is logged in (the reconnect tick
    // does nothing before). Runs FormCreate and fills the FeedForm slot.
    TfrmPLAV(TQface& face, TFeedHostForm& host, std::function<bool()> logined, QObject* owner = nullptr);
    // FormDestroy.
    ~TfrmPLAV() override;

    void FormCreate();
    void FormDestroy();

    // The control's calls, to the chosen control (DORQBK always in mode 1).
    int PvInitialize();
    int PvConnect(const QString& strHost, int port);
    int PvSubscribe(int16_t service, const QString& symbol);
    int PvUnsubscribe(int16_t service, const QString& symbol);
    int PvRequestQuotation(int16_t service, const QString& symbol);
    QString PvGetStringValue(int16_t service, const QString& symbol, int16_t itemNo);
    void PvDisconnect();
    void PvDeinitialize();

    // Initialises the control and starts the drain thread.
    void init();
    // Connects to FeedHost:FeedPort unless connected; whether it is. An
    // attempt runs on a thread of its own and gives false while it runs;
    // its result is taken on the main thread (IsConnect, the log, the
    // reconnect tick) as a connect that returned would give it.
    bool Connect();
    // An attempt is running.
    bool Connecting() const { return connecting_; }
    // The reconnect tick (the timer's, every second while enabled).
    void pvbktimerTimer();
    void EnablePvbkTimer();
    bool PvbkTimerEnabled() const;
    // Reports a control result; false for a negative one. A lost connection
    // (-3) with reconnect set connects again.
    bool CheckReturn(int rtn, bool reconnect);

    // IFeedSource: queueing, and the rest the facade asks.
    void AddStk(TStk* aStk, const QString& s) override;
    void AddFtrOpt(TFtrOpt* aFtrOpt) override;
    void AddMis(const QString& MisID) override;
    void ClearAll() override;
    void StkRequestQuotation(TStk* aStk) override;
    TMktInfo* MktInfo() const override { return FMktInfo; }

    void StkRequestQuotation(const QString& aStkid);
    Currency GetStkSal(const QString& aStkid);
    Currency GetStkSal(TStk* aStk) override;

    // One pass of the subscription drain.
    void DrainQueues();
    bool SubscribeStk(TStk* stk);
    bool SubscribeFtrOpt(TFtrOpt* opt);
    bool SubscribeQuote(TFtrOpt* opt, int16_t service, const QString& symbol);
    bool SubscribeMis(const QString& id);

    // The control's events.
    void pvbk123NewData(int16_t datatype, int16_t service, const QString& symbol);
    void pvbk123NewRecovery(int16_t datatype, int16_t service, const QString& symbol, int16_t seq);
    void pvbk123NewStatus(int16_t status);

    void UpdateStk(TStk* aStk);
    void UpdateFtrOpt(int16_t aService, TFtrOpt* aFtrOpt);
    void UpdateMis(const QString& MisID);

    // A product's feed service and symbol (17 and empty for none of future,
    // option or foreign future).
    static void ServiceOf(TFtrOpt* aFtrOpt, int16_t& service, QString& symbol);

    bool IsConnect = false;
    // A drain is running.
    bool IsAddStk = false;
    // Connect attempts since the last success or loss.
    int PLAVConnects = 0;
    // Reconnect ticks since the last attempt.
    int pvbktimes = 0;
    // Items refused as unreadable or impossible, in all.
    uint64_t RefusedItems() const { return itemRefusals_[ifUnreadable] + itemRefusals_[ifNegative]; }
    std::unique_ptr<TPLAVThread> FPLAVThread;
    QTimer* pvbktimer;

private:
    // The tick run right after a failed connect counts but never connects,
    // so attempts stay a timer tick apart.
    void ReconnectTick(bool mayConnect);
    // The attempt's result, on the main thread.
    void ConnectDone(int rc, const QString& message);
    // Ends the drain pass at a refusal; the drain's failures past the third
    // drop the entry refused.
    bool Refused();
    // Item reading; 0 (or empty) for what cannot be read (for the log and
    // the implied volatility).
    QString ItemText(int16_t service, const QString& symbol, int16_t itemNo);
    Currency CurrItem(int16_t service, const QString& symbol, int16_t itemNo);
    // An item for an instrument: nothing when its text is unreadable or
    // impossible (a negative quantity, or price where none can be), so the
    // instrument keeps what it had; an empty or blank text reads 0, but for
    // the last price, which it leaves as it was.
    // rounded reads as a real rounded to four decimals.
    std::optional<Currency> PriceItem(int16_t service, const QString& symbol, int16_t itemNo, bool mayBeNegative,
                                      bool rounded = false);
    std::optional<int> QtyItem(int16_t service, const QString& symbol, int16_t itemNo);
    enum TItemFault { ifUnreadable, ifNegative, ifKinds };
    // Counts a refused item; the first of each kind is feed-logged.
    void RefuseItem(TItemFault kind, const QString& symbol, int16_t itemNo, const QString& text);
    // The foreign future's prices through its bus-id mapping; false when
    // there is no mapping.
    bool UpdateExFtr(TExFtr* ex, const QString& symbol);
    TFtr* FindSpread(const QString& symbol) const;

    TQface& face_;
    TFeedHostForm& host_;
    std::function<bool()> logined_;
    TMktInfo* FMktInfo = nullptr;
    // Refusals since the drain's queues were last empty.
    int drainFails_ = 0;
    uint64_t itemRefusals_[ifKinds] = {};
    TRegistration feedReg_;
    bool connecting_ = false;
    std::thread connector_;
    // Where the running attempt connects.
    QString connHost_;
    int connPort_ = 0;

private:
    // Holds frmPLAV() while this one lives.
    TRegistration instanceSlot_{TRegistration::TryRegister(frmPLAVSlot(), this)};
};
