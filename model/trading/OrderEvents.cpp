/*
 * Carries order and fill changes to the subscribed handlers, synchronously on the main thread. The
 * Publish functions wrap an order or fill in a TOrderEvent, work out its category and replay mark,
 * and pass it to the one shared stream, which calls each live handler in turn. A handler may
 * subscribe, unsubscribe or publish again while it runs, so the list only loses entries when no
 * delivery is under way. The replay depth is shared by all events, so a scope marks whatever is
 * published while it lives.
 */
#include "model/trading/OrderEvents.h"

#include <algorithm>
#include <exception>

#include "common/MainThreadCheck.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "model/core/Services.h"
#include "model/trading/OdrDefs.h"
#include "model/trading/XMatDefs.h"
#include "model/trading/XOdrDefs.h"

namespace {
// A depth and not a flag, so that when an inner replay scope ends, the outer one still counts.
int gReplayDepth = 0;

const char* KindName(TOrderEventKind kind)
{
    switch (kind) {
    case TOrderEventKind::Filed: return "filed";
    case TOrderEventKind::StatusChanged: return "status changed";
    case TOrderEventKind::Changed: return "changed";
    case TOrderEventKind::Filled: return "filled";
    case TOrderEventKind::Failed: return "failed";
    }
    return "?";
}
} // namespace

// ---- TOrderSubscription ------------------------------------------------------------

TOrderSubscription::TOrderSubscription(TOrderSubscription&& other) noexcept
    : events_(std::exchange(other.events_, nullptr)),
      id_(std::exchange(other.id_, 0))
{
}

