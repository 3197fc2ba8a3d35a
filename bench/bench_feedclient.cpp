// The feed client against the quote control alone, in the same run: feedsim
// broadcasts quotes of one future over an MQTT broker; DORQBK (its Solace
// transport, as the feed client always connects it) takes them.
// - Alone: the control in its host, each NewData counted by a sink.
// - Client: the control in its host form under frmPLAV, each quote read
//   into the instrument and queued, the dispatch step handing it to a
//   quick-trade window.
// Each phase has the process to itself; the other's control is gone.
//
// Goals, as ratios against the control alone:
// - BM_FeedClientRate (as fast as feedsim sends): per_alone, the quotes
//   applied per second over the quotes the sink counted per second, at
//   least 0.8. client_lost and alone_lost count what never arrived.
// - BM_FeedClientLatency (5,000 quotes a second): p99_per_alone, the 99th
//   percentile from feedsim's send (its monotonic clock in item 60) to the
//   dispatch step over the same to the sink, at most 2.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "common/Registration.h"
#include "marketdata/feed/ControlHost.h"
#include "marketdata/dispatch/QuoteDispatch.h"
#include "marketdata/feed/FeedClient.h"
#include "marketdata/feed/FeedControlHosts.h"
#include "marketdata/MarketDataServices.h"
#include "marketdata/dispatch/Qinterface.h"
#include "model/core/QELGlobals.h"
#include "model/market/FtrDefs.h"
#include "model/market/FtrIds.h"
#include "shell/login/AfterLogin.h"
#include "shell/login/DialogLogin.h"
#include "tests/feed/FeedSimPeer.h"
#include "tests/support/ScopedRegistry.h"
#include "tests/support/platform/MosquittoBroker.h"

namespace {

constexpr int16_t kService = 17;
constexpr int kSize = 200;
constexpr int kDeadlineMs = 60000;
// A flood is over for a reader when nothing came for this long.
constexpr int kQuietMs = 3000;
// The broker's account the control's Solace transport logs in with.
const char kUser[] = "plenor_user";
const char kPassword[] = "morvan_zq";
// The control's members and its NewData event.
enum : int32_t { diInitialize = 1, diConnect = 2, diDisconnect = 3, diSubscribe = 4, diDeinitialize = 6 };
enum : int32_t { diGetStringValue = 30, deNewData = 1 };
constexpr int16_t kStampItem = 60;

int64_t NowNs()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t P99(std::vector<int64_t> v)
{
    if (v.empty()) return 0;
    const size_t at = std::min(v.size() - 1, v.size() * 99 / 100);
    std::nth_element(v.begin(), v.begin() + long(at), v.end());
    return v[at];
}

// What one reader saw of one flood.
struct Take {
    long count = 0;
    int64_t lastNs = 0;
    std::vector<int64_t> latencies;
};

// The quick-trade window of the client phase: it notes when the dispatch
// step hands it the future and, when asked, how old the quote is.
class StampWindow : public IQuoteWindow, public IQuoteWindows {
public:
    explicit StampWindow(TFtr* product) : product_(product), forms_{this} {}
    TFtrOpt* FtrOpt() const override { return product_; }
    TStk* Stk() const override { return nullptr; }
    void UpdateW(TQuote* aQuote) override
    {
        if (aQuote != product_) return;
        ++seen;
        if (!take) return;
        const int64_t now = NowNs();
        if (stamps && frmPLAV()) {
            const int64_t sent = frmPLAV()->PvGetStringValue(kService, product_->NewId, kStampItem).toLongLong();
            if (sent > 0) take->latencies.push_back(now - sent);
        }
        take->lastNs = now;
    }
    void UpdateW(TMktInfo*) override {}
    const QList<IQuoteWindow*>& QuickTradeForms() const override { return forms_; }
    const QList<IX5BestWindow*>& X5BestForms() const override { return bests_; }

