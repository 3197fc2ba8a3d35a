/*
 * Presents a quote control to its host as a COM-style object: calls come in through a dispatch
 * table and events go out through a connection point. Invoke hands the object to the table, which
 * runs one of the static Calls; that reads its arguments, asks the control or its cache, and puts
 * the answer in the result or in the host's by-reference arguments. The control fires its events
 * back into this object, which packs them into reused variants. Text crosses the border through
 * ToAnsi and FromAnsi. The class factory and the member table are at the end.
 */
#include "quotectl/QuoteControlObject.h"

#include <algorithm>

#include "platform/comlite/AnsiText.h"
#include "quotectl/ControlFeed.h"
#include "quotectl/DataHandler.h"
#include "quotectl/QuoteCache.h"

using comlite::HResult;
using comlite::Variant;

namespace {

// What the Ex getters answer for a value that is not there.
constexpr double kNoDoubleValue = 999999999.0;
// The same number as for doubles, answered as a whole number by GetLongValueEx.
constexpr int32_t kNoLongValue = 999999999;
// GetMarketStatus answers this or 0.
constexpr int kMarketStatusNotFound = -1;

// The numbers handed to Fire. Each one goes with a fixed count and order of arguments, set in the
// event methods below.
enum EventId : int32_t { kNewData = 1, kNewRecovery = 2, kNewVynData = 3, kNewStatus = 4 };

// The pointer must have been a QuoteControlObject* when it became void*, as in Invoke. One made
// from a base class could point elsewhere in the object.
QuoteControlObject& Self(void* self) { return *static_cast<QuoteControlObject*>(self); }

// The value of an item as text, read for a number the C way.
int ValueText(QuoteControlObject& o, Variant* const* a, std::string& text)
{
    // Service, symbol and item come from the first three arguments, so the members that use this
    // must declare them in that order. The symbol is converted into Ansi's slot 0.
    return o.Ctrl().LookupValue(a[0]->v.i2, o.Ansi(*a[1]), a[2]->v.i2, text);
}

std::string SymbolListText(const MarketInfo& info)
{
    // A bar follows each symbol, the last one too: A and B give "A|B|", and no symbols give an
    // empty text.
    std::string all;
    for (const std::string& s : info.symbols) {
        all += s;
        all += '|';
    }
    return comlite::FromAnsi(all);
}

} // namespace

QuoteControlObject* QuoteControlObject::Create(const QuoteControlClass& cls)
{
    auto* object = new QuoteControlObject(cls);
    // Creation has two steps because a constructor cannot answer failure: an OnCreate other than 0
    // gives the object up through Release, and the caller gets nullptr.
    if (object->m_ctrl->OnCreate() != 0) {
        object->Release();
        return nullptr;
    }
    return object;
}

// make receives this object before its constructor has finished. It can keep the reference, but
// firing an event from there could reach members not built yet.
QuoteControlObject::QuoteControlObject(const QuoteControlClass& cls)
    : m_class(cls),
      m_events(static_cast<comlite::IDispatch&>(*this), cls.eventsIid),
      m_ctrl(cls.make(*this))
{
}

QuoteControlObject::~QuoteControlObject()
{
    // Cleared before the control goes. Resetting m_ctrl here, not leaving it to member
    // destruction, means an event fired while the control comes down still finds m_events and
    // m_eventArgs alive.
    m_events.Clear();
    // The window goes with the control, before the sinks' last holder.
    m_ctrl.reset();
}

uint32_t QuoteControlObject::Release()
{
    // Kept in a local, since m_refs is gone after the delete.
    const uint32_t n = m_refs.Drop();
    if (n == 0) delete this;
    return n;
}

