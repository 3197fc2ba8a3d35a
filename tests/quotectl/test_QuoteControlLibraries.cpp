// The two control libraries as a host meets them: registered by regsvr,
// created by ProgID from a private registry, called by dispatch id against
// the feed service simulator, with their events pumped on the test's thread.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <poll.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/comlite/Com.h"
#include "platform/comlite/ComliteRegistry.h"
#include "platform/comlite/VersionStamp.h"
#include "tests/bus/VynSimPeer.h"
#include "tests/feed/FeedSimPeer.h"
#include "tests/quotectl/ControlTestSupport.h"
#include "tests/support/ScopedRegistry.h"

using namespace comlite;

namespace {

// Milliseconds, the unit poll takes, so 20 seconds. It is an upper bound: the waits end as soon as
// their condition holds.
constexpr int kDeadline = 20000;

// What one control library is expected to register. Both libraries run through the same tests,
// which read the differences from here.
struct ControlLib {
    const char* path;
    // Identifies the type library, not the control's class; the class ids are read back from the
    // registry.
    const char* libId;
    const char* progId;
    const char* typeName;
    const char* pageProgId;
    const char* pageTypeName;
    // Compared as plain text, so the separators count: dots for one library, commas for the other.
    const char* version;
};
const ControlLib kDORQBK{QEL_DORQBK_PATH,
                         "{F3AEA2FB-FB1C-4238-9F0A-4ACA580995F6}",
                         "DORQBK.DORQBKCtrl.1",
                         "DORQBK Control",
                         "DORQBK.DORQBKPropPage.1",
                         "DORQBK Property Page",
                         "1.0.0.9"};
const ControlLib kPlavBK{QEL_PLAVBK_PATH,
                         "{26E0146D-017A-4618-9BCE-A675FED21E03}",
                         "PLAVBK.PlavBKCtrl.1",
                         "PlavBK Control",
                         "PLAVBK.PlavBKPropPage.1",
                         "PlavBK Property Page",
                         "1,3,3,23"};

// Gives the exit code of the registration tool, or -1 if it could not be started or was ended by a
// signal, so callers need only compare with 0.
int Regsvr(const std::string& args)
{
    const std::string cmd = std::string(QEL_REGSVR_EXE) + " " + args + " >/dev/null 2>&1";
    const int rc = std::system(cmd.c_str());
    // std::system returns a wait status, not the exit code itself, so it has to be unpacked.
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// Returns what the command prints to standard output, or an empty text if it cannot be started.
// Its exit code is not looked at.
std::string Command(const std::string& cmd)
{
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

// The sink: every event as a line, "NewData 2 1 2330"; `inside` runs within
// each event with its arguments.
class EventSink final : public IDispatch {
public:
    // Clears `out` before the check, so a refused interface leaves null behind. A granted one
    // carries a reference the caller must release.
    HResult QueryInterface(const char* iid, void** out) override
    {
        *out = nullptr;
        if (!SameId(iid, kIidUnknown) && !SameId(iid, kIidDispatch)) return kENoInterface;
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return kSOk;
    }
    uint32_t AddRef() override { return ++refs; }
    // Counts only and deletes nothing, because the sink is a member of Hosted and goes with it.
    uint32_t Release() override { return --refs; }
    // Events arrive by dispatch id, so no name ever has to be resolved here.
    HResult GetIDsOfNames(const char* const*, uint32_t, int32_t*) override { return kDispUnknownName; }
    HResult Invoke(int32_t id, Variant* args, uint32_t count, Variant*) override
    {
        static const char* const kNames[] = {"", "NewData", "NewRecovery", "NewVynData", "NewStatus"};
        // The id is the index into the names, whose entry 0 is a filler. The range check keeps an
        // unexpected id from reading past the array and records it as "Unknown".
        std::string line = id >= 1 && id <= 4 ? kNames[id] : "Unknown";
        for (uint32_t i = 0; i < count; ++i)
            line += " " + (args[i].type == VarType::kString ? args[i].text : std::to_string(args[i].v.i2));
        lines.push_back(line);
        // Runs after the line is recorded, so an event stays in `lines` even when the callback
        // lets go of the control.
        if (inside) inside(id, args, count);
        return kSOk;
    }
    bool Has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }

    // Starts at 1 for the owner, so balanced calls from the control bring it back to 1 and not to
    // 0.
    uint32_t refs = 1;
    std::vector<std::string> lines;
    std::function<void(int32_t, Variant*, uint32_t)> inside;
};

// A created control with its sink advised and its window pumped.
struct Hosted {
    // Goes from the ProgID to an advised sink in one chain that stops at the first failure. `ok`
    // is then false, the pointers not reached stay null, and `why` can explain a failed creation.
    explicit Hosted(const char* progId)
    {
        ok = CreateObject(progId, kIidDispatch, reinterpret_cast<void**>(&disp), &why) == kSOk
             && disp->QueryInterface(kIidWindowPump, reinterpret_cast<void**>(&pump)) == kSOk
             && disp->QueryInterface(kIidConnectionPointContainer, reinterpret_cast<void**>(&container)) == kSOk
             && container->FindConnectionPoint(kIidDispatch, &point) == kSOk && point->Advise(&sink, &cookie) == kSOk;
    }
    ~Hosted() { Drop(); }
    // Lets go of the control as its host does at the end.
    void Drop()
    {
        // The sink is taken off before the connection point is released, so no event reaches it
        // afterwards.
        if (point) {
            point->Unadvise(cookie);
            point->Release();
        }
        for (IUnknown* u :
             {static_cast<IUnknown*>(container), static_cast<IUnknown*>(pump), static_cast<IUnknown*>(disp)})
            if (u) u->Release();
        // Clearing the pointers makes a second call do nothing. That matters when a test drops the
        // control inside an event and the destructor calls this again.
        point = nullptr;
        container = nullptr;
        pump = nullptr;
        disp = nullptr;
    }
    // Only the dispatch itself is checked here. An error code of the member comes back in the
    // result, and outputs are written through the Ref arguments.
    Variant Call(int32_t id, std::vector<Variant> args)
    {
        Variant r;
        const HResult hr = disp->Invoke(id, args.data(), uint32_t(args.size()), &r);
        EXPECT_EQ(hr, kSOk) << "member " << id;
        return r;
    }
    int32_t CallI4(int32_t id, std::vector<Variant> args) { return Call(id, std::move(args)).v.i4; }
    // Waits up to 10 ms for either descriptor, pumps if one is ready, then tests the condition,
    // and repeats until the deadline. The events run inside Pump on the calling thread, so the
    // sink and the lambdas need no lock.
    bool PumpUntil(const std::function<bool()>& done)
    {
        return qctest::WaitUntil(
            [&] {
                pollfd fds[2] = {{pump->MessageDescriptor(), POLLIN, 0}, {pump->TimerDescriptor(), POLLIN, 0}};
                if (poll(fds, 2, 10) > 0) pump->Pump();
                return done();
            },
            kDeadline);
    }

    IDispatch* disp = nullptr;
    IWindowPump* pump = nullptr;
    IConnectionPointContainer* container = nullptr;
    IConnectionPoint* point = nullptr;
    uint32_t cookie = 0;
    // A member, so it outlives the body of the destructor, where Drop unadvises it.
    EventSink sink;
    std::string why;
    bool ok = false;
};

// Both controls registered in a private registry.
struct Registered {
    Registered()
    {
        // Registers both libraries; the second is not tried if the first fails.
        ok = Regsvr(std::string("/s ") + kDORQBK.path) == 0 && Regsvr(std::string("/s ") + kPlavBK.path) == 0;
    }
    // Members are built before the constructor body runs, so the private registry is in place when
    // the libraries are registered. It goes away with this object, so a test keeps it alive as
    // long as it creates controls.
    TScopedRegistry registry;
    bool ok = false;
};

// The names of the dispatch table in dispid order (from 1).
const std::vector<std::string> kDORQBKNames = {"Initialize",
                                               "Connect",
                                               "Disconnect",
                                               "Subscribe",
                                               "Unsubscribe",
                                               "Deinitialize",
                                               "GetDoubleValue",
                                               "GetLongValue",
                                               "GetMarketStatus",
                                               "GetSymbolList",
                                               "GetSymbolListByCommodity",
                                               "RequestQuotation",
                                               "RequestMarketStatus",
                                               "RequestSymbolList",
                                               "RequestSymbolListByCommodity",
                                               "VynSubscribe",
                                               "VynUnsubscribe",
                                               "VynRecv",
                                               "VynSend",
                                               "VYNGetSocketError",
                                               "GetTickDoubleValue",
                                               "GetTickLongValue",
                                               "GetTickCount",
                                               "RequestTicks",
                                               "GetFloatValue",
                                               "GetTickFloatValue",
                                               "GetDoubleValueEx",
                                               "GetLongValueEx",
                                               "InitializeEx",
                                               "GetStringValue",
                                               "GetStringMultiValue",
                                               "OCXGetAPIStatus",
                                               "GetVynDataCount",
                                               "GetVynDataStringValue",
                                               "RequestVynData"};

// The table of the other control cut to 32 members, with two renamed. The index is the dispatch id
// less one, so names[14] is member 15 and names[19] member 20.
std::vector<std::string> PlavBKNames()
{
    std::vector<std::string> names(kDORQBKNames.begin(), kDORQBKNames.begin() + 32);
    names[14] = "RequestSymbolByCommodity";
    names[19] = "GetSocketError";
    return names;
}

} // namespace

TEST(QuoteControlLibraries, RegsvrRegistersBothAndUnregisteringLeavesNoEntry)
{
    TScopedRegistry registry;
    for (const ControlLib& lib : {kDORQBK, kPlavBK}) {
        SCOPED_TRACE(lib.progId);
        ASSERT_EQ(Regsvr(std::string("/s ") + lib.path), 0);
        // The control and its property page are two classes with their own ProgIDs, so each is
        // looked up separately.
        ClassEntry ctrl, page;
        ASSERT_TRUE(FindClass(lib.progId, ctrl));
        ASSERT_TRUE(FindClass(lib.pageProgId, page));
        EXPECT_EQ(ctrl.TypeName, lib.typeName);
        EXPECT_EQ(ctrl.LibId, lib.libId);
        EXPECT_EQ(ctrl.Path, lib.path);
        EXPECT_EQ(ctrl.FileVersion, lib.version);
        // The version is checked twice, as regsvr wrote it into the registry and as it stands in
        // the library file.
        EXPECT_EQ(ReadVersionStamp(lib.path), lib.version) << "the library's own version data";
        EXPECT_EQ(ctrl.ThreadingModel, "Apartment");
        EXPECT_EQ(ctrl.MiscStatus, 131217);
        EXPECT_EQ(page.TypeName, lib.pageTypeName);
        EXPECT_NE(page.ClsId, ctrl.ClsId);
        EXPECT_EQ(TypeLibPath(lib.libId, "1.0"), lib.path);
        // Only the four entry points are shown.
        EXPECT_EQ(Command(std::string("nm -D --defined-only '") + lib.path + "' | awk '{print $3}' | sort"),
                  "DllCanUnloadNow\nDllGetClassObject\nDllRegisterServer\nDllUnregisterServer\n");
    }
    // Both are removed only after both were registered, so the file is checked for leftovers of
    // either one.
    for (const ControlLib& lib : {kDORQBK, kPlavBK}) ASSERT_EQ(Regsvr(std::string("/u /s ") + lib.path), 0);
    std::ifstream in(RegistryFile());
    for (std::string line; std::getline(in, line);) {
        // rfind with position 0 matches only at the start of the line, so a result of 0 would mean
        // such a section is still there.
        EXPECT_NE(line.rfind("[CLSID", 0), 0u) << line;
        EXPECT_NE(line.rfind("[TypeLib", 0), 0u) << line;
        EXPECT_NE(line.rfind("[ProgID", 0), 0u) << line;
    }
}

TEST(QuoteControlLibraries, CreatedByProgIdAnswerTheirOwnNames)
{
    Registered reg;
    ASSERT_TRUE(reg.ok);
    qctest::ControlFolder folder;
    struct Case {
        // A reference to one of the two constants above, which outlive the test.
        const ControlLib& lib;
        std::vector<std::string> names;
        std::vector<std::string> unknown;
    };
    // The unknown names are mostly the other control's: where the two differ, each must answer to
    // its own spelling only.
    const Case cases[] = {
        {kDORQBK, kDORQBKNames, {"RequestSymbolByCommodity", "GetSocketError", "GetVynData"}},
        {kPlavBK,
         PlavBKNames(),
         {"RequestSymbolListByCommodity", "VYNGetSocketError", "GetVynDataCount", "GetVynDataStringValue",
          "RequestVynData"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lib.progId);
        // The loader hands out the copy already in the process for a path opened again, so
        // DllCanUnloadNow asked through this handle counts the objects that CreateObject makes.
        void* lib = dlopen(c.lib.path, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr);
        auto canUnload = reinterpret_cast<DllCanUnloadNowFn>(dlsym(lib, "DllCanUnloadNow"));
        {
            // The inner scope ends the control before the library is asked again whether it can be
            // unloaded.
            Hosted h(c.lib.progId);
            ASSERT_TRUE(h.ok) << h.why;
            EXPECT_EQ(canUnload(), kSFalse) << "an object lives";
            EXPECT_GE(h.pump->MessageDescriptor(), 0) << "the window exists while the host holds the control";
            for (size_t i = 0; i < c.names.size(); ++i) {
                const char* name = c.names[i].c_str();
                int32_t id = 0;
                EXPECT_EQ(h.disp->GetIDsOfNames(&name, 1, &id), kSOk) << name;
                // Dispatch ids start at 1, so the name at index 0 must answer 1.
                EXPECT_EQ(id, int32_t(i + 1)) << name;
            }
            for (const std::string& n : c.unknown) {
                const char* name = n.c_str();
                int32_t id = 0;
                EXPECT_EQ(h.disp->GetIDsOfNames(&name, 1, &id), kDispUnknownName) << name;
            }
        }
        EXPECT_EQ(canUnload(), kSOk) << "the last object is gone";
        void* page = nullptr;
        EXPECT_EQ(CreateObject(c.lib.pageProgId, kIidDispatch, &page), kENoInterface) << "a page takes no calls";
        // The creation refused above must leave no object behind, or the last check after Release
        // would still find the library in use.
        ASSERT_EQ(CreateObject(c.lib.pageProgId, kIidPropertyPage, &page), kSOk);
        EXPECT_EQ(canUnload(), kSFalse) << "a page lives";
        static_cast<IPropertyPage*>(page)->Release();
        EXPECT_EQ(canUnload(), kSOk);
        // Closed last, because `canUnload` points into the library.
        dlclose(lib);
    }
}

TEST(QuoteControlLibraries, CallsAreCheckedBeforeAnythingRuns)
{
    Registered reg;
    ASSERT_TRUE(reg.ok);
    qctest::ControlFolder folder;
    for (const ControlLib* lib : {&kDORQBK, &kPlavBK}) {
        SCOPED_TRACE(lib->progId);
        Hosted h(lib->progId);
        ASSERT_TRUE(h.ok) << h.why;
        // The number of members in each dispatch table, so count + 1 is the first id that does not
        // exist.
        const int32_t count = lib == &kDORQBK ? 35 : 32;
        // Holds 7, so a refused call that had already written its output would be noticed.
        double value = 7;
        struct Case {
            const char* what;
            int32_t id;
            std::vector<Variant> args;
            HResult expected;
        };
        // Member 7 takes service, symbol, item and an output. Each case breaks one thing: 40000
        // exceeds the 32767 an I2 can hold, and a plain R8 is not a reference to one.
        const std::vector<Case> cases = {
            {"past the last member", count + 1, {}, kDispMemberNotFound},
            {"member 0", 0, {}, kDispMemberNotFound},
            {"one argument short", 7, {Variant::I2(1), Variant::String("2330"), Variant::I2(125)}, kDispBadParamCount},
            {"a text for the service",
             7,
             {Variant::String("1"), Variant::String("2330"), Variant::I2(125), Variant::Ref(&value)},
             kDispTypeMismatch},
            {"an item too big for I2",
             7,
             {Variant::I2(1), Variant::String("2330"), Variant::I4(40000), Variant::Ref(&value)},
             kDispTypeMismatch},
            {"an output of another type",
             7,
             {Variant::I2(1), Variant::String("2330"), Variant::I2(125), Variant::R8(0)},
             kDispTypeMismatch},
        };
        // Taken by value because Invoke wants arguments it may change, while the table is const.
        for (Case c : cases) {
            Variant r;
            EXPECT_EQ(h.disp->Invoke(c.id, c.args.data(), uint32_t(c.args.size()), &r), c.expected) << c.what;
            EXPECT_EQ(value, 7) << c.what << ": the output stays";
        }
        // A number of another type that fits is taken.
        EXPECT_EQ(h.CallI4(7, {Variant::I4(1), Variant::String("2330"), Variant::R8(125), Variant::Ref(&value)}), -5);
        // The call passed its checks and ran, so the output is 0 although the member answers -5
        // for a symbol never received.
        EXPECT_EQ(value, 0) << "written 0 first";
    }
}

// Every member of both controls, created side by side in one process (both
// feed libraries loaded twice over), against one feed service.
TEST(QuoteControlLibraries, EveryMemberAgainstTheFeedService)
{
    Registered reg;
    ASSERT_TRUE(reg.ok);
    qctest::ControlFolder folder;
    const std::string accounts = folder.path() + "/accounts.txt";
    // The accounts file must exist before the simulator starts, which is given its path.
    std::ofstream(accounts) << "PLAV KWOD PLENOR\nbob secret-b *\n";
    bustest::VynSimPeer sim({"--accounts", accounts});
    ASSERT_TRUE(sim.ok()) << sim.Output();
    // Each `when` line names a request by type, service and subject, and the `reply` line under it
    // is the message sent back. A RequestQuotation for 2317, for example, is answered with type 4,
    // high 120 and low 90 but no price, which the checks on item 125 rely on.
    feedtest::FeedSimPeer service = feedtest::StartFeedSim(sim, R"(
when 0x0B 1 *
reply plain 35=0x05^36=0x01^50=TSE^51=20261215^52=1^
when 0x03 1 2330
reply plain 35=0x04^36=0x01^55=2330^125=100.5^404=1200^
when 0x03 1 2317
reply plain 35=0x04^36=0x01^55=2317^130=120^131=90^
when 0x09 1 2330
reply plain 35=0x0A^36=0x01^55=2330^61=90000|1|2|100.75|5|90001|1|2|-3.5|6^
when 0x07 1 *
reply plain 35=0x08^36=0x01^34=1^50=NORMAL^59=2330|2317|^
when 0x0E 3 TXO
reply plain 35=0x0F^36=0x03^50=TXO^59=TXO18000L6|TXO18100L6|^
when 0x15 * SUBJ
reply plain 35=0x16^36=5^34=1^55=SUBJ^ROWA^ROWB^
)");
    ASSERT_TRUE(service.ok()) << service.Output();

    Hosted dorqbk(kDORQBK.progId), plavbk(kPlavBK.progId);
    ASSERT_TRUE(dorqbk.ok) << dorqbk.why;
    ASSERT_TRUE(plavbk.ok) << plavbk.why;
    for (Hosted* hp : {&dorqbk, &plavbk}) {
        Hosted& h = *hp;
        const bool isDORQBK = hp == &dorqbk;
        SCOPED_TRACE(isDORQBK ? "DORQBK" : "PlavBK");

        // Before Initialize the packet queue's three values are not written.
        int32_t status[15];
        // A value the control would not report, so an entry it leaves alone can be told from one
        // it sets.
        std::fill(std::begin(status), std::end(status), -7);
        std::vector<Variant> statusArgs;
        // The arguments refer to the array, so the same vector can be passed again later and
        // refreshes `status` in place.
        for (int32_t& s : status) statusArgs.push_back(Variant::Ref(&s));
        h.Call(32, statusArgs);
        EXPECT_EQ(status[12], -7);
        EXPECT_EQ(status[14], -7);

        // VynRecv before anything: nothing waits, nothing is written.
        int16_t channel = 9;
        std::string subject = "keep", data = "keep";
        EXPECT_EQ(h.CallI4(18, {Variant::Ref(&channel), Variant::Ref(&subject), Variant::Ref(&data)}), -3)
            << "not connected";

        // The same member takes its flag as UI1 in one control and as I4 in the other.
        ASSERT_EQ(h.CallI4(29, {isDORQBK ? Variant::UI1(1) : Variant::I4(1)}), 1) << "InitializeEx";
        EXPECT_EQ(h.CallI4(1, {}), 1) << "Initialize";
        h.Call(32, statusArgs);
        EXPECT_EQ(status[12], 4194304) << "the packet queue's limit";
        EXPECT_EQ(status[14], 0);

        // One control takes the port as an I4 and a third argument. The other takes an I2 only, so
        // port 40000 has to be passed as -25536.
        if (isDORQBK)
            ASSERT_EQ(h.CallI4(2, {Variant::String(sim.address()), Variant::I4(sim.port()), Variant::I2(0)}), 0);
        else // the port as the I2 carries it: above 32767 it reads negative
            ASSERT_EQ(h.CallI4(2, {Variant::String(sim.address()), Variant::I2(int16_t(uint16_t(sim.port())))}), 0);
        // Connected with nothing waiting gives 0, where the unconnected call gave -3. The outputs
        // stay untouched in both cases.
        EXPECT_EQ(h.CallI4(18, {Variant::Ref(&channel), Variant::Ref(&subject), Variant::Ref(&data)}), 0);
        EXPECT_EQ(channel, 9);
        EXPECT_EQ(subject, "keep");
        EXPECT_EQ(data, "keep");
        EXPECT_EQ(h.CallI4(20, {}), 0) << "socket error";

        // The market status first: a market that opens later would drop the quotes.
        std::vector<std::string> inside;
        // Calls back into the control from within its own event, which the pump has to allow. The
        // item is read for the service and symbol the event names.
        h.sink.inside = [&](int32_t id, Variant* args, uint32_t) {
            // Only NewData for a record of type 5 is of interest. The other events have other
            // arguments or types.
            if (id != 1 || args[0].v.i2 != 5) return;
            Variant r;
            Variant a[] = {Variant::I2(args[1].v.i2), Variant::String(args[2].text), Variant::I2(52)};
            h.disp->Invoke(30, a, 3, &r);
            inside.push_back(r.text);
        };
        EXPECT_GE(h.CallI4(13, {Variant::I2(1), Variant::String("2330")}), 0);
        ASSERT_TRUE(h.PumpUntil([&] { return h.sink.Has("NewData 5 1 TSE"); }));
        // The assertion keeps front() from being called on an empty vector.
        ASSERT_FALSE(inside.empty());
        EXPECT_EQ(inside.front(), "1") << "item 52 of the record being handled";
        int16_t mstatus = 0;
        std::string date;
        EXPECT_EQ(h.CallI4(9, {Variant::I2(1), Variant::String("TSE"), Variant::Ref(&mstatus), Variant::Ref(&date)}),
                  0);
        EXPECT_EQ(mstatus, 1);
        EXPECT_EQ(date, "20261215");
        mstatus = 77;
        date = "keep";
        // No status was sent for service 3. Unlike the value getters, which write 0 first, this
        // one leaves both outputs as they were.
        EXPECT_EQ(h.CallI4(9, {Variant::I2(3), Variant::String("TXO"), Variant::Ref(&mstatus), Variant::Ref(&date)}),
                  -1);
        EXPECT_EQ(mstatus, 77);
        EXPECT_EQ(date, "keep");

        // A flagged subscribe asks for the quotation; its answer is a snapshot.
        EXPECT_GE(h.CallI4(4, {Variant::I2(1), Variant::String("2330"), isDORQBK ? Variant::UI1(1) : Variant::I4(1)}),
                  0);
        ASSERT_TRUE(h.PumpUntil([&] { return h.sink.Has("NewData 2 1 2330"); }));
        EXPECT_GE(h.CallI4(12, {Variant::I2(1), Variant::String("2317")}), 0);
        // The reply for 2317 has the same type 4 as the one for 2330, but after a plain request it
        // arrives as NewRecovery, while after a flagged subscribe it came as NewData 2.
        ASSERT_TRUE(h.PumpUntil([&] { return h.sink.Has("NewRecovery 4 1 2317 0"); }));

        double d = 7;
        int32_t l = 7;
        float f = 7;
        EXPECT_EQ(h.CallI4(7, {Variant::I2(1), Variant::String("2330"), Variant::I2(125), Variant::Ref(&d)}), 0);
        EXPECT_EQ(d, 100.5);
        EXPECT_EQ(h.CallI4(8, {Variant::I2(1), Variant::String("2330"), Variant::I2(125), Variant::Ref(&l)}), 0);
        // The I4 form cuts the fraction of 100.5.
        EXPECT_EQ(l, 100);
        EXPECT_EQ(h.CallI4(25, {Variant::I2(1), Variant::String("2330"), Variant::I2(125), Variant::Ref(&f)}), 0);
        EXPECT_EQ(f, 100.5f);
        // The Ex members return the value itself instead of an error code, so a missing item has
        // to be shown by the special value 999999999.
        EXPECT_EQ(h.Call(27, {Variant::I2(1), Variant::String("2330"), Variant::I2(125)}).v.r8, 100.5);
        EXPECT_EQ(h.Call(28, {Variant::I2(1), Variant::String("2330"), Variant::I2(404)}).v.i4, 1200);
        EXPECT_EQ(h.Call(30, {Variant::I2(1), Variant::String("2330"), Variant::I2(125)}).text, "100.5");
        // An item never received.
        EXPECT_EQ(h.Call(27, {Variant::I2(1), Variant::String("2330"), Variant::I2(999)}).v.r8, 999999999.0);
        EXPECT_EQ(h.Call(28, {Variant::I2(1), Variant::String("2330"), Variant::I2(999)}).v.i4, 999999999);
        EXPECT_EQ(h.CallI4(7, {Variant::I2(1), Variant::String("2330"), Variant::I2(999), Variant::Ref(&d)}), -11);
        EXPECT_EQ(d, 0);
        EXPECT_EQ(h.CallI4(8, {Variant::I2(1), Variant::String("9999"), Variant::I2(125), Variant::Ref(&l)}), -5);
        EXPECT_EQ(l, 0);
        // 300 fits an I2 and passes the argument check, but it lies beyond the last store, hence
        // -10.
        EXPECT_EQ(h.CallI4(25, {Variant::I2(300), Variant::String("2330"), Variant::I2(125), Variant::Ref(&f)}), -10);
        EXPECT_EQ(h.Call(30, {Variant::I2(1), Variant::String("2330"), Variant::I2(999)}).text, "");
        // The item numbers may be separated by commas or line breaks; the answer is joined with
        // commas. The one price received has also set high and low, so all three are equal.
        EXPECT_EQ(h.Call(31, {Variant::I2(1), Variant::String("2330"), Variant::String("125,130\n131")}).text,
                  "100.5,100.5,100.5");
        EXPECT_EQ(h.Call(31, {Variant::I2(1), Variant::String("2317"), Variant::String("125,130\n131")}).text,
                  ",120,90")
            << "an item not there gives an empty text";

        // Ticks.
        EXPECT_GE(h.CallI4(24, {Variant::I2(1), Variant::String("2330")}), 0);
        ASSERT_TRUE(h.PumpUntil([&] { return h.sink.Has("NewRecovery 10 1 2330 0"); }));
        // The reply carried ten numbers in tag 61, five for each tick. Ticks are counted from 0.
        EXPECT_EQ(h.CallI4(23, {Variant::I2(1), Variant::String("2330")}), 2);
        EXPECT_EQ(
            h.CallI4(21, {Variant::I2(1), Variant::String("2330"), Variant::I4(0), Variant::I2(125), Variant::Ref(&d)}),
            0);
        EXPECT_EQ(d, 100.75);
        EXPECT_EQ(
            h.CallI4(22, {Variant::I2(1), Variant::String("2330"), Variant::I4(1), Variant::I2(125), Variant::Ref(&l)}),
            0);
        EXPECT_EQ(l, -3) << "toward zero";
        // Item 143 is the time of a tick, the first of its five numbers.
        EXPECT_EQ(
            h.CallI4(26, {Variant::I2(1), Variant::String("2330"), Variant::I4(1), Variant::I2(143), Variant::Ref(&f)}),
            0);
        EXPECT_EQ(f, 90001.0f);
        d = 7;
        // A tick holds items 143, 101, 102, 125 and 404 only, so 55 is missing even though the
        // tick exists.
        EXPECT_EQ(
            h.CallI4(21, {Variant::I2(1), Variant::String("2330"), Variant::I4(0), Variant::I2(55), Variant::Ref(&d)}),
            -11);
        EXPECT_EQ(d, 0) << "0 written first";
        // Index 2 is one past the second and last tick and gives the same code as an unknown item.
        EXPECT_EQ(
            h.CallI4(21, {Variant::I2(1), Variant::String("2330"), Variant::I4(2), Variant::I2(125), Variant::Ref(&d)}),
            -11);

        // Symbol lists.
        EXPECT_GE(h.CallI4(14, {Variant::I2(1)}), 0);
        ASSERT_TRUE(h.PumpUntil([&] { return h.sink.Has("NewRecovery 8 1 NORMAL 1"); }));
        std::string list = "keep";
        EXPECT_EQ(h.CallI4(10, {Variant::I2(1), Variant::Ref(&list)}), 0);
        // Each symbol is followed by a bar, the last one included.
        EXPECT_EQ(list, "2330|2317|");
        list = "keep";
        // The result is 0 here too, so only the untouched text tells a caller that there is no
        // list.
        EXPECT_EQ(h.CallI4(10, {Variant::I2(5), Variant::Ref(&list)}), 0);
        EXPECT_EQ(list, "keep") << "none for another service";
        EXPECT_GE(h.CallI4(15, {Variant::I2(3), Variant::String("TXO")}), 0);
        ASSERT_TRUE(h.PumpUntil([&] { return h.sink.Has("NewRecovery 15 3 TXO 0"); }));
        // `list` still holds "keep" from the refused read, so the text compared next must have
        // been written by this call.
        EXPECT_EQ(h.CallI4(11, {Variant::I2(3), Variant::String("TXO"), Variant::Ref(&list)}), 0);
        EXPECT_EQ(list, "TXO18000L6|TXO18100L6|");

        // Free bus messages.
        EXPECT_EQ(h.CallI4(16, {Variant::I2(77), Variant::String("NEWS")}), 4);
        // The result equals the length of the data, 5 for "hello"; subscribing and unsubscribing
        // give 4, the length of "NEWS".
        EXPECT_EQ(h.CallI4(19, {Variant::I2(77), Variant::String("NEWS"), Variant::String("hello")}), 5);
        EXPECT_EQ(h.CallI4(17, {Variant::I2(77), Variant::String("NEWS")}), 4);

        if (isDORQBK) {
            EXPECT_GE(h.CallI4(35, {Variant::I2(5), Variant::String("SUBJ")}), 0);
            ASSERT_TRUE(h.PumpUntil([&] { return h.sink.Has("NewRecovery 22 5 SUBJ 1"); }));
            // The two parts of the reply without a tag are its rows, numbered from 0, so row 1 is
            // ROWB. An index on either side gives an empty text instead of an error.
            EXPECT_EQ(h.CallI4(33, {Variant::I2(5), Variant::String("SUBJ")}), 2);
            EXPECT_EQ(h.Call(34, {Variant::I2(5), Variant::String("SUBJ"), Variant::I4(1)}).text, "ROWB");
            for (int32_t outside : {-1, 2})
                EXPECT_EQ(h.Call(34, {Variant::I2(5), Variant::String("SUBJ"), Variant::I4(outside)}).text, "");
            // The rows are kept per service as well as per subject: the same subject under service
            // 6 has none.
            EXPECT_EQ(h.CallI4(33, {Variant::I2(6), Variant::String("SUBJ")}), 0);
        }

        EXPECT_GE(h.CallI4(5, {Variant::I2(1), Variant::String("2330")}), 0);
        // Disconnect comes before Deinitialize, the reverse of the order in which the control was
        // set up.
        h.Call(3, {});
        h.Call(6, {});
        h.Call(32, statusArgs);
        EXPECT_EQ(status[12], 4194304);
    }
}

// A host that lets go of the control inside the first of many events of one
// drain: the control goes once the pump is done, and nothing of it is used
// after it went (the sanitizer build tells).
TEST(QuoteControlLibraries, AHostMayReleaseTheControlInsideItsEvent)
{
    Registered reg;
    ASSERT_TRUE(reg.ok);
    qctest::ControlFolder folder;
    const std::string accounts = folder.path() + "/accounts.txt";
    std::ofstream(accounts) << "PLAV KWOD PLENOR\nbob secret-b *\n";
    bustest::VynSimPeer sim({"--accounts", accounts});
    ASSERT_TRUE(sim.ok()) << sim.Output();
    feedtest::FeedSimPeer service = feedtest::StartFeedSim(sim, "when 0x03 1 2330\n"
                                                                 "reply plain 35=0x04^36=0x01^55=2330^125=100.5^\n");
    ASSERT_TRUE(service.ok()) << service.Output();

    // The simulator runs through both passes and its output adds up, so the second control must
    // wait for a second line "sub 2049 2330" and not be content with the first.
    int round = 0;
    for (const auto* lib : {&kDORQBK, &kPlavBK}) {
        SCOPED_TRACE(lib->progId);
        const bool isDORQBK = lib == &kDORQBK;
        ++round;
        Hosted h(lib->progId);
        ASSERT_TRUE(h.ok) << h.why;
        ASSERT_EQ(h.CallI4(1, {}), 1) << "Initialize";
        if (isDORQBK)
            ASSERT_EQ(h.CallI4(2, {Variant::String(sim.address()), Variant::I4(sim.port()), Variant::I2(0)}), 0);
        else
            ASSERT_EQ(h.CallI4(2, {Variant::String(sim.address()), Variant::I2(int16_t(uint16_t(sim.port())))}), 0);
        // The flag is 0, so the events counted below come from the flood and not from a requested
        // quotation.
        EXPECT_GE(h.CallI4(4, {Variant::I2(1), Variant::String("2330"), isDORQBK ? Variant::UI1(0) : Variant::I4(0)}),
                  0);
        // The bus must know of the subscription before the flood, or the
        // broadcasts go to nobody.
        ASSERT_TRUE(sim.WaitLines("sub 2049 2330", round, kDeadline)) << sim.Output();
        // The broadcasts wait in the packet queue: no pump runs yet.
        ASSERT_EQ(service.Command("flood 50 1 2330 200").rfind("ok 50", 0), 0u);
        int32_t status[15] = {};
        std::vector<Variant> statusArgs;
        for (int32_t& v : status) statusArgs.push_back(Variant::Ref(&v));
        // Reads the queue state through member 32, which does not pump, so the packets go on
        // waiting while they are counted.
        ASSERT_TRUE(qctest::WaitUntil([&] {
            h.Call(32, statusArgs);
            // More than one: the loop would go on after the first event.
            return status[13] >= 2;
        })) << status[13] << " packets waiting";

        int events = 0;
        // Drop unadvises the sink and releases every reference the host holds while the control is
        // still inside its own Pump. It is called for the first event only.
        h.sink.inside = [&](int32_t, Variant*, uint32_t) {
            if (++events == 1) h.Drop();
        };
        // Copied because Drop clears h.pump during the call. No reference is added, since that
        // would keep the control alive past the event.
        IWindowPump* pump = h.pump;
        pollfd fds[1] = {{pump->MessageDescriptor(), POLLIN, 0}};
        // Makes sure the window has work, or Pump could return without raising the event.
        ASSERT_GT(poll(fds, 1, kDeadline), 0);
        // The last reference goes inside the first event; the pump is not
        // touched after it returns.
        pump->Pump();
        EXPECT_EQ(events, 1) << "no sink is advised once the host let go";
    }
}

// A free bus message of 1200 bytes comes whole through VynRecv and through
// NewVynData.
TEST(QuoteControlLibraries, AFullBusMessageComesWhole)
{
    Registered reg;
    ASSERT_TRUE(reg.ok);
    qctest::ControlFolder folder;
    auto peer = qctest::StartVynFeedPeer();
    ASSERT_TRUE(peer->ok()) << peer->Output();
    Hosted h(kDORQBK.progId);
    ASSERT_TRUE(h.ok) << h.why;
    // Initialize has to come first, then Connect, then the subscription.
    ASSERT_EQ(h.CallI4(1, {}), 1);
    ASSERT_EQ(h.CallI4(2, {Variant::String(peer->host()), Variant::I4(peer->port()), Variant::I2(0)}), 0);
    // The answer 4 says only that the request was handed over. The wait below makes sure the peer
    // has it, or the message would be sent before anyone listens.
    ASSERT_EQ(h.CallI4(16, {Variant::I2(77), Variant::String("NEWS")}), 4);
    // Channel 77 of the free bus messages (base 34816) under the subject.
    ASSERT_TRUE(qctest::WaitUntil([&] { return !peer->Lines("sub 34893 NEWS").empty(); }));

    std::string full(1200, 'x');
    // Different letters at the two ends show a text that lost its beginning or its end, which
    // equal letters would hide.
    full.front() = 'A';
    full.back() = 'Z';
    // Not pumped: the message waits for VynRecv.
    ASSERT_TRUE(peer->SendBusData(77, "NEWS", full));
    int16_t channel = 0;
    std::string subject, data;
    int32_t n = 0;
    // Asks again while the answer is 0, meaning nothing has come yet. An error code ends the wait
    // too and then fails the length check.
    ASSERT_TRUE(qctest::WaitUntil([&] {
        n = h.CallI4(18, {Variant::Ref(&channel), Variant::Ref(&subject), Variant::Ref(&data)});
        return n != 0;
    }));
    EXPECT_EQ(n, 1200);
    EXPECT_EQ(channel, 77);
    EXPECT_EQ(subject, "NEWS");
    EXPECT_EQ(data, full);

    // The same message again, but now the window is pumped, so it arrives as an event and not
    // through VynRecv.
    ASSERT_TRUE(peer->SendBusData(77, "NEWS", full));
    // On failure only the first 80 characters of the last event are printed, as the whole line is
    // over 1200 long.
    ASSERT_TRUE(h.PumpUntil([&] { return h.sink.Has("NewVynData 77 NEWS " + full); }))
        << (h.sink.lines.empty() ? "" : h.sink.lines.back().substr(0, 80));
    h.Call(3, {});
}
