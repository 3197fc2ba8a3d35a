#pragma once
// The one stream of the day's order events. The report handlers and the
// order replies publish here as they change the books; the windows
// subscribe. Events are delivered in the order they are published, which is
// the order the books changed. A subscriber that raises is logged and the
// others still hear the event. Main thread only.
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "model/core/TradeCategory.h"

class TMat;
class TOdr;
class TXAccFtrOpt;
class TXMat;
class TXOdr;
class TOrderEvents;

enum class TOrderEventKind : uint8_t {
    Filed,         // in the accepted book (a reply, or a report of an order made elsewhere)
    StatusChanged, // the order's status was written
    Changed,       // a change, cancel or correction applied
    Filled,        // a new or corrected fill
    Failed,        // in the failed book
};

struct TOrderEvent {
    TOrderEventKind Kind = TOrderEventKind::Changed;
    TTradeCategory Category = tcStk;
    // Handled during the journal replay after login or a quiet replay of
    // held-back records: windows keep quiet.
    bool FromReplay = false;
    TOdr* Odr = nullptr;   // a stock order, or
    TXOdr* XOdr = nullptr; // a derivative order
    // Filled: the fill and the position it counts in (a derivative order's),
    // or the stock fill (a stock order's).
    TXMat* Mat = nullptr;
    TXAccFtrOpt* Pos = nullptr;
    TMat* StkMat = nullptr;
    // Filled: a new fill the quick-trade windows take up (not a corrected price).
    bool NewFill = false;
    // Filled: the main window's fill tag ("99" shown, "1" quiet); empty when
    // the report does not tell the main window.
    QString Refresh;
};

using TOrderEventHandler = std::function<void(const TOrderEvent&)>;

// Hears the events while it lives. Movable, not copyable; an empty one
// (made by default or moved from) hears nothing.
class TOrderSubscription {
public:
    TOrderSubscription() = default;
    TOrderSubscription(TOrderSubscription&& other) noexcept;
    TOrderSubscription& operator=(TOrderSubscription&& other) noexcept;
    TOrderSubscription(const TOrderSubscription&) = delete;
    TOrderSubscription& operator=(const TOrderSubscription&) = delete;
    ~TOrderSubscription() { Reset(); }

    // Ends the subscription now; an event being delivered does not reach
    // it any more.
    void Reset();
    bool Active() const { return events_ != nullptr; }

private:
    friend class TOrderEvents;
    TOrderSubscription(TOrderEvents* events, std::uint64_t id) : events_(events), id_(id) {}
    TOrderEvents* events_ = nullptr;
    std::uint64_t id_ = 0;
};

class TOrderEvents {
public:
    TOrderEvents() = default;
    ~TOrderEvents();
    TOrderEvents(const TOrderEvents&) = delete;
    TOrderEvents& operator=(const TOrderEvents&) = delete;

    // Subscribers hear events in the order they subscribed; one that
    // subscribes during a delivery hears the next event. name says who it
    // is in the log line of a failure (a string literal).
    [[nodiscard]] TOrderSubscription Subscribe(const char* name, TOrderEventHandler handler);
    void Publish(const TOrderEvent& event);
    qsizetype SubscriberCount() const;

private:
    friend class TOrderSubscription;
    struct TSubscriber {
        std::uint64_t Id;
        const char* Name;
        TOrderEventHandler Handler;
        bool Ended = false;
    };
    void End(std::uint64_t id);

    // Stable addresses: a subscriber added during a delivery does not move
    // the one being called.
    std::vector<std::unique_ptr<TSubscriber>> subscribers_;
    std::uint64_t nextId_ = 1;
    int delivering_ = 0;
    bool ended_ = false; // a subscription ended during a delivery
};

// The program's stream.
TOrderEvents& OrderEvents();

// ---- Replay ---------------------------------------------------------------------
// Records handled while one lives (replay true) count as replayed.
class TOrderReplayScope {
public:
    explicit TOrderReplayScope(bool replay);
    ~TOrderReplayScope();
    TOrderReplayScope(const TOrderReplayScope&) = delete;
    TOrderReplayScope& operator=(const TOrderReplayScope&) = delete;

private:
    bool replay_;
};
// Inside a replay scope.
bool InOrderReplayScope();
// Inside a replay scope, or before the journal replay after login has
// finished (LoadAckMatOK).
bool OrderEventsReplaying();

// ---- Publishing ------------------------------------------------------------------
TTradeCategory CategoryOf(const TOdr* odr);
TTradeCategory CategoryOf(const TXOdr* odr);

// An order event; replay adds to what OrderEventsReplaying says.
void PublishOdrEvent(TOrderEventKind kind, TOdr* odr, bool replay = false);
void PublishXOdrEvent(TOrderEventKind kind, TXOdr* odr, bool replay = false);
// Filed, or Failed for an order whose status says it was refused (osErr,
// osErrCanForce): an order just put in its book.
void PublishFiling(TOdr* odr, bool replay = false);
void PublishFiling(TXOdr* odr, bool replay = false);
// A fill of a derivative order.
void PublishXMatEvent(TXMat* mat, TXAccFtrOpt* pos, bool newFill, const QString& refresh, bool replay = false);
// A new fill of a stock order, once filed with its order.
void PublishMatEvent(TMat* mat, bool replay = false);

// The order's change event publishes here from now on: status writes as
// StatusChanged, the report handlers' raises as Changed.
void AnnounceChanges(TOdr* odr);
void AnnounceChanges(TXOdr* odr);
