// The quote control as its host sees it: a comlite object over a
// CDORQBKCtrl (or CPlavBKCtrl) that answers calls by dispatch id from its
// control's table, fires the four events into the advised sinks, and gives
// the host its window's pump. The window exists while the host holds the
// object. Texts cross in UTF-8 and reach the control in code page 950.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/comlite/Com.h"
#include "platform/comlite/Dispatch.h"
#include "quotectl/DORQBKCtrl.h"

// What tells one control's object from the other's.
struct QuoteControlClass {
    const char* clsId;
    const char* dispatchIid; // _DDORQBK, _DPlavBK
    const char* eventsIid;   // _DDORQBKEvents, _DPlavBKEvents
    const comlite::DispTable& table;
    std::unique_ptr<CDORQBKCtrl> (*make)(IQuoteControlEvents& events);
    const char* pageClsId;
    const char* pageCaption; // UTF-8
    const char* pageText;
};

class QuoteControlObject final : public comlite::IDispatch,
                                 public comlite::IConnectionPointContainer,
                                 public comlite::IWindowPump,
                                 public comlite::IViewObject,
                                 public comlite::ISpecifyPropertyPages,
                                 private IQuoteControlEvents {
public:
    // With one reference, or null when the window cannot be made.
    static QuoteControlObject* Create(const QuoteControlClass& cls);

    comlite::HResult QueryInterface(const char* iid, void** out) override;
    uint32_t AddRef() override { return m_refs.Add(); }
    uint32_t Release() override;
    comlite::HResult GetIDsOfNames(const char* const* names, uint32_t count, int32_t* dispIds) override;
    comlite::HResult Invoke(int32_t dispId, comlite::Variant* args, uint32_t count, comlite::Variant* result) override;
    comlite::HResult FindConnectionPoint(const char* eventIid, comlite::IConnectionPoint** out) override;
    int MessageDescriptor() override { return m_ctrl->MessageDescriptor(); }
    int TimerDescriptor() override { return m_ctrl->TimerDescriptor(); }
    // Holds the object for the pump: a host may release its last reference
    // inside an event, and the control is then destroyed once its handlers
    // are done with it.
    void Pump() override
    {
        AddRef();
        m_ctrl->Pump();
        Release();
    }

    // White bounds with the inscribed ellipse: the control shows no data.
    comlite::HResult Draw(comlite::ISurface* surface, const comlite::Rect& bounds) override;
    comlite::HResult GetPages(const char* const** clsIds, uint32_t* count) override;

    CDORQBKCtrl& Ctrl() { return *m_ctrl; }
    // A text argument in the control's code page, in a buffer reused per
    // argument position (slot 0 or 1).
    const std::string& Ansi(const comlite::Variant& text, int slot = 0);

    // The members both controls share, by the Part's numbers; each control's
    // table is made of these.
    struct Calls;

private:
    explicit QuoteControlObject(const QuoteControlClass& cls);
    ~QuoteControlObject();

    void NewData(int16_t dataType, int16_t service, std::string_view symbol) override;
    void NewRecovery(int16_t dataType, int16_t service, std::string_view symbol, int16_t seq) override;
    void NewVynData(int16_t channel, std::string_view subject, std::string_view data) override;
    void NewStatus(int16_t status) override;

    comlite::RefCount m_refs;
    const QuoteControlClass& m_class;
    comlite::ConnectionPoint m_events;
    std::unique_ptr<CDORQBKCtrl> m_ctrl;
    std::string m_ansi[2];
    std::string m_text; // the value being read, its room reused
    comlite::Variant m_eventArgs[4];
};

// The dispatch handlers. Each has the DispCall shape; `self` is the object.
struct QuoteControlObject::Calls {
    using V = comlite::Variant;
    static void Initialize(void* self, V* const* a, V& r);
    static void ConnectWithServer(void* self, V* const* a, V& r); // (BSTR, I4, I2)
    static void ConnectPort16(void* self, V* const* a, V& r);     // (BSTR, I2 taken unsigned)
    static void Disconnect(void* self, V* const* a, V& r);
    static void SubscribeByteFlag(void* self, V* const* a, V& r); // (I2, BSTR, UI1)
    static void SubscribeLongFlag(void* self, V* const* a, V& r); // (I2, BSTR, I4)
    static void Unsubscribe(void* self, V* const* a, V& r);
    static void Deinitialize(void* self, V* const* a, V& r);
    static void GetDoubleValue(void* self, V* const* a, V& r);
    static void GetLongValue(void* self, V* const* a, V& r);
    static void GetMarketStatus(void* self, V* const* a, V& r);
    static void GetSymbolList(void* self, V* const* a, V& r);
    static void GetSymbolListByCommodity(void* self, V* const* a, V& r);
    static void RequestQuotation(void* self, V* const* a, V& r);
    static void RequestMarketStatus(void* self, V* const* a, V& r);
    static void RequestSymbolList(void* self, V* const* a, V& r);
    static void RequestSymbolListByCommodity(void* self, V* const* a, V& r);
    static void VynSubscribe(void* self, V* const* a, V& r);
    static void VynUnsubscribe(void* self, V* const* a, V& r);
    static void VynRecv(void* self, V* const* a, V& r);
    static void VynSend(void* self, V* const* a, V& r);
    static void VynGetSocketError(void* self, V* const* a, V& r);
    static void GetTickDoubleValue(void* self, V* const* a, V& r);
    static void GetTickLongValue(void* self, V* const* a, V& r);
    static void GetTickCount(void* self, V* const* a, V& r);
    static void RequestTicks(void* self, V* const* a, V& r);
    static void GetFloatValue(void* self, V* const* a, V& r);
    static void GetTickFloatValue(void* self, V* const* a, V& r);
    static void GetDoubleValueEx(void* self, V* const* a, V& r);
    static void GetLongValueEx(void* self, V* const* a, V& r);
    static void InitializeExByte(void* self, V* const* a, V& r); // (UI1)
    static void InitializeExLong(void* self, V* const* a, V& r); // (I4)
    static void GetStringValue(void* self, V* const* a, V& r);
    static void GetStringMultiValue(void* self, V* const* a, V& r);
    static void OCXGetAPIStatus(void* self, V* const* a, V& r);
    static void GetVynDataCount(void* self, V* const* a, V& r);
    static void GetVynDataStringValue(void* self, V* const* a, V& r);
    static void RequestVynData(void* self, V* const* a, V& r);
};

// The misc status bits both controls register: set client site first,
// inside-out, cannot link inside, recompose on resize.
inline constexpr int32_t kQuoteControlMiscStatus = 131217;

// The dispatch table of a control: the members both controls share, with
// the control's own (those it types or names its own way, and any more)
// merged in dispatch id order.
comlite::DispTable QuoteControlTable(std::vector<comlite::DispMember> own);

// DllGetClassObject of a control library: the factory of the control or of
// its property page, by class id.
comlite::HResult GetQuoteControlClassObject(const QuoteControlClass& cls, const char* clsId, const char* iid,
                                            void** out);

namespace comlite {
struct Server;
}
// Each control library's own server and control class, which its exports
// (QuoteControlExports.cpp) serve.
const comlite::Server& ThisControlServer();
const QuoteControlClass& ThisControlClass();