HResult QuoteControlObject::QueryInterface(const char* iid, void** out)
{
    if (!out) return comlite::kEPointer;
    *out = nullptr;
    // The casts matter: each interface is a different part of the object, and a void** carries no
    // type to adjust by. IUnknown, IDispatch and the class's own interface share one pointer, so
    // asking for IUnknown gives the same identity each time, as COM requires.
    if (comlite::SameId(iid, comlite::kIidUnknown) || comlite::SameId(iid, comlite::kIidDispatch)
        || comlite::SameId(iid, m_class.dispatchIid))
        *out = static_cast<comlite::IDispatch*>(this);
    else if (comlite::SameId(iid, comlite::kIidConnectionPointContainer))
        *out = static_cast<comlite::IConnectionPointContainer*>(this);
    else if (comlite::SameId(iid, comlite::kIidWindowPump)) *out = static_cast<comlite::IWindowPump*>(this);
    else if (comlite::SameId(iid, comlite::kIidViewObject)) *out = static_cast<comlite::IViewObject*>(this);
    else if (comlite::SameId(iid, comlite::kIidSpecifyPropertyPages))
        *out = static_cast<comlite::ISpecifyPropertyPages*>(this);
    else return comlite::kENoInterface;
    // The caller owns this reference and must release it. The refusal above returns before it,
    // with *out null.
    AddRef();
    return comlite::kSOk;
}

HResult QuoteControlObject::Draw(comlite::ISurface* surface, const comlite::Rect& bounds)
{
    if (!surface) return comlite::kEPointer;
    // A fixed picture, an ellipse on white; no quote data is drawn.
    surface->FillRect(bounds, comlite::StockBrush::kWhite);
    surface->Ellipse(bounds);
    return comlite::kSOk;
}

HResult QuoteControlObject::GetPages(const char* const** clsIds, uint32_t* count)
{
    // The host gets a pointer into the class description, not a copy, and has nothing to free.
    if (!clsIds || !count) return comlite::kEPointer;
    *clsIds = &m_class.pageClsId;
    *count = 1;
    return comlite::kSOk;
}

HResult QuoteControlObject::GetIDsOfNames(const char* const* names, uint32_t count, int32_t* dispIds)
{
    return m_class.table.GetIDsOfNames(names, count, dispIds);
}

HResult QuoteControlObject::Invoke(int32_t dispId, Variant* args, uint32_t count, Variant* result)
{
    // this goes in as a QuoteControlObject*, the type Self casts back to. The Calls test neither
    // the count nor the types of their arguments; they rely on the types listed in
    // QuoteControlTable.
    return m_class.table.Invoke(this, dispId, args, count, result);
}

HResult QuoteControlObject::FindConnectionPoint(const char* eventIid, comlite::IConnectionPoint** out)
{
    if (!out) return comlite::kEPointer;
    *out = nullptr;
    // Both the class's own event interface and plain IDispatch lead to the one connection point.
    if (!comlite::SameId(eventIid, m_class.eventsIid) && !comlite::SameId(eventIid, comlite::kIidDispatch))
        return comlite::kENoInterface;
    // A reference for the caller, counted before the pointer is handed out.
    m_events.AddRef();
    *out = &m_events;
    return comlite::kSOk;
}

const std::string& QuoteControlObject::Ansi(const Variant& text, int slot)
{
    // The result lives in the object's buffer until the next call with the same slot. A member
    // with two texts must therefore use two slots, as VynSend and GetStringMultiValue do.
    comlite::ToAnsi(text.text, m_ansi[slot]);
    return m_ansi[slot];
}

// ---- Events: the arguments are kept and reused, so firing allocates nothing
// for the short symbols the feed sends.

void QuoteControlObject::NewData(int16_t dataType, int16_t service, std::string_view symbol)
{
    m_eventArgs[0] = Variant::I2(dataType);
    m_eventArgs[1] = Variant::I2(service);
    // Type and text are set in place, so the text's memory can be used again. The type is set on
    // each firing because the events share these variants: the second one is a number here and a
    // text in NewVynData.
    m_eventArgs[2].type = comlite::VarType::kString;
    comlite::FromAnsi(symbol, m_eventArgs[2].text);
    m_events.Fire(kNewData, m_eventArgs, 3);
}

