#include "model/core/ProgramState.h"
#include <memory>
#include <stdexcept>
#include "model/trading/AccDefs.h"
#include "model/market/Contracts.h"
#include "model/market/ExFtrDefs.h"
#include "model/market/FtrDefs.h"
#include "model/trading/HoldDefs.h"
#include "model/trading/OdrDefs.h"
#include "model/core/ProgramSettings.h"
#include "model/core/QELGlobals.h"
#include "model/market/QuoteDefs.h"
#include "model/market/RefFileLists.h"
#include "model/core/Services.h"
#include "model/market/StkDefs.h"
#include "common/TextUtil.h"
#include "model/trading/TouchDefs.h"
#include "model/trading/OdrStore.h"
#include "model/trading/ShortTextPool.h"
#include "model/trading/XOdrBooks.h"

TProgramSettings QelSettings;

const TProgramSettings& DefaultSettings()
{
    static const TProgramSettings defaults;
    return defaults;
}

TServices& Services()
{
    static TServices services;
    return services;
}

namespace {

// What the state owns itself; the lists with their own create and free
// functions keep their objects where the other areas read them.
struct TProgramState {
    bool Created = false;
    bool Keep = false; // ResetQELObj: the worker and the market's memory stay
    std::unique_ptr<TAccList> Accs;
    std::unique_ptr<TXAccList> XAccs;
    std::unique_ptr<TMarket> Market;
    std::unique_ptr<TContracts> Families;
    std::unique_ptr<TContracts> ExFamilies;
    std::unique_ptr<TAccStkThread> HoldingsWorker;
    std::unique_ptr<TOdrsGroups> Groups;
};

TProgramState& State()
{
    static TProgramState state;
    return state;
}

template <typename List>
void FreeAccountsOf(std::unique_ptr<List>& list)
{
    if (!list) return;
    for (const auto& it : *list) delete it.obj;
    list.reset();
}

using TStepFn = void (*)(TProgramState&);
struct TStep {
    TStepFn Create; // nullptr: made elsewhere (settings reader, gateway, areas)
    TStepFn Destroy;
};

// Created top to bottom, destroyed bottom to top. Whatever points into an
// earlier row is freed before it: books before the instruments and accounts
// their orders name, the holdings worker before the holdings it queues.
const TStep kSteps[] = {
    // Settings, read before the state exists, and the session's values.
    {nullptr,
     [](TProgramState&) {
         QelSettings = TProgramSettings();
         ResetQELGlobals();
         SetIsCHT(kDefaultIsCHT);
         SetTouchSettingsFile(QString());
         ResetPriceColors();
     }},
    {[](TProgramState& s) {
         s.Accs = std::make_unique<TAccList>(true);
         s.XAccs = std::make_unique<TXAccList>(true);
     },
     [](TProgramState& s) {
         FreeAccountsOf(s.XAccs);
         FreeAccountsOf(s.Accs);
     }},
    {[](TProgramState& s) {
         if (!s.Market) s.Market = std::make_unique<TMarket>();
         SetGlobalMarket(s.Market.get());
     },
     [](TProgramState& s) {
         SetGlobalMarket(nullptr);
         if (s.Keep && s.Market) s.Market->Clear();
         else s.Market.reset();
         GlobalMktInfo() = TMktInfo();
     }},
    // Domestic before foreign: FindQuote asks the lists in this order.
    {[](TProgramState&) { CreateFtrOptLists(); }, [](TProgramState&) { FreeFtrOptLists(); }},
    {[](TProgramState& s) {
         s.Families = std::make_unique<TContracts>();
         Contracts = s.Families.get();
     },
     [](TProgramState& s) {
         Contracts = nullptr;
         s.Families.reset();
     }},
    {[](TProgramState&) { CreateExFtrOptLists(); }, [](TProgramState&) { FreeExFtrOptLists(); }},
    {[](TProgramState& s) {
         s.ExFamilies = std::make_unique<TContracts>();
         ExContracts = s.ExFamilies.get();
     },
     [](TProgramState& s) {
         ExContracts = nullptr;
         s.ExFamilies.reset();
     }},
    // The emerging stocks and product records of the reference files; orders may name the stocks.
    {[](TProgramState&) { CreateRefFileLists(); }, [](TProgramState&) { FreeRefFileLists(); }},
    // The books only point at the orders: what owns the orders comes before them.
    // The orders' shared texts go with the orders, when nothing else holds one.
    {[](TProgramState&) { OdrStore().Clear(); },
     [](TProgramState&) {
         OdrStore().Clear();
         ReleaseSharedTexts();
     }},
    {[](TProgramState&) { CreateStkBooks(); }, [](TProgramState&) { FreeStkBooks(); }},
    {[](TProgramState&) { CreateXOdrBooks(); }, [](TProgramState&) { FreeXOdrBooks(); }},
    {[](TProgramState& s) {
         if (!s.HoldingsWorker) s.HoldingsWorker = std::make_unique<TAccStkThread>();
         SetAccStkThread(s.HoldingsWorker.get());
     },
     [](TProgramState& s) {
         // Kept, it stays registered: the holdings freed below leave its queue.
         if (s.Keep) return;
         SetAccStkThread(nullptr);
         s.HoldingsWorker.reset();
     }},
    {[](TProgramState& s) {
         s.Groups = std::make_unique<TOdrsGroups>();
         SetOdrsGroups(s.Groups.get());
     },
     [](TProgramState& s) {
         SetOdrsGroups(nullptr);
         s.Groups.reset();
     }},
    {[](TProgramState&) { OTypes().AddDefaults(); }, [](TProgramState&) { OTypes().clear(); }},
    // The trading-day reply makes the flow groups; they end with the state.
    {nullptr,
     [](TProgramState&) {
         delete FlowGroups;
         FlowGroups = nullptr;
     }},
    // The areas register while they exist, after the state is made; a
    // registration still held now is let go.
    {nullptr,
     [](TProgramState&) {
         Services(); // makes the model's slots, so none is missed
         ResetSlots("model");
     }},
};

} // namespace

void CreateQELObj()
{
    TProgramState& s = State();
    if (s.Created) throw std::logic_error("CreateQELObj: the program state exists already");
    try {
        for (const TStep& step : kSteps)
            if (step.Create) step.Create(s);
    } catch (...) {
        DestroyQELObj(); // what was made so far
        throw;
    }
    s.Created = true;
}

void DestroyQELObj()
{
    TProgramState& s = State();
    for (auto step = std::rbegin(kSteps); step != std::rend(kSteps); ++step) step->Destroy(s);
    s.Created = false;
}

void ResetQELObj()
{
    TProgramState& s = State();
    s.Keep = s.Created;
    DestroyQELObj();
    s.Keep = false;
    CreateQELObj();
}

bool QELObjCreated() { return State().Created; }

TAccList* AccList() { return State().Accs.get(); }
TXAccList* XAccList() { return State().XAccs.get(); }
