// libDORQBK.so ("DORQBK.ocx" in the program folder): the DORQBK control
// class behind _DDORQBK (35 members) and _DDORQBKEvents, its registration
// with the page class (the four exports are QuoteControlExports.cpp).
#include "platform/comlite/ComliteRegistry.h"
#include "quotectl/QuoteControlObject.h"

namespace {

using comlite::VarType;
using C = QuoteControlObject::Calls;

constexpr VarType I2 = VarType::kI2, I4 = VarType::kI4, UI1 = VarType::kUI1, S = VarType::kString;

constexpr const char* kLibId = "F3AEA2FB-FB1C-4238-9F0A-4ACA580995F6"; // DORQBKLib
constexpr const char* kCtrlClsId = "A8575025-D797-456A-AE8D-19C758834376";
constexpr const char* kPageClsId = "9258A6EE-BAE3-4FA9-842D-67AD36D0DC10";
constexpr const char* kDispatchIid = "{609497C4-663A-45A7-A755-C060DC86813D}"; // _DDORQBK
constexpr const char* kEventsIid = "{E16829DB-A8C3-427D-B06E-A9C1AF961236}";   // _DDORQBKEvents

const comlite::DispTable& Table()
{
    // Those the shared table lacks: typed or named this control's own way.
    static const comlite::DispTable table = QuoteControlTable({
        {2, "Connect", {S, I4, I2}, C::ConnectWithServer},
        {4, "Subscribe", {I2, S, UI1}, C::SubscribeByteFlag},
        {15, "RequestSymbolListByCommodity", {I2, S}, C::RequestSymbolListByCommodity},
        {20, "VYNGetSocketError", {}, C::VynGetSocketError},
        {29, "InitializeEx", {UI1}, C::InitializeExByte},
        {33, "GetVynDataCount", {I2, S}, C::GetVynDataCount},
        {34, "GetVynDataStringValue", {I2, S, I4}, C::GetVynDataStringValue},
        {35, "RequestVynData", {I2, S}, C::RequestVynData},
    });
    return table;
}

std::unique_ptr<CDORQBKCtrl> MakeControl(IQuoteControlEvents& events) { return std::make_unique<CDORQBKCtrl>(events); }

const comlite::ServerClass kClasses[] = {
    {kCtrlClsId, "DORQBK.DORQBKCtrl.1", "DORQBK Control", "Apartment", kQuoteControlMiscStatus},
    {kPageClsId, "DORQBK.DORQBKPropPage.1", "DORQBK Property Page", "", 0},
};
const comlite::Server kServer{kLibId, "1.0", kClasses, 2};

} // namespace

const comlite::Server& ThisControlServer() { return kServer; }

const QuoteControlClass& ThisControlClass()
{
    static const QuoteControlClass cls{kCtrlClsId,  kDispatchIid, kEventsIid, Table(), MakeControl,
                                       kPageClsId, "一般", "TODO: 在這個對話方塊上放置控制項，操作 DORQBK Control 的屬性。"};
    return cls;
}