    Take* take = nullptr;
    bool stamps = false;
    long seen = 0;

private:
    TFtr* product_;
    QList<IQuoteWindow*> forms_;
    QList<IX5BestWindow*> bests_;
};

class Road {
public:
    Road()
    {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "bench_feedclient";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
        // The control writes its log under the current folder.
        if (!dir_.isValid()) return;
        QDir::setCurrent(dir_.path());
        QDir().mkpath(QStringLiteral("log"));
        QDir().mkpath(QStringLiteral("prog/Logs"));
        if (QProcess::execute(QStringLiteral(QEL_REGSVR_EXE), {QStringLiteral("/s"), QStringLiteral(QEL_DORQBK_PATH)})
            != 0)
            return;
        broker_ = std::make_unique<mqtttest::MosquittoBroker>(mqtttest::MosquittoBroker::Users{{kUser, kPassword}});
        if (!broker_->ok()) return;
        CreateFtrOptLists();
        auto f = std::make_unique<TFtr>(NewId3ToId(QStringLiteral("TXF")).trimmed(), MonthFromNow(0));
        f->NewId3 = QStringLiteral("TXF");
        f->NewId = f->NewId3 + f->MY();
        f->IdYYYYMM = NewId3ToId(QStringLiteral("TXF")) + f->YYYYMM;
        future_ = FtrList->AddFtr(std::move(f));
        symbol_ = future_->NewId.toStdString();
        // The snapshot a subscription asks for: the items the client reads
        // besides the stamp each broadcast brings.
        const std::string script = "when 0x03 * " + symbol_ + "\nreply plain 35=0x04^36=0x11^55=" + symbol_
                                   + "^125=17010^101=17009^102=17011^103=17008^104=17012^113=5^114=6^404=12^205=17008^"
                                     "126=17000^130=17020^131=16990^\n";
        service_ = std::make_unique<feedtest::FeedSimPeer>(
            "--mqtt", "127.0.0.1:" + std::to_string(broker_->port()), script,
            std::vector<std::string>{"--account", kUser, "--password", kPassword});
        ok_ = service_->ok();
    }
    ~Road()
    {
        service_.reset();
        broker_.reset();
        FreeFtrOptLists();
        QDir::setCurrent(QDir::tempPath());
    }

    bool ok() const { return ok_; }

    // The control in a host of its own, NewData counted by the sink.
    bool Alone(long count, long rate, Take& take)
    {
        TControlHost host;
        if (!host.Create(TfrmDORQObj::kProgId)) return false;
        const bool stamps = rate > 0;
        QObject::connect(&host, &TControlHost::Event, [&](int dispId, const QVariantList& args) {
            if (dispId != deNewData || args.value(2).toString().toStdString() != symbol_) return;
            const int64_t now = NowNs();
            if (stamps) {
                std::vector<comlite::Variant> a = {comlite::Variant::I2(kService), comlite::Variant::String(symbol_),
                                                   comlite::Variant::I2(kStampItem)};
                comlite::Variant r;
                host.Invoke(diGetStringValue, a, &r);
                const int64_t sent = atoll(r.text.c_str());
                if (sent > 0) take.latencies.push_back(now - sent);
            }
            take.lastNs = now;
            ++take.count;
        });
        auto call = [&](int32_t id, std::vector<comlite::Variant> a) {
            comlite::Variant r;
            return !comlite::Failed(host.Invoke(id, a, &r)) && r.type == comlite::VarType::kI4 ? r.v.i4 : -1;
        };
        bool ready = call(diInitialize, {}) >= 0
                     && call(diConnect, {comlite::Variant::String("127.0.0.1"), comlite::Variant::I4(broker_->port()),
                                         comlite::Variant::I2(1)})
                            >= 0
                     && call(diSubscribe, {comlite::Variant::I2(kService), comlite::Variant::String(symbol_),
                                           comlite::Variant::UI1(1)})
                            >= 0;
        // The snapshot answers the subscription.
        ready = ready && WaitUntil([&] { return take.count > 0; });
        take = Take();
        ready = ready && Flood(count, rate, [&] { return take.count; });
        call(diDisconnect, {});
        call(diDeinitialize, {});
        return ready && take.count > 0;
    }

    // The feed client as the login makes it, its window subscribing the
    // future; applied: the quotes the client read into the instrument.
    bool Client(long count, long rate, Take& take, long& applied)
    {
        TLoginState state;
        auto face = std::make_unique<TQface>(dir_.path() + QStringLiteral("/prog/"));
        auto cqmod = std::make_unique<TfrmCQMod>(*face);
        StampWindow window(future_);
        TRegistration windows(MarketDataServices().QuoteWindows, static_cast<IQuoteWindows*>(&window));
        FeedHost = QStringLiteral("127.0.0.1");
        FeedPort = broker_->port();
        auto host = std::make_unique<TfrmDORQObj>();
        auto feed = std::make_unique<TfrmPLAV>(*face, *host, [] { return true; });
        feed->init();
        feed->IsConnect = feed->Connect();
        bool ready = feed->IsConnect;
        if (ready) cqmod->uptquery();
        ready = ready && WaitUntil([&] { return window.seen > 0; });
        window.take = &take;
        window.stamps = rate > 0;
        const QString line = QStringLiteral("uptFtrOpt[") + future_->NewId + u']';
        const long before = Lines(*face, line);
        ready = ready && Flood(count, rate, [&] { return window.seen; });
        applied = Lines(*face, line) - before;
        take.count = applied;
        window.take = nullptr;
        feed.reset();
        host.reset();
        windows.Reset();
        cqmod.reset();
        face.reset();
        return ready && applied > 0 && take.lastNs > 0;
    }

private:
    // The globals the feed client reads, as the login leaves them, and back.
    struct TLoginState {
        TLoginState()
        {
            PLAV = true;
            IsDemo = false;
        }
        ~TLoginState() { PLAV = false; }
    };