TOrderSubscription& TOrderSubscription::operator=(TOrderSubscription&& other) noexcept
{
    // Assigning to itself must do nothing, since Reset would end the very subscription being kept.
    // Otherwise the old subscription ends before the new one is taken over.
    if (this != &other) {
        Reset();
        events_ = std::exchange(other.events_, nullptr);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void TOrderSubscription::Reset()
{
    if (!events_) return;
    // Both members are cleared before End runs, so a second Reset, the destructor's included,
    // finds events_ null and returns. The pointer does not own the stream, which must outlive its
    // active subscriptions.
    std::exchange(events_, nullptr)->End(std::exchange(id_, 0));
}

// ---- TOrderEvents ------------------------------------------------------------------

TOrderEvents::~TOrderEvents() = default;

TOrderSubscription TOrderEvents::Subscribe(const char* name, TOrderEventHandler handler)
{
    QEL_ASSERT_MAIN_THREAD();
    // Ids start at 1 and are not reused, so 0 is left for an empty subscription and an old id
    // cannot end a newer one.
    const std::uint64_t id = nextId_++;
    subscribers_.push_back(std::make_unique<TSubscriber>(TSubscriber{id, name, std::move(handler)}));
    return TOrderSubscription(this, id);
}

void TOrderEvents::End(std::uint64_t id)
{
    QEL_ASSERT_MAIN_THREAD();
    auto it = std::find_if(subscribers_.begin(), subscribers_.end(), [id](const auto& s) { return s->Id == id; });
    if (it == subscribers_.end()) return;
    // Erasing now would shift the entries under Publish's index and could destroy a handler that
    // is still running.
    if (delivering_ > 0) {
        // The delivery walks the list: the entry goes once it is done.
        (*it)->Ended = true;
        ended_ = true;
    } else {
        subscribers_.erase(it);
    }
}

qsizetype TOrderEvents::SubscriberCount() const
{
    // Entries that ended during a delivery may still be in the list, so its size alone would count
    // too many.
    return std::count_if(subscribers_.begin(), subscribers_.end(), [](const auto& s) { return !s->Ended; });
}

void TOrderEvents::Publish(const TOrderEvent& event)
{
    QEL_ASSERT_MAIN_THREAD();
    // Counts nested deliveries: a handler that publishes raises it to 2, and the inner call brings
    // it back to 1 without removing anything, so the outer loop's indexes stay valid.
    ++delivering_;
    // Those that subscribe meanwhile wait for the next event.
    const std::size_t count = subscribers_.size();
    // With three subscribers, one added by a handler lands at index 3 and is not reached. The walk
    // is by index because that push_back may reallocate the vector and would invalidate iterators.
    for (std::size_t i = 0; i < count; ++i) {
        TSubscriber* s = subscribers_[i].get();
        if (s->Ended) continue;
        // Catching everything also makes sure the decrement below is reached; otherwise
        // delivering_ would stay above 0 and ended entries would never be removed.
        try {
            s->Handler(event);
        } catch (const std::exception& e) {
            QelLog(QStringLiteral("Order event (") + QLatin1String(KindName(event.Kind)) + QStringLiteral(") to ")
                   + QLatin1String(s->Name) + QStringLiteral(" failed: ")
                   + EscapeControls(QString::fromUtf8(e.what())));
        } catch (...) {
            QelLog(QStringLiteral("Order event (") + QLatin1String(KindName(event.Kind)) + QStringLiteral(") to ")
                   + QLatin1String(s->Name) + QStringLiteral(" failed"));
        }
    }
    if (--delivering_ == 0 && ended_) {
        ended_ = false;
        std::erase_if(subscribers_, [](const auto& s) { return s->Ended; });
    }
}

TOrderEvents& OrderEvents()
{
    static TOrderEvents events;
    return events;
}

// ---- Replay --------------------------------------------------------------------------

TOrderReplayScope::TOrderReplayScope(bool replay) : replay_(replay)
{
    if (replay_) ++gReplayDepth;
}

TOrderReplayScope::~TOrderReplayScope()
{
    if (replay_) --gReplayDepth;
}

bool InOrderReplayScope() { return gReplayDepth > 0; }

// Until LoadAckMatOK is true every event counts as replayed, even outside any scope.
bool OrderEventsReplaying() { return gReplayDepth > 0 || !LoadAckMatOK(); }

// ---- Publishing ------------------------------------------------------------------------

TTradeCategory CategoryOf(const TOdr* odr) { return odr && odr->Round() == pEmerging ? tcEStk : tcStk; }

// A null order falls into tcFtr, as the stock overload gives tcStk, so callers need no check of
// their own.
TTradeCategory CategoryOf(const TXOdr* odr)
{
    return odr && (odr->XOdrType() == xotExF || odr->XOdrType() == xotExO) ? tcExFtr : tcFtr;
}

void PublishOdrEvent(TOrderEventKind kind, TOdr* odr, bool replay)
{
    if (!odr) return;
    TOrderEvent e;
    e.Kind = kind;
    e.Category = CategoryOf(odr);
    // The argument can only add the replay mark: false still gives FromReplay true inside a scope
    // or before the journal is loaded.
    e.FromReplay = replay || OrderEventsReplaying();
    e.Odr = odr;
    OrderEvents().Publish(e);
}

void PublishXOdrEvent(TOrderEventKind kind, TXOdr* odr, bool replay)
{
    if (!odr) return;
    TOrderEvent e;
    e.Kind = kind;
    e.Category = CategoryOf(odr);
    e.FromReplay = replay || OrderEventsReplaying();
    e.XOdr = odr;
    OrderEvents().Publish(e);
}

namespace {
TOrderEventKind FilingKind(TOdrStatus status)
{
    return status == osErr || status == osErrCanForce ? TOrderEventKind::Failed : TOrderEventKind::Filed;
}
} // namespace

void PublishFiling(TOdr* odr, bool replay)
{
    // The kind comes from the status at this moment, so the status must be set before the call:
    // osErr gives Failed, and a status other than the two error ones gives Filed.
    if (odr) PublishOdrEvent(FilingKind(odr->Status()), odr, replay);
}

void PublishFiling(TXOdr* odr, bool replay)
{
    if (odr) PublishXOdrEvent(FilingKind(odr->Status()), odr, replay);
}

void PublishXMatEvent(TXMat* mat, TXAccFtrOpt* pos, bool newFill, const QString& refresh, bool replay)
{
    if (!mat) return;
    TOrderEvent e;
    e.Kind = TOrderEventKind::Filled;
    // The order comes from the fill, so the fill must be linked to it before this is called.
    e.XOdr = mat->XOdr();
    e.Category = CategoryOf(e.XOdr);
    e.FromReplay = replay || OrderEventsReplaying();
    e.Mat = mat;
    e.Pos = pos;
    e.NewFill = newFill;
    e.Refresh = refresh;
    OrderEvents().Publish(e);
}

void PublishMatEvent(TMat* mat, bool replay)
{
    if (!mat) return;
    TOrderEvent e;
    e.Kind = TOrderEventKind::Filled;
    e.Odr = mat->Odr();
    e.Category = CategoryOf(e.Odr);
    e.FromReplay = replay || OrderEventsReplaying();
    e.StkMat = mat;
    // Always a new fill here; Pos stays null and Refresh empty, as those are filled in for
    // derivative fills only.
    e.NewFill = true;
    OrderEvents().Publish(e);
}

const TOdrChangeEvent& PublishingOdrChange()
{
    // Built once and returned by reference, so callers share one function object. It leaves replay
    // at false, so only OrderEventsReplaying decides the mark.
    static const TOdrChangeEvent publish = [](TOdr* o, TOrderEventKind kind) { PublishOdrEvent(kind, o); };
    return publish;
}

const TXOdrChangeEvent& PublishingXOdrChange()
{
    static const TXOdrChangeEvent publish = [](TXOdr* o, TOrderEventKind kind) { PublishXOdrEvent(kind, o); };
    return publish;
}

void AnnounceChanges(TOdr* odr)
{
    if (odr) odr->SetPublishesChanges();
}

void AnnounceChanges(TXOdr* odr)
{
    if (odr) odr->SetPublishesChanges();
}