void QuoteControlObject::NewRecovery(int16_t dataType, int16_t service, std::string_view symbol, int16_t seq)
{
    m_eventArgs[0] = Variant::I2(dataType);
    m_eventArgs[1] = Variant::I2(service);
    m_eventArgs[2].type = comlite::VarType::kString;
    comlite::FromAnsi(symbol, m_eventArgs[2].text);
    // The fourth argument belongs to this event alone; the first three match NewData.
    m_eventArgs[3] = Variant::I2(seq);
    m_events.Fire(kNewRecovery, m_eventArgs, 4);
}

void QuoteControlObject::NewVynData(int16_t channel, std::string_view subject, std::string_view data)
{
    m_eventArgs[0] = Variant::I2(channel);
    // Overwrites the number that NewData or NewRecovery may have left in this variant.
    m_eventArgs[1].type = comlite::VarType::kString;
    comlite::FromAnsi(subject, m_eventArgs[1].text);
    m_eventArgs[2].type = comlite::VarType::kString;
    comlite::FromAnsi(data, m_eventArgs[2].text);
    m_events.Fire(kNewVynData, m_eventArgs, 3);
}

void QuoteControlObject::NewStatus(int16_t status)
{
    m_eventArgs[0] = Variant::I2(status);
    m_events.Fire(kNewStatus, m_eventArgs, 1);
}

// ---- The members ---------------------------------------------------------------

void QuoteControlObject::Calls::Initialize(void* self, V* const*, V& r)
{
    // Runs InitializeFeeds with its default argument; the InitializeEx members pass one.
    r = V::I4(Self(self).Ctrl().InitializeFeeds());
}

void QuoteControlObject::Calls::ConnectWithServer(void* self, V* const* a, V& r)
{
    QuoteControlObject& o = Self(self);
    // The port comes as a 32-bit number and is passed on as it is, with the host's own third
    // argument.
    r = V::I4(o.Ctrl().ConnectFeed(o.Ansi(*a[0]), a[1]->v.i4, a[2]->v.i2));
}

void QuoteControlObject::Calls::ConnectPort16(void* self, V* const* a, V& r)
{
    // A port above 32767 arrives negative in the I2.
    QuoteControlObject& o = Self(self);
    // Through uint16_t, -25536 becomes 40000; widened directly it would stay negative. The third
    // argument is fixed at 0 in this form.
    r = V::I4(o.Ctrl().ConnectFeed(o.Ansi(*a[0]), uint16_t(a[1]->v.i2), 0));
}

void QuoteControlObject::Calls::Disconnect(void* self, V* const*, V&) { Self(self).Ctrl().DisconnectFeed(); }

void QuoteControlObject::Calls::SubscribeByteFlag(void* self, V* const* a, V& r)
{
    QuoteControlObject& o = Self(self);
    // Reads the flag as one unsigned byte, SubscribeLongFlag as 32 bits. QuoteControlTable lists
    // neither, so a control offers one by passing it in own, with a parameter type that matches
    // the field read.
    r = V::I4(o.Ctrl().SubscribeSymbol(a[0]->v.i2, o.Ansi(*a[1]), a[2]->v.ui1));
}

void QuoteControlObject::Calls::SubscribeLongFlag(void* self, V* const* a, V& r)
{
    QuoteControlObject& o = Self(self);
    r = V::I4(o.Ctrl().SubscribeSymbol(a[0]->v.i2, o.Ansi(*a[1]), a[2]->v.i4));
}

void QuoteControlObject::Calls::Unsubscribe(void* self, V* const* a, V& r)
{
    QuoteControlObject& o = Self(self);
    r = V::I4(o.Ctrl().UnsubscribeSymbol(a[0]->v.i2, o.Ansi(*a[1])));
}

void QuoteControlObject::Calls::Deinitialize(void* self, V* const*, V&) { Self(self).Ctrl().DeinitializeFeeds(); }

