// libPlavBK.so ("PlavBK.ocx" in the program folder): the older control's
// class behind _DPlavBK (32 members, its own argument types and two names of
// its own) and _DPlavBKEvents, and its registration with the page class (the
// four exports are QuoteControlExports.cpp).
#include "platform/comlite/ComliteRegistry.h"
#include "quotectl/PlavBKCtrl.h"
#include "quotectl/QuoteControlObject.h"

namespace {

using comlite::RefOf;
using comlite::VarType;
using C = QuoteControlObject::Calls;

constexpr VarType I2 = VarType::kI2, I4 = VarType::kI4, S = VarType::kString;
constexpr VarType pI2 = RefOf(VarType::kI2), pI4 = RefOf(VarType::kI4), pR4 = RefOf(VarType::kR4),
                  pR8 = RefOf(VarType::kR8), pS = RefOf(VarType::kString);

constexpr const char* kLibId = "26E0146D-017A-4618-9BCE-A675FED21E03"; // PLAVBKLib
constexpr const char* kCtrlClsId = "F8B99662-F4E0-4324-838D-5CEB4D083560";
constexpr const char* kPageClsId = "B35B2445-EA6E-48C5-AE33-1F4ED810A2B2";
constexpr const char* kDispatchIid = "{DED4C686-6C7C-4407-B321-5811ADD3D63F}"; // _DPlavBK
constexpr const char* kEventsIid = "{00A0BE00-7E82-4FAB-B202-892521E46B68}";   // _DPlavBKEvents

const comlite::DispTable& Table()
{
    static const comlite::DispTable table({
        {1, "Initialize", {}, C::Initialize},
        {2, "Connect", {S, I2}, C::ConnectPort16},
        {3, "Disconnect", {}, C::Disconnect},
        {4, "Subscribe", {I2, S, I4}, C::SubscribeLongFlag},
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
        // The dispatch table spells 15 and 20 unlike the type library.
        {15, "RequestSymbolByCommodity", {I2, S}, C::RequestSymbolListByCommodity},
        {16, "VynSubscribe", {I2, S}, C::VynSubscribe},
        {17, "VynUnsubscribe", {I2, S}, C::VynUnsubscribe},
        {18, "VynRecv", {pI2, pS, pS}, C::VynRecv},
        {19, "VynSend", {I2, S, S}, C::VynSend},
        {20, "GetSocketError", {}, C::VynGetSocketError},
        {21, "GetTickDoubleValue", {I2, S, I4, I2, pR8}, C::GetTickDoubleValue},
        {22, "GetTickLongValue", {I2, S, I4, I2, pI4}, C::GetTickLongValue},
        {23, "GetTickCount", {I2, S}, C::GetTickCount},
        {24, "RequestTicks", {I2, S}, C::RequestTicks},
        {25, "GetFloatValue", {I2, S, I2, pR4}, C::GetFloatValue},
        {26, "GetTickFloatValue", {I2, S, I4, I2, pR4}, C::GetTickFloatValue},
        {27, "GetDoubleValueEx", {I2, S, I2}, C::GetDoubleValueEx},
        {28, "GetLongValueEx", {I2, S, I2}, C::GetLongValueEx},
        {29, "InitializeEx", {I4}, C::InitializeExLong},
        {30, "GetStringValue", {I2, S, I2}, C::GetStringValue},
        {31, "GetStringMultiValue", {I2, S, S}, C::GetStringMultiValue},
        {32, "OCXGetAPIStatus", std::vector<VarType>(kControlStatusValues, pI4), C::OCXGetAPIStatus},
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