    static bool WaitUntil(const std::function<bool()>& done)
    {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > kDeadlineMs) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }

    // Sends the flood from another thread while this one runs the event
    // loop; over once every quote was seen or nothing came for a while.
    bool Flood(long count, long rate, const std::function<long()>& seen)
    {
        std::atomic<bool> sent{false};
        std::string answer;
        std::thread sender([&] {
            answer = service_->Command("flood " + std::to_string(count) + " " + std::to_string(kService) + " " + symbol_
                                       + " " + std::to_string(kSize) + " " + std::to_string(rate));
            sent = true;
        });
        long last = -1;
        QElapsedTimer quiet;
        quiet.start();
        while (!sent || (seen() < count && quiet.elapsed() < kQuietMs)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (seen() != last) {
                last = seen();
                quiet.restart();
            }
        }
        sender.join();
        return answer == "ok " + std::to_string(count);
    }

    static long Lines(TQface& face, const QString& part)
    {
        face.FLogs->FlushLogs();
        QFile f(face.FLogs->FileName());
        if (!f.open(QIODevice::ReadOnly)) return 0;
        return long(QString::fromUtf8(f.readAll()).count(part));
    }

    TScopedRegistry registry_;
    QTemporaryDir dir_;
    std::unique_ptr<mqtttest::MosquittoBroker> broker_;
    std::unique_ptr<feedtest::FeedSimPeer> service_;
    TFtr* future_ = nullptr;
    std::string symbol_;
    bool ok_ = false;
};

Road& TheRoad()
{
    static Road road;
    return road;
}

void BM_FeedClientRate(benchmark::State& state)
{
    const long count = 20000;
    Road& road = TheRoad();
    if (!road.ok()) {
        state.SkipWithError("no road: regsvr, mosquitto or feedsim did not start");
        return;
    }
    double clientSeconds = 0, aloneSeconds = 0;
    long clientQuotes = 0, aloneQuotes = 0, sent = 0;
    for (auto _ : state) {
        Take alone, client;
        long applied = 0;
        int64_t start = NowNs();
        if (!road.Alone(count, 0, alone)) {
            state.SkipWithError("the control alone did not take the flood");
            return;
        }
        aloneSeconds += double(alone.lastNs - start) / 1e9;
        start = NowNs();
        if (!road.Client(count, 0, client, applied)) {
            state.SkipWithError("the feed client did not take the flood");
            return;
        }
        clientSeconds += double(client.lastNs - start) / 1e9;
        aloneQuotes += alone.count;
        clientQuotes += applied;
        sent += count;
    }
    state.SetItemsProcessed(clientQuotes);
    const double clientRate = double(clientQuotes) / clientSeconds, aloneRate = double(aloneQuotes) / aloneSeconds;
    state.counters["client_quotes_per_s"] = clientRate;
    state.counters["alone_quotes_per_s"] = aloneRate;
    state.counters["per_alone"] = clientRate / aloneRate;
    state.counters["client_lost"] = double(sent - clientQuotes);
    state.counters["alone_lost"] = double(sent - aloneQuotes);
}
BENCHMARK(BM_FeedClientRate)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FeedClientLatency(benchmark::State& state)
{
    const long rate = 5000, count = 10000;
    Road& road = TheRoad();
    if (!road.ok()) {
        state.SkipWithError("no road: regsvr, mosquitto or feedsim did not start");
        return;
    }
    std::vector<int64_t> clientAll, aloneAll;
    for (auto _ : state) {
        Take alone, client;
        long applied = 0;
        if (!road.Alone(count, rate, alone) || !road.Client(count, rate, client, applied)) {
            state.SkipWithError("a flood was not taken");
            return;
        }
        aloneAll.insert(aloneAll.end(), alone.latencies.begin(), alone.latencies.end());
        clientAll.insert(clientAll.end(), client.latencies.begin(), client.latencies.end());
    }
    const double clientP99 = double(P99(clientAll)) / 1000.0, aloneP99 = double(P99(aloneAll)) / 1000.0;
    state.SetItemsProcessed(int64_t(clientAll.size()));
    state.counters["client_p99_us"] = clientP99;
    state.counters["alone_p99_us"] = aloneP99;
    state.counters["p99_per_alone"] = aloneP99 > 0 ? clientP99 / aloneP99 : 0;
}
BENCHMARK(BM_FeedClientLatency)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