void QuoteControlObject::Calls::GetDoubleValue(void* self, V* const* a, V& r)
{
    // The number goes to the host's variable and the return code to the result. The variable is
    // zeroed first, so a failed lookup leaves 0 there and not an old value.
    double* out = a[3]->As<double>();
    *out = 0;
    std::string text;
    const int rc = ValueText(Self(self), a, text);
    // A stored text that holds no number reads as 0 with the code still kQuoteCacheOk.
    if (rc == kQuoteCacheOk) *out = quotectl::ReadNumber(text);
    r = V::I4(rc);
}

void QuoteControlObject::Calls::GetLongValue(void* self, V* const* a, V& r)
{
    int32_t* out = a[3]->As<int32_t>();
    *out = 0;
    std::string text;
    const int rc = ValueText(Self(self), a, text);
    // Digits up to the first other character, clamped to 32 bits: "12.75" gives 12.
    if (rc == kQuoteCacheOk) *out = quotectl::ReadDecimal(text);
    r = V::I4(rc);
}

void QuoteControlObject::Calls::GetFloatValue(void* self, V* const* a, V& r)
{
    float* out = a[3]->As<float>();
    *out = 0;
    std::string text;
    const int rc = ValueText(Self(self), a, text);
    // Parsed as a double, then rounded to the nearest float.
    if (rc == kQuoteCacheOk) *out = float(quotectl::ReadNumber(text));
    r = V::I4(rc);
}

void QuoteControlObject::Calls::GetDoubleValueEx(void* self, V* const* a, V& r)
{
    std::string text;
    r = V::R8(ValueText(Self(self), a, text) == kQuoteCacheOk ? quotectl::ReadNumber(text) : kNoDoubleValue);
}

void QuoteControlObject::Calls::GetLongValueEx(void* self, V* const* a, V& r)
{
    std::string text;
    r = V::I4(ValueText(Self(self), a, text) == kQuoteCacheOk ? quotectl::ReadDecimal(text) : kNoLongValue);
}

void QuoteControlObject::Calls::GetStringValue(void* self, V* const* a, V& r)
{
    QuoteControlObject& o = Self(self);
    r.type = comlite::VarType::kString;
    // m_text is a member, so its memory serves call after call. The type is set before the lookup,
    // so the result is a string even when nothing is found.
    if (ValueText(o, a, o.m_text) == kQuoteCacheOk) comlite::FromAnsi(o.m_text, r.text);
}

void QuoteControlObject::Calls::GetStringMultiValue(void* self, V* const* a, V& r)
{
    QuoteControlObject& o = Self(self);
    const int16_t service = a[0]->v.i2;
    const std::string symbol = o.Ansi(*a[1]);
    // Slot 1, so converting the list does not disturb the symbol's slot. It stays a reference, as
    // the loop makes no further Ansi call.
    const std::string& items = o.Ansi(*a[2], 1);
    std::string all, text;
    bool first = true;
    size_t at = 0;
    // Runs once more with at equal to the size, which a trailing separator leaves as an empty
    // entry. After the last entry at is size + 1 and the loop ends.
    while (at <= items.size()) {
        size_t end = items.find_first_of(",\n", at);
        if (end == std::string::npos) end = items.size();
        // An empty entry names no item.
        if (end > at) {
            // The comma is written before the lookup, so a missing item keeps its place: "125,130"
            // with 125 missing and 130 at 9.5 gives ",9.5". Empty entries keep no place.
            if (!first) all += ',';
            first = false;
            text.clear();
            // Read the C way, so blanks around the number do no harm and an entry without digits
            // becomes item 0.
            const auto item = int16_t(quotectl::ReadDecimal(std::string_view(items).substr(at, end - at)));
            if (o.Ctrl().LookupValue(service, symbol, item, text) == kQuoteCacheOk) all += text;
        }
        at = end + 1;
    }
    r.type = comlite::VarType::kString;
    comlite::FromAnsi(all, r.text);
}

void QuoteControlObject::Calls::GetMarketStatus(void* self, V* const* a, V& r)
{
    QuoteControlObject& o = Self(self);
    int16_t status = 0;
    std::string date;
    // When nothing is found, the host's status and date are left as they were.
    if (!o.Ctrl().Cache()->GetMarketStatus(a[0]->v.i2, o.Ansi(*a[1]), status, date)) {
        r = V::I4(kMarketStatusNotFound);
        return;
    }
    *a[2]->As<int16_t>() = status;
    comlite::FromAnsi(date, *a[3]->As<std::string>());
    r = V::I4(0);
}

