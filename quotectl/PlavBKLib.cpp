// libPlavBK.so ("PlavBK.ocx" in the program folder): the older control's
// class behind _DPlavBK (32 members, its own argument types and two names of
// its own) and _DPlavBKEvents, and its registration with the page class (the
// four exports are QuoteControlExports.cpp).
#include "platform/comlite/ComliteRegistry.h"
#include "quotectl/PlavBKCtrl.h"
#include "quotectl/QuoteControlObject.h"

namespace {

using comlite::VarType;
using C = QuoteControlObject::Calls;

constexpr VarType I2 = VarType::kI2, I4 = VarType::kI4, S = VarType::kString;

constexpr const char* kLibId = "26E0146D-017A-4618-9BCE-A675FED21E03"; // PLAVBKLib
constexpr const char* kCtrlClsId = "F8B99662-F4E0-4324-838D-5CEB4D083560";
constexpr const char* kPageClsId = "B35B2445-EA6E-48C5-AE33-1F4ED810A2B2";
constexpr const char* kDispatchIid = "{DED4C686-6C7C-4407-B321-5811ADD3D63F}"; // _DPlavBK
constexpr const char* kEventsIid = "{00A0BE00-7E82-4FAB-B202-892521E46B68}";   // _DPlavBKEvents

const comlite::DispTable& Table()
{
    // Those the shared table lacks: typed or named this control's own way.
    static const comlite::DispTable table = QuoteControlTable({
        {2, "Connect", {S, I2}, C::ConnectPort16},
        {4, "Subscribe", {I2, S, I4}, C::SubscribeLongFlag},
        // The dispatch table spells 15 and 20 unlike the type library.
        {15, "RequestSymbolByCommodity", {I2, S}, C::RequestSymbolListByCommodity},
        {20, "GetSocketError", {}, C::VynGetSocketError},
        {29, "InitializeEx", {I4}, C::InitializeExLong},
    });
    return table;
}

std::unique_ptr<CDORQBKCtrl> MakeControl(IQuoteControlEvents& events) { return std::make_unique<CPlavBKCtrl>(events); }

const comlite::ServerClass kClasses[] = {
    {kCtrlClsId, "PLAVBK.PlavBKCtrl.1", "PlavBK Control", "Apartment", kQuoteControlMiscStatus},
    {kPageClsId, "PLAVBK.PlavBKPropPage.1", "PlavBK Property Page", "", 0},
};
const comlite::Server kServer{kLibId, "1.0", kClasses, 2};

} // namespace

const comlite::Server& ThisControlServer() { return kServer; }

const QuoteControlClass& ThisControlClass()
{
    static const QuoteControlClass cls{kCtrlClsId,  kDispatchIid, kEventsIid, Table(), MakeControl,
                                       kPageClsId, "General", "TODO: Place controls to manipulate properties of PlavBK Control on this dialog."};
    return cls;
}
