/*
 * Calls two quote controls by dispatch id and passes their events on to the feed form. A host form
 * picks the wrapper that matches its control, creates the control, then listens to the host's
 * Event signal. Calls go from the wrapper through host_.Invoke to the control, and events come
 * back through OnEvent to frmPLAV(). The wrapper holds only a reference to the form's host, so it
 * must not be used after the form is gone.
 */
#include "marketdata/feed/FeedControlHosts.h"

#include "common/Sinks.h"
#include "marketdata/feed/FeedClient.h"

using comlite::Variant;

namespace {

// The dispatch ids of the controls' interfaces (the same in both).
enum TMember : int32_t {
    // Invoke selects the member by these numbers alone, and the names passed to Call serve just
    // the error text, so a changed number would reach a different member.
    diInitialize = 1,
    diConnect = 2,
    diDisconnect = 3,
    diSubscribe = 4,
    diUnsubscribe = 5,
    diDeinitialize = 6,
    diRequestQuotation = 12,
    diGetStringValue = 30,
};
// And of their events.
enum TEvent : int { deNewData = 1, deNewRecovery = 2, deNewStatus = 4 };

// toStdString gives UTF-8, and GetStringValue turns the reply back with the matching
// fromStdString.
Variant Text(const QString& s) { return Variant::String(s.toStdString()); }

} // namespace

const QString TfrmDORQObj::kProgId = QStringLiteral("DORQBK.DORQBKCtrl.1");
const QString TfrmPLAVObj::kProgId = QStringLiteral("PLAVBK.PlavBKCtrl.1");

// ---- TFeedControl -------------------------------------------------------------

int TFeedControl::Call(int32_t dispId, const char* name, std::vector<Variant>& args)
{
    Variant r;
    const comlite::HResult hr = host_.Invoke(dispId, args, &r);
    // The code is shown in its unsigned form, so E_FAIL reads 0x80004005.
    if (comlite::Failed(hr))
        throw EQelError(QStringLiteral("%1 failed (0x%2)")
                            .arg(QLatin1String(name))
                            .arg(uint32_t(hr), 8, 16, QLatin1Char('0'))
                            .toStdString());
    // A result of another type, even a 16-bit integer 5, comes back as 0.
    return r.type == comlite::VarType::kI4 ? r.v.i4 : 0;
}

int TFeedControl::Initialize()
{
    std::vector<Variant> a;
    return Call(diInitialize, "Initialize", a);
}

int TFeedControl::Unsubscribe(int16_t service, const QString& symbol)
{
    std::vector<Variant> a = {Variant::I2(service), Text(symbol)};
    return Call(diUnsubscribe, "Unsubscribe", a);
}

int TFeedControl::RequestQuotation(int16_t service, const QString& symbol)
{
    std::vector<Variant> a = {Variant::I2(service), Text(symbol)};
    return Call(diRequestQuotation, "RequestQuotation", a);
}

// Invokes the host directly, because Call would reduce the result to an integer and lose the text.
QString TFeedControl::GetStringValue(int16_t service, const QString& symbol, int16_t itemNo)
{
    std::vector<Variant> a = {Variant::I2(service), Text(symbol), Variant::I2(itemNo)};
    Variant r;
    const comlite::HResult hr = host_.Invoke(diGetStringValue, a, &r);
    if (comlite::Failed(hr))
        throw EQelError(
            QStringLiteral("GetStringValue failed (0x%1)").arg(uint32_t(hr), 8, 16, QLatin1Char('0')).toStdString());
    return QString::fromStdString(r.text);
}

// The integer result is dropped, but a failed call still throws, so cleanup code must expect an
// exception here.
void TFeedControl::Disconnect()
{
    std::vector<Variant> a;
    Call(diDisconnect, "Disconnect", a);
}

void TFeedControl::Deinitialize()
{
    std::vector<Variant> a;
    Call(diDeinitialize, "Deinitialize", a);
}

int TDORQBK::Connect(const QString& strHost, int port, int16_t mode)
{
    std::vector<Variant> a = {Text(strHost), Variant::I4(port), Variant::I2(mode)};
    return Call(diConnect, "Connect", a);
}

int TDORQBK::Subscribe(int16_t service, const QString& symbol, int requestFlag)
{
    // The flag travels as one byte, which keeps its low eight bits: 1 stays 1, 256 would become 0.
    std::vector<Variant> a = {Variant::I2(service), Text(symbol), Variant::UI1(uint8_t(requestFlag))};
    return Call(diSubscribe, "Subscribe", a);
}

// Port 50000, for instance, travels as -15536, which has the same sixteen bits.
int TPlavBK::Connect(const QString& strHost, int port, int16_t)
{
    // The control takes the port as 16 bits and reads them unsigned.
    std::vector<Variant> a = {Text(strHost), Variant::I2(int16_t(uint16_t(port)))};
    return Call(diConnect, "Connect", a);
}

int TPlavBK::Subscribe(int16_t service, const QString& symbol, int requestFlag)
{
    std::vector<Variant> a = {Variant::I2(service), Text(symbol), Variant::I4(requestFlag)};
    return Call(diSubscribe, "Subscribe", a);
}

// ---- TFeedHostForm ---------------------------------------------------------------

TFeedHostForm::TFeedHostForm(const QString& progId, bool dorq, QObject* owner) : QObject(owner), host_()
{
    // Made before the control and whatever Create returns, so pvbk() has an object to return even
    // when creation fails.
    if (dorq) pvbk_ = std::make_unique<TDORQBK>(host_);
    else pvbk_ = std::make_unique<TPlavBK>(host_);
    QString why;
    if (!host_.Create(progId, &why)) QelLog(QStringLiteral("Create control ") + progId + QStringLiteral(" failed: ") + (why.isEmpty() ? progId : why));
    // Connected after Create, so a signal emitted during creation does not reach OnEvent.
    connect(&host_, &TControlHost::Event, this, &TFeedHostForm::OnEvent);
}

TFeedHostForm::~TFeedHostForm()
{
    // The control's window goes before the wrapper that reaches it.
    host_.Release();
}

void TFeedHostForm::OnEvent(int dispId, const QVariantList& args)
{
    // QVariantList::value gives an empty variant past the end, so a missing argument reads as 0 or
    // an empty string.
    auto i2 = [&](int i) { return int16_t(args.value(i).toInt()); };
    switch (dispId) {
    case deNewData: pvbkNewData(i2(0), i2(1), args.value(2).toString()); break;
    case deNewRecovery: pvbkNewRecovery(i2(0), i2(1), args.value(2).toString(), i2(3)); break;
    case deNewStatus: pvbkNewStatus(i2(0)); break;
    default: break;
    }
}

void TFeedHostForm::pvbkNewData(int16_t datatype, int16_t service, const QString& symbol)
{
    // Without a feed form the event is dropped, not kept for later.
    if (frmPLAV()) frmPLAV()->pvbk123NewData(datatype, service, symbol);
}

void TFeedHostForm::pvbkNewRecovery(int16_t datatype, int16_t service, const QString& symbol, int16_t seq)
{
    if (frmPLAV()) frmPLAV()->pvbk123NewRecovery(datatype, service, symbol, seq);
}

void TFeedHostForm::pvbkNewStatus(int16_t status)
{
    if (frmPLAV()) frmPLAV()->pvbk123NewStatus(status);
}