void QuoteControlObject::Calls::GetSymbolList(void* self, V* const* a, V& r)
{
    MarketInfo info;
    // The text is written only when the cache has a list. The result is 0 either way, so the host
    // sees the difference in its own variable alone.
    if (Self(self).Ctrl().Cache()->GetSymbolList(a[0]->v.i2, info)) *a[1]->As<std::string>() = SymbolListText(info);
    r = V::I4(0);
}

void QuoteControlObject::Calls::GetSymbolListByCommodity(void* self, V* const* a, V& r)
{
    QuoteControlObject& o = Self(self);
    MarketInfo info;
    // As in GetSymbolList, a commodity without a list leaves the host's text alone and still
    // answers 0.
    if (o.Ctrl().Cache()->GetSymbolListByCommodity(a[0]->v.i2, o.Ansi(*a[1]), info))
        *a[2]->As<std::string>() = SymbolListText(info);
    r = V::I4(0);
}

void QuoteControlObject::Calls::RequestQuotation(void* self, V* const* a, V& r)
{
    QuoteControlObject& o = Self(self);
    // The first argument tells SendRequest the kind: 0 here, 1 for ticks, 2 for a symbol list, 3
    // for market status, 5 for a list by commodity and 6 in RequestVynData. The values must stay
    // in step with SendRequest.
    r = V::I4(o.Ctrl().SendRequest(0, a[0]->v.i2, o.Ansi(*a[1])));
}

void QuoteControlObject::Calls::RequestTicks(void* self, V* const* a, V& r)
{
    QuoteControlObject& o = Self(self);
    r = V::I4(o.Ctrl().SendRequest(1, a[0]->v.i2, o.Ansi(*a[1])));
}

void QuoteControlObject::Calls::RequestSymbolList(void* self, V* const* a, V& r)
{
    // This kind goes by service alone, so the symbol is empty.
    r = V::I4(Self(self).Ctrl().SendRequest(2, a[0]->v.i2, std::string()));
}

void QuoteControlObject::Calls::RequestMarketStatus(void* self, V* const* a, V& r)
{
    QuoteControlObject& o = Self(self);
    r = V::I4(o.Ctrl().SendRequest(3, a[0]->v.i2, o.Ansi(*a[1])));
}

void QuoteControlObject::Calls::RequestSymbolListByCommodity(void* self, V* const* a, V& r)
{
    QuoteControlObject& o = Self(self);
    r = V::I4(o.Ctrl().SendRequest(5, a[0]->v.i2, o.Ansi(*a[1])));
}

void QuoteControlObject::Calls::RequestVynData(void* self, V* const* a, V& r)
{
    QuoteControlObject& o = Self(self);
    r = V::I4(o.Ctrl().SendRequest(6, a[0]->v.i2, o.Ansi(*a[1])));
}

void QuoteControlObject::Calls::VynSubscribe(void* self, V* const* a, V& r)
{
    QuoteControlObject& o = Self(self);
    r = V::I4(o.Ctrl().VynSubscribe(a[0]->v.i2, o.Ansi(*a[1])));
}

void QuoteControlObject::Calls::VynUnsubscribe(void* self, V* const* a, V& r)
{
    QuoteControlObject& o = Self(self);
    r = V::I4(o.Ctrl().VynUnsubscribe(a[0]->v.i2, o.Ansi(*a[1])));
}

void QuoteControlObject::Calls::VynRecv(void* self, V* const* a, V& r)
{
    int channel = 0;
    std::string subject, data;
    const int n = Self(self).Ctrl().VynRecv(channel, subject, data);
    // The host's three variables change only when n is above 0; otherwise they keep their values
    // and n alone tells the outcome.
    if (n > 0) {
        *a[0]->As<int16_t>() = int16_t(channel);
        comlite::FromAnsi(subject, *a[1]->As<std::string>());
        comlite::FromAnsi(data, *a[2]->As<std::string>());
    }
    r = V::I4(n);
}

