/*
 * Runs one control, reached through COM-style interfaces, on the Qt event loop. Create makes the
 * object, asks it for its window pump and connection point, and subscribes the sink there. Socket
 * notifiers on the pump's descriptors then drive Pump, and whatever the control fires into the
 * sink leaves as the Event signal. Release undoes all of this; it also runs before a new Create,
 * after a failed one and at destruction.
 */
#include "marketdata/ControlHost.h"

#include <QSocketNotifier>

// The sink the control fires into; it lives as long as its host and
// answers for it.
class TControlHost::Sink final : public comlite::IDispatch {
public:
    explicit Sink(TControlHost& host) : host_(host) {}

    comlite::HResult QueryInterface(const char* iid, void** out) override
    {
        // The result is cleared before the id is checked, so a refused caller gets null and not a
        // stale pointer.
        if (!out) return comlite::kEPointer;
        *out = nullptr;
        if (!comlite::SameId(iid, comlite::kIidUnknown) && !comlite::SameId(iid, comlite::kIidDispatch))
            return comlite::kENoInterface;
        *out = static_cast<comlite::IDispatch*>(this);
        AddRef();
        return comlite::kSOk;
    }
    // Owned by the host: the control's references only count.
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override { return --refs_; }
    comlite::HResult GetIDsOfNames(const char* const*, uint32_t count, int32_t* ids) override
    {
        // The sink has no names to offer: events reach Invoke by number alone.
        for (uint32_t i = 0; i < count; ++i) ids[i] = -1;
        return comlite::kDispUnknownName;
    }
    // Copies the arguments in array order. The integer types all widen to int and kR4 to double,
    // so slots meet fewer types than the control sends. An unsupported type becomes an invalid
    // QVariant to keep positions: with three arguments and an unknown second one, the list still
    // has three entries.
    comlite::HResult Invoke(int32_t dispId, comlite::Variant* args, uint32_t count, comlite::Variant*) override
    {
        QVariantList list;
        list.reserve(int(count));
        for (uint32_t i = 0; i < count; ++i) {
            const comlite::Variant& a = args[i];
            switch (a.type) {
            case comlite::VarType::kI2: list << int(a.v.i2); break;
            case comlite::VarType::kI4: list << int(a.v.i4); break;
            case comlite::VarType::kUI1: list << int(a.v.ui1); break;
            case comlite::VarType::kR4: list << double(a.v.r4); break;
            case comlite::VarType::kR8: list << a.v.r8; break;
            case comlite::VarType::kString: list << QString::fromUtf8(a.text); break;
            default: list << QVariant(); break;
            }
        }
        emit host_.Event(int(dispId), list);
        return comlite::kSOk;
    }

private:
    TControlHost& host_;
    uint32_t refs_ = 0;
};

TControlHost::TControlHost(QObject* parent) : QObject(parent), sink_(std::make_unique<Sink>(*this)) {}

// The body runs before the members are destroyed, so the sink is still alive while Unadvise
// detaches it.
TControlHost::~TControlHost() { Release(); }

bool TControlHost::Create(const QString& progId, QString* why)
{
    Release();
    std::string reason;
    void* object = nullptr;
    comlite::HResult hr = comlite::CreateObject(progId.toStdString(), comlite::kIidDispatch, &object, &reason);
    if (comlite::Failed(hr)) {
        if (why) *why = QString::fromStdString(reason);
        return false;
    }
    dispatch_ = static_cast<comlite::IDispatch*>(object);
    comlite::IConnectionPointContainer* container = nullptr;
    // From here each step runs only if the one before succeeded, and the first failure code is
    // what the check after Advise reports.
    hr = dispatch_->QueryInterface(comlite::kIidWindowPump, reinterpret_cast<void**>(&pump_));
    if (!comlite::Failed(hr))
        hr = dispatch_->QueryInterface(comlite::kIidConnectionPointContainer, reinterpret_cast<void**>(&container));
    if (!comlite::Failed(hr)) {
        // The control's event interface is its default source: the plain
        // dispatch id finds it.
        hr = container->FindConnectionPoint(comlite::kIidDispatch, &point_);
        // The container was needed only for the lookup; point_ keeps its own reference.
        container->Release();
    }
    if (!comlite::Failed(hr)) hr = point_->Advise(sink_.get(), &cookie_);
    if (comlite::Failed(hr)) {
        // The cast to unsigned prints the bit pattern without a sign: -1 reads 0xffffffff.
        if (why) *why = progId + QStringLiteral(" is no control (0x%1)").arg(uint32_t(hr), 8, 16, QLatin1Char('0'));
        Release();
        return false;
    }
    for (const int fd : {pump_->MessageDescriptor(), pump_->TimerDescriptor()}) {
        if (fd < 0) continue;
        auto* n = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(n, &QSocketNotifier::activated, this, &TControlHost::Pump);
        notifiers_.push_back(n);
    }
    return true;
}

// Notifiers stop first so that no further Pump starts, and the sink is detached while the control
// is still held. Pointers are nulled as they go, so a repeated call or a half-finished Create is
// handled too.
void TControlHost::Release()
{
    for (QSocketNotifier* n : notifiers_) {
        // Release may run inside the notifier's own signal.
        n->setEnabled(false);
        n->deleteLater();
    }
    notifiers_.clear();
    if (point_) {
        point_->Unadvise(cookie_);
        point_->Release();
        point_ = nullptr;
    }
    if (pump_) {
        pump_->Release();
        pump_ = nullptr;
    }
    if (dispatch_) {
        dispatch_->Release();
        dispatch_ = nullptr;
    }
}

int32_t TControlHost::DispId(const char* name) const
{
    int32_t id = -1;
    // No control and an unknown name both give -1.
    if (!dispatch_ || comlite::Failed(dispatch_->GetIDsOfNames(&name, 1, &id))) return -1;
    return id;
}

comlite::HResult TControlHost::Invoke(int32_t dispId, std::vector<comlite::Variant>& args, comlite::Variant* result)
{
    if (!dispatch_) return comlite::kEFail;
    return dispatch_->Invoke(dispId, args.data(), uint32_t(args.size()), result);
}

void TControlHost::Pump()
{
    // A slot may let the control go while an event is handled.
    if (pump_) {
        pump_->AddRef();
        // pump_ may be null once Pump returns, so the matching Release goes through this copy.
        comlite::IWindowPump* pump = pump_;
        pump->Pump();
        pump->Release();
    }
}