void QuoteControlObject::Calls::VynSend(void* self, V* const* a, V& r)
{
    QuoteControlObject& o = Self(self);
    // Two slots are needed here: both calls return references that live until VynSend runs, and
    // with one slot subject and data would be the same string.
    r = V::I4(o.Ctrl().VynSend(a[0]->v.i2, o.Ansi(*a[1]), o.Ansi(*a[2], 1)));
}

void QuoteControlObject::Calls::VynGetSocketError(void* self, V* const*, V& r)
{
    r = V::I4(Self(self).Ctrl().VynLastError());
}

void QuoteControlObject::Calls::GetTickDoubleValue(void* self, V* const* a, V& r)
{
    QuoteControlObject& o = Self(self);
    double* out = a[4]->As<double>();
    *out = 0;
    double value = 0;
    // Arguments 2 and 3 are the tick's index and the item. Ticks hold doubles, not texts, so the
    // three tick getters make this same call and differ in the last conversion.
    const int rc = o.Ctrl().LookupTick(a[0]->v.i2, o.Ansi(*a[1]), a[2]->v.i4, a[3]->v.i2, value);
    if (rc == kQuoteCacheOk) *out = value;
    r = V::I4(rc);
}

void QuoteControlObject::Calls::GetTickLongValue(void* self, V* const* a, V& r)
{
    QuoteControlObject& o = Self(self);
    int32_t* out = a[4]->As<int32_t>();
    *out = 0;
    double value = 0;
    const int rc = o.Ctrl().LookupTick(a[0]->v.i2, o.Ansi(*a[1]), a[2]->v.i4, a[3]->v.i2, value);
    // 1.9 gives 1 and -1.9 gives -1.
    if (rc == kQuoteCacheOk) *out = int32_t(value); // toward zero
    r = V::I4(rc);
}

void QuoteControlObject::Calls::GetTickFloatValue(void* self, V* const* a, V& r)
{
    QuoteControlObject& o = Self(self);
    float* out = a[4]->As<float>();
    *out = 0;
    double value = 0;
    const int rc = o.Ctrl().LookupTick(a[0]->v.i2, o.Ansi(*a[1]), a[2]->v.i4, a[3]->v.i2, value);
    if (rc == kQuoteCacheOk) *out = float(value);
    r = V::I4(rc);
}

void QuoteControlObject::Calls::GetTickCount(void* self, V* const* a, V& r)
{
    QuoteControlObject& o = Self(self);
    // Goes straight to the cache, and the count is the result itself, with no separate code.
    r = V::I4(o.Ctrl().Cache()->GetTickCount(a[0]->v.i2, o.Ansi(*a[1])));
}

void QuoteControlObject::Calls::InitializeExByte(void* self, V* const* a, V& r)
{
    r = V::I4(Self(self).Ctrl().InitializeFeeds(a[0]->v.ui1));
}

void QuoteControlObject::Calls::InitializeExLong(void* self, V* const* a, V& r)
{
    // Keeps the low eight bits: 257 arrives as 1 and 256 as 0. InitializeExByte takes the byte
    // directly.
    r = V::I4(Self(self).Ctrl().InitializeFeeds(uint8_t(a[0]->v.i4)));
}

void QuoteControlObject::Calls::OCXGetAPIStatus(void* self, V* const* a, V&)
{
    CDORQBKCtrl& ctrl = Self(self).Ctrl();
    // Room for the full set, whatever number is copied out below.
    long values[kControlStatusValues];
    ctrl.GetStatusValues(values);
    // The packet queue's three exist only after Initialize.
    const int count = ctrl.PacketQueueMade() ? kControlStatusValues : ControlFeed::kStatusValues;
    // Variables past count are not written, so before Initialize the host's last ones keep what
    // they held.
    for (int i = 0; i < count; ++i) *a[i]->As<int32_t>() = int32_t(values[i]);
}

void QuoteControlObject::Calls::GetVynDataCount(void* self, V* const* a, V& r)
{
    QuoteControlObject& o = Self(self);
    const std::vector<std::string>* rows = o.Ctrl().BusDataRows(a[0]->v.i2, o.Ansi(*a[1]));
    // A null pointer means no rows for this subject and counts as 0.
    r = V::I4(rows ? int32_t(rows->size()) : 0);
}

void QuoteControlObject::Calls::GetVynDataStringValue(void* self, V* const* a, V& r)
{
    QuoteControlObject& o = Self(self);
    const std::vector<std::string>* rows = o.Ctrl().BusDataRows(a[0]->v.i2, o.Ansi(*a[1]));
    // Counted from 0: with three rows, 0 to 2 give a text.
    const int32_t index = a[2]->v.i4;
    r.type = comlite::VarType::kString;
    // Outside the rows: an empty text.
    if (rows && index >= 0 && size_t(index) < rows->size()) comlite::FromAnsi((*rows)[size_t(index)], r.text);
}

namespace {

// The control's one property page: a dialog that only says what it is for
// and exchanges no properties.
class QuotePropertyPage final : public comlite::IPropertyPage {
public:
    // Holds the class description by reference, so that must outlive the page.
    explicit QuotePropertyPage(const QuoteControlClass& cls) : m_class(cls) {}

    HResult QueryInterface(const char* iid, void** out) override
    {
        if (!out) return comlite::kEPointer;
        *out = nullptr;
        // The page knows two interfaces and answers both with the same pointer.
        if (!comlite::SameId(iid, comlite::kIidUnknown) && !comlite::SameId(iid, comlite::kIidPropertyPage))
            return comlite::kENoInterface;
        *out = static_cast<comlite::IPropertyPage*>(this);
        AddRef();
        return comlite::kSOk;
    }
    uint32_t AddRef() override { return m_refs.Add(); }
    uint32_t Release() override
    {
        const uint32_t n = m_refs.Drop();
        if (n == 0) delete this;
        return n;
    }
    HResult GetPageInfo(comlite::PageInfo* info) override
    {
        if (!info) return comlite::kEPointer;
        info->caption = m_class.pageCaption;
        info->width = kPageWidth;
        info->height = kPageHeight;
        // A margin of 7 on each side: the text box runs from 7, 7 to 243, 55.
        info->texts[0] = {{7, 7, kPageWidth - 7, kPageHeight - 7}, m_class.pageText};
        info->textCount = 1;
        return comlite::kSOk;
    }

private:
    static constexpr int32_t kPageWidth = 250, kPageHeight = 62; // dialog units
    // Private, so a page cannot live on the stack or be deleted from outside; Release is the way
    // out.
    ~QuotePropertyPage() = default;
    comlite::RefCount m_refs;
    const QuoteControlClass& m_class;
};

} // namespace

comlite::HResult GetQuoteControlClassObject(const QuoteControlClass& cls, const char* clsId, const char* iid,
                                            void** out)
{
    if (!out) return comlite::kEPointer;
    *out = nullptr;
    // A plain function pointer, which the lambdas below can become because they capture nothing.
    // The class reaches them as the const void* given to the factory.
    comlite::ClassFactory::Create create = nullptr;
    if (comlite::SameId(clsId, cls.clsId))
        create = [](const void* c) -> comlite::IUnknown* {
            // The cast through IDispatch chooses the same IUnknown that QueryInterface answers. A
            // null from Create stays null through it.
            return static_cast<comlite::IDispatch*>(
                QuoteControlObject::Create(*static_cast<const QuoteControlClass*>(c)));
        };
    else if (comlite::SameId(clsId, cls.pageClsId))
        create = [](const void* c) -> comlite::IUnknown* {
            return new QuotePropertyPage(*static_cast<const QuoteControlClass*>(c));
        };
    else return comlite::kClassNotAvailable;
    // The factory gets the address of cls, so the description must outlive the factory.
    auto* factory = new comlite::ClassFactory(create, &cls);
    const HResult hr = factory->QueryInterface(iid, out);
    // Drops the creator's hold. After a successful QueryInterface the caller's reference keeps the
    // factory alive; after a failed one the factory goes here.
    factory->Release();
    return hr;
}

comlite::DispTable QuoteControlTable(std::vector<comlite::DispMember> own)
{
    using comlite::RefOf;
    using comlite::VarType;
    using C = QuoteControlObject::Calls;
    constexpr VarType I2 = VarType::kI2, I4 = VarType::kI4, S = VarType::kString;
    // RefOf marks a variable of the host that the member writes through As, so its type must be
    // the one As names there.
    constexpr VarType pI2 = RefOf(VarType::kI2), pI4 = RefOf(VarType::kI4), pR4 = RefOf(VarType::kR4),
                      pR8 = RefOf(VarType::kR8), pS = RefOf(VarType::kString);
    // A row is the number, the name, the parameter types and the function. The types must agree
    // with the fields the function reads: I2 with v.i2, I4 with v.i4. Numbers 2, 4, 15, 20 and 29
    // are not used here and are free for own.
    std::vector<comlite::DispMember> members{
        {1, "Initialize", {}, C::Initialize},
        {3, "Disconnect", {}, C::Disconnect},
        {5, "Unsubscribe", {I2, S}, C::Unsubscribe},
        {6, "Deinitialize", {}, C::Deinitialize},
        {7, "GetDoubleValue", {I2, S, I2, pR8}, C::GetDoubleValue},
        {8, "GetLongValue", {I2, S, I2, pI4}, C::GetLongValue},
        {9, "GetMarketStatus", {I2, S, pI2, pS}, C::GetMarketStatus},
        {10, "GetSymbolList", {I2, pS}, C::GetSymbolList},
        {11, "GetSymbolListByCommodity", {I2, S, pS}, C::GetSymbolListByCommodity},
        {12, "RequestQuotation", {I2, S}, C::RequestQuotation},
        {13, "RequestMarketStatus", {I2, S}, C::RequestMarketStatus},
        {14, "RequestSymbolList", {I2}, C::RequestSymbolList},
        {16, "VynSubscribe", {I2, S}, C::VynSubscribe},
        {17, "VynUnsubscribe", {I2, S}, C::VynUnsubscribe},
        {18, "VynRecv", {pI2, pS, pS}, C::VynRecv},
        {19, "VynSend", {I2, S, S}, C::VynSend},
        {21, "GetTickDoubleValue", {I2, S, I4, I2, pR8}, C::GetTickDoubleValue},
        {22, "GetTickLongValue", {I2, S, I4, I2, pI4}, C::GetTickLongValue},
        {23, "GetTickCount", {I2, S}, C::GetTickCount},
        {24, "RequestTicks", {I2, S}, C::RequestTicks},
        {25, "GetFloatValue", {I2, S, I2, pR4}, C::GetFloatValue},
        {26, "GetTickFloatValue", {I2, S, I4, I2, pR4}, C::GetTickFloatValue},
        {27, "GetDoubleValueEx", {I2, S, I2}, C::GetDoubleValueEx},
        {28, "GetLongValueEx", {I2, S, I2}, C::GetLongValueEx},
        {30, "GetStringValue", {I2, S, I2}, C::GetStringValue},
        {31, "GetStringMultiValue", {I2, S, S}, C::GetStringMultiValue},
        {32, "OCXGetAPIStatus", std::vector<VarType>(kControlStatusValues, pI4), C::OCXGetAPIStatus},
    };
    // own was passed by value, so its members can be moved out.
    for (comlite::DispMember& m : own) members.push_back(std::move(m));
    // Puts the library's own members among the shared ones by number. Being stable, it keeps a
    // shared member ahead of an own one with the same number.
    std::stable_sort(members.begin(), members.end(),
                     [](const comlite::DispMember& a, const comlite::DispMember& b) { return a.dispId < b.dispId; });
    return comlite::DispTable(std::move(members));
}
