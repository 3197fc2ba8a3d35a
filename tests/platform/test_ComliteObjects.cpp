// The controls' object model: value conversion, calls by dispatch id with
// their checks, names, events through a connection point, reference counts,
// the registry's class fields, creation by ProgID and code-page texts.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/comlite/AnsiText.h"
#include "platform/comlite/Com.h"
#include "platform/comlite/ComliteRegistry.h"
#include "platform/comlite/Dispatch.h"
#include "tests/support/ScopedRegistry.h"

using namespace comlite;

namespace {

// An object with two members and one event interface, counting its calls.
//   1 I4 Add (I2 a, I4 b, R8* sum): sum = a + b, result a + b
//   2 Echo (BSTR text, BSTR* copy)
class Calc final : public IDispatch, public IConnectionPointContainer {
public:
    static constexpr const char* kEvents = "{0B0C4E39-1D5B-4C3E-9E55-6B0E8D7C2A11}";

    // The two bases sit at different addresses inside the object, so each branch casts to the
    // interface asked for before the pointer becomes a void*. The output is cleared first, which
    // leaves null on a refusal, and a success hands the caller a reference to release.
    HResult QueryInterface(const char* iid, void** out) override
    {
        *out = nullptr;
        if (SameId(iid, kIidUnknown) || SameId(iid, kIidDispatch)) *out = static_cast<IDispatch*>(this);
        else if (SameId(iid, kIidConnectionPointContainer)) *out = static_cast<IConnectionPointContainer*>(this);
        else return kENoInterface;
        AddRef();
        return kSOk;
    }
    uint32_t AddRef() override { return refs.Add(); }
    uint32_t Release() override
    {
        // The count is kept in a local because the object, and its counter with it, is gone after
        // the delete.
        const uint32_t n = refs.Drop();
        if (n == 0) delete this;
        return n;
    }
    HResult GetIDsOfNames(const char* const* names, uint32_t count, int32_t* ids) override
    {
        return Table().GetIDsOfNames(names, count, ids);
    }
    HResult Invoke(int32_t id, Variant* args, uint32_t count, Variant* result) override
    {
        // The table gets this as a Calc pointer, and its handlers cast the void* back to exactly
        // that type. Passing a base pointer instead would make that cast wrong.
        return Table().Invoke(this, id, args, count, result);
    }
    HResult FindConnectionPoint(const char* iid, IConnectionPoint** out) override
    {
        if (!SameId(iid, kEvents)) return kENoInterface;
        // The point is a member and not a separate object, yet the caller gets a counted reference
        // and must release it like any other.
        point.AddRef();
        *out = &point;
        return kSOk;
    }

    // Starts at one for whoever created the object.
    RefCount refs;
    ConnectionPoint point{static_cast<IDispatch&>(*this), kEvents};
    // Raised inside the handlers only, so a call refused by the table's checks leaves it as it
    // was.
    int calls = 0;

private:
    // Private, so an object can only end through Release. Clearing the point lets go of sinks that
    // never unadvised.
    ~Calc() { point.Clear(); }
    static const DispTable& Table()
    {
        // Built on first use and shared by all objects. That works because the handlers capture
        // nothing and get their object through self.
        static const DispTable table({
            {1,
             "Add",
             {VarType::kI2, VarType::kI4, RefOf(VarType::kR8)},
             [](void* self, Variant* const* a, Variant& r) {
                 // The handlers read the fields without checking types, relying on the table to
                 // have counted and converted the arguments first. The output argument is a
                 // reference, so As gives the caller's own variable to write to.
                 ++static_cast<Calc*>(self)->calls;
                 *a[2]->As<double>() = a[0]->v.i2 + a[1]->v.i4;
                 r = Variant::I4(a[0]->v.i2 + a[1]->v.i4);
             }},
            {2,
             "Echo",
             {VarType::kString, RefOf(VarType::kString)},
             [](void* self, Variant* const* a, Variant&) {
                 // Leaves the result alone and answers only through the second argument.
                 ++static_cast<Calc*>(self)->calls;
                 *a[1]->As<std::string>() = a[0]->text;
             }},
        });
        return table;
    }
};

// A sink writing each event as "dispid:first argument".
class Sink final : public IDispatch {
public:
    HResult QueryInterface(const char* iid, void** out) override
    {
        *out = nullptr;
        if (!SameId(iid, kIidUnknown) && !SameId(iid, kIidDispatch)) return kENoInterface;
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return kSOk;
    }
    // The count starts at one for the test itself. Release never deletes, so the tests can read
    // the count after the source has let go.
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; } // on the test's stack
    HResult GetIDsOfNames(const char* const*, uint32_t, int32_t*) override { return kDispUnknownName; }
    HResult Invoke(int32_t id, Variant* args, uint32_t count, Variant*) override
    {
        // Reads the text field of the first argument, so events with text are the ones that can be
        // told apart. An event without arguments leaves nothing after the colon.
        seen.push_back(std::to_string(id) + ":" + (count > 0 ? args[0].text : ""));
        // Runs after the event is noted, so a sink that unadvises itself here has already recorded
        // it.
        if (onEvent) onEvent();
        return kSOk;
    }
    uint32_t refs = 1;
    std::vector<std::string> seen;
    std::function<void()> onEvent;
};

// The caller owns the one reference and ends it with Release.
Calc* MakeCalc() { return new Calc; }

} // namespace

TEST(ComliteValues, NumbersConvertWhenTheyFitAndNothingElseDoes)
{
    struct Case {
        Variant in;
        VarType want;
        bool ok;
        double value; // read back as a number when ok
    };
    // These two only serve as targets for the references below; their values are never read.
    int16_t i2 = 0;
    std::string s;
    // Rounding comes before the range check: -0.5 becomes 0 and fits an unsigned byte, while -1
    // does not. Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Numbers and texts
    // do not turn into each other. References are not converted at all: the type must match
    // exactly and the target must not be null, since writing an I4 through a pointer to an int16_t
    // would run past it.
    const Case cases[] = {
        {Variant::I4(32767), VarType::kI2, true, 32767},
        {Variant::I4(32768), VarType::kI2, false, 0},
        {Variant::I4(-32768), VarType::kI2, true, -32768},
        {Variant::R8(2.5), VarType::kI2, true, 2}, // half to even
        {Variant::R8(3.5), VarType::kI4, true, 4},
        {Variant::R8(-0.5), VarType::kUI1, true, 0},
        {Variant::I2(-1), VarType::kUI1, false, 0},
        {Variant::I2(255), VarType::kUI1, true, 255},
        {Variant::UI1(7), VarType::kR8, true, 7},
        {Variant::R8(1e300), VarType::kR4, false, 0},
        {Variant::R8(NAN), VarType::kI4, false, 0},
        {Variant::I4(5), VarType::kString, false, 0},
        {Variant::String("5"), VarType::kI4, false, 0},
        {Variant::Ref(&i2), RefOf(VarType::kI4), false, 0},
        {Variant::Ref(&s), RefOf(VarType::kString), true, 0},
        {Variant::Ref(static_cast<std::string*>(nullptr)), RefOf(VarType::kString), false, 0},
    };
    for (const Case& c : cases) {
        Variant out;
        SCOPED_TRACE(int(c.want));
        ASSERT_EQ(Coerce(c.in, c.want, out), c.ok) << c.value;
        // References carry no number to read back, and after a refusal there is nothing to check.
        if (!c.ok || uint16_t(c.want) & uint16_t(VarType::kByRef)) continue;
        EXPECT_EQ(out.type, c.want);
        // Reads the field that belongs to the type; each of these numbers fits a double exactly.
        const double got = out.type == VarType::kI2    ? out.v.i2
                           : out.type == VarType::kI4  ? out.v.i4
                           : out.type == VarType::kUI1 ? out.v.ui1
                           : out.type == VarType::kR4  ? out.v.r4
                                                       : out.v.r8;
        EXPECT_EQ(got, c.value);
    }
}

TEST(ComliteDispatch, CallsOnlyWithTheRightIdCountAndTypes)
{
    Calc* calc = MakeCalc();
    // Starts at a value the call cannot produce, so 42 must have been written by it.
    double sum = -1;
    Variant result;
    Variant good[] = {Variant::I2(2), Variant::I4(40), Variant::Ref(&sum)};
    ASSERT_EQ(calc->Invoke(1, good, 3, &result), kSOk);
    EXPECT_EQ(sum, 42);
    EXPECT_EQ(result.type, VarType::kI4);
    EXPECT_EQ(result.v.i4, 42);
    // 1.0 becomes the I2 and 1 widens to the I4, which makes 2. The result pointer may be null
    // when the caller does not want the value.
    Variant converted[] = {Variant::R8(1.0), Variant::I2(1), Variant::Ref(&sum)};
    ASSERT_EQ(calc->Invoke(1, converted, 3, nullptr), kSOk) << "numbers that fit are converted";
    EXPECT_EQ(sum, 2);

    struct Case {
        const char* what;
        int32_t id;
        std::vector<Variant> args;
        HResult expected;
    };
    // A float target where Add wants a double: the reference itself is valid and only its type is
    // wrong.
    float wrongOut = 0;
    const std::vector<Case> refused = {
        {"unknown id", 3, {}, kDispMemberNotFound},
        {"negative id", -1, {}, kDispMemberNotFound},
        {"too few", 1, {Variant::I2(1), Variant::I4(1)}, kDispBadParamCount},
        {"too many", 1, {Variant::I2(1), Variant::I4(1), Variant::Ref(&sum), Variant::I2(0)}, kDispBadParamCount},
        {"text for a number", 1, {Variant::String("1"), Variant::I4(1), Variant::Ref(&sum)}, kDispTypeMismatch},
        {"too big for I2", 1, {Variant::I4(70000), Variant::I4(1), Variant::Ref(&sum)}, kDispTypeMismatch},
        {"output of another type", 1, {Variant::I2(1), Variant::I4(1), Variant::Ref(&wrongOut)}, kDispTypeMismatch},
        {"value for an output", 1, {Variant::I2(1), Variant::I4(1), Variant::R8(0)}, kDispTypeMismatch},
        {"null output",
         1,
         {Variant::I2(1), Variant::I4(1), Variant::Ref(static_cast<double*>(nullptr))},
         kDispTypeMismatch},
        {"number for a text", 2, {Variant::I4(1), Variant::Ref(static_cast<std::string*>(nullptr))}, kDispTypeMismatch},
    };
    // A marker that has to survive every row, showing that the checks are over before a handler
    // touches an output.
    sum = 99;
    const int before = calc->calls;
    // Copied for each round, because Invoke takes its arguments as non-const.
    for (Case c : refused) {
        EXPECT_EQ(calc->Invoke(c.id, c.args.data(), uint32_t(c.args.size()), &result), c.expected) << c.what;
        EXPECT_EQ(sum, 99) << c.what << ": the output stays";
    }
    EXPECT_EQ(calc->calls, before) << "nothing refused was called";

    std::string copy;
    // The text is more than ASCII and must come back byte for byte, without passing through a code
    // page.
    Variant echo[] = {Variant::String("台積電"), Variant::Ref(&copy)};
    ASSERT_EQ(calc->Invoke(2, echo, 2, nullptr), kSOk);
    EXPECT_EQ(copy, "台積電");
    calc->Release();
}

TEST(ComliteDispatch, NamesAnswerWithoutRegardToCase)
{
    Calc* calc = MakeCalc();
    const char* names[] = {"add", "ECHO", "Subtract"};
    int32_t ids[3] = {};
    EXPECT_EQ(calc->GetIDsOfNames(names, 2, ids), kSOk);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], 2);
    // One unknown name fails the whole call, and its own slot is set to -1, which Invoke refuses
    // as an id.
    EXPECT_EQ(calc->GetIDsOfNames(names, 3, ids), kDispUnknownName);
    EXPECT_EQ(ids[2], -1);
    calc->Release();
}

TEST(ComliteEvents, SinksGetEventsUntilTheyUnadvise)
{
    Calc* calc = MakeCalc();
    IConnectionPointContainer* container = nullptr;
    // The cast only works because the pointer's type is the interface asked for; QueryInterface
    // stores the address of that very base.
    ASSERT_EQ(calc->QueryInterface(kIidConnectionPointContainer, reinterpret_cast<void**>(&container)), kSOk);
    IConnectionPoint* point = nullptr;
    EXPECT_EQ(container->FindConnectionPoint(kIidDispatch, &point), kENoInterface);
    ASSERT_EQ(container->FindConnectionPoint(Calc::kEvents, &point), kSOk);

    Sink a, b;
    uint32_t ca = 0, cb = 0;
    ASSERT_EQ(point->Advise(&a, &ca), kSOk);
    ASSERT_EQ(point->Advise(&b, &cb), kSOk);
    // The cookies are what Unadvise goes by, so two sinks must never share one.
    EXPECT_NE(ca, cb);
    EXPECT_EQ(a.refs, 2u) << "an advised sink is held";
    // b lets go of itself while the first event is fired: it still gets
    // that one, not the next.
    b.onEvent = [&] { point->Unadvise(cb); };
    Variant arg = Variant::String("x");
    // Event 1 goes to both sinks and event 2 to a alone. Fire therefore has to cope with its list
    // of sinks changing while it is going through it.
    calc->point.Fire(1, &arg, 1);
    calc->point.Fire(2, &arg, 1);
    EXPECT_EQ(a.seen, (std::vector<std::string>{"1:x", "2:x"}));
    EXPECT_EQ(b.seen, (std::vector<std::string>{"1:x"}));
    // Back to the test's own reference, so neither the connection nor the firing kept one.
    EXPECT_EQ(b.refs, 1u);
    // A cookie is spent after its first use, and one that was never given out gets the same
    // answer.
    EXPECT_EQ(point->Unadvise(cb), kConnectNoConnection);
    EXPECT_EQ(point->Unadvise(12345), kConnectNoConnection);

    // The references from the two lookups go first, so that the release of calc below is the one
    // that ends the object.
    point->Release();
    container->Release();
    calc->Release(); // the last reference: the object lets go of a
    EXPECT_EQ(a.refs, 1u);
}

TEST(ComliteObjects, TheModuleIsInUseWhileAnObjectLives)
{
    // The count covers the whole test program, so an object left over from an earlier test would
    // already fail here.
    ASSERT_FALSE(ModuleInUse());
    Calc* calc = MakeCalc();
    EXPECT_TRUE(ModuleInUse());
    IDispatch* again = nullptr;
    ASSERT_EQ(calc->QueryInterface(kIidDispatch, reinterpret_cast<void**>(&again)), kSOk);
    // One from MakeCalc, one from QueryInterface and one from this call make 3.
    EXPECT_EQ(calc->AddRef(), 3u);
    EXPECT_EQ(calc->Release(), 2u);
    EXPECT_EQ(again->Release(), 1u);
    // Starts as something other than null, so the check below proves that the refusal cleared it.
    void* none = &calc;
    EXPECT_EQ(calc->QueryInterface(kIidClassFactory, &none), kENoInterface);
    EXPECT_EQ(none, nullptr);
    calc->Release();
    EXPECT_FALSE(ModuleInUse());

    // Calc has two interface bases, so the cast names the one through which the IUnknown is handed
    // out.
    ClassFactory* factory =
        new ClassFactory([](const void*) -> IUnknown* { return static_cast<IDispatch*>(MakeCalc()); });
    ASSERT_EQ(factory->LockServer(true), kSOk);
    factory->Release();
    EXPECT_TRUE(ModuleInUse()) << "a locked server stays";
    // LockServer counts the module, not the factory.
    ModuleRelease();
    EXPECT_FALSE(ModuleInUse());
}

TEST(ComliteObjects, IdsCompareWithoutCaseOrBraces)
{
    EXPECT_TRUE(SameId("{c774dd54-64bd-474e-a29f-d223f26d9c9b}", kIidWindowPump));
    EXPECT_TRUE(SameId("C774DD54-64BD-474E-A29F-D223F26D9C9B", kIidWindowPump));
    // One digit short at the end: a common beginning is not enough.
    EXPECT_FALSE(SameId("C774DD54-64BD-474E-A29F-D223F26D9C9", kIidWindowPump));
    // A null id is just no match, so callers may pass on what they were given.
    EXPECT_FALSE(SameId(nullptr, kIidWindowPump));
}

TEST(ComliteRegistry, KeepsThreadingModelAndMiscStatus)
{
    TScopedRegistry registry;
    // The last two fields are the threading model and the misc status; the number must come back
    // unchanged. The second class leaves them empty and 0, and they must read back that way too.
    ASSERT_EQ(RegisterClass({"A8575025-D797-456A-AE8D-19C758834376", "X.Ctrl.1", "X Control", "", "/opt/x.ocx", "",
                             "Apartment", 131217}),
              kOk);
    ASSERT_EQ(
        RegisterClass({"9258A6EE-BAE3-4FA9-842D-67AD36D0DC10", "X.Page.1", "X Page", "", "/opt/x.ocx", "", "", 0}),
        kOk);
    ClassEntry ctrl, page;
    ASSERT_TRUE(FindClass("X.Ctrl.1", ctrl));
    ASSERT_TRUE(FindClass("X.Page.1", page));
    EXPECT_EQ(ctrl.ThreadingModel, "Apartment");
    EXPECT_EQ(ctrl.MiscStatus, 131217);
    EXPECT_EQ(page.ThreadingModel, "");
    EXPECT_EQ(page.MiscStatus, 0);
    // The threading model is held to the same rule as the other texts: a line break would break
    // the file.
    EXPECT_EQ(RegisterClass(
                  {"A8575025-D797-456A-AE8D-19C758834376", "X.Ctrl.1", "X", "", "/opt/x.ocx", "", "Apart\nment", 0}),
              kErrArgument);
}

TEST(ComliteCreate, MakesARegisteredClassByProgIdAndSaysWhyNot)
{
    TScopedRegistry registry;
    void* object = nullptr;
    std::string why;
    // Besides the code, a failure explains itself in why, naming the ProgID here and the library's
    // path further down.
    EXPECT_EQ(CreateObject("PLAVBK.PlavBKCtrl.1", kIidDispatch, &object, &why), kClassNotRegistered);
    EXPECT_EQ(object, nullptr);
    EXPECT_NE(why.find("PLAVBK.PlavBKCtrl.1"), std::string::npos) << why;

    // Registering does not ask whether the library exists; only CreateObject finds out, when it
    // tries to load it.
    ASSERT_EQ(RegisterClass({"11111111-2222-3333-4444-555555555555", "Gone.Ctrl.1", "Gone", "", "/nonexistent/gone.ocx",
                             "", "", 0}),
              kOk);
    EXPECT_EQ(CreateObject("Gone.Ctrl.1", kIidDispatch, &object, &why), kLibraryNotLoaded);
    EXPECT_NE(why.find("/nonexistent/gone.ocx"), std::string::npos) << why;

    // The stand-in control registers itself and makes its small object.
    void* lib = dlopen(QEL_TESTCTL_PLAVBK, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto reg = reinterpret_cast<int32_t (*)()>(dlsym(lib, "DllRegisterServer"));
    auto canUnload = reinterpret_cast<DllCanUnloadNowFn>(dlsym(lib, "DllCanUnloadNow"));
    ASSERT_TRUE(reg && canUnload);
    ASSERT_EQ(reg(), kSelfRegOk);
    ClassEntry cls;
    ASSERT_TRUE(FindClass("PLAVBK.PlavBKCtrl.1", cls));
    EXPECT_EQ(cls.ThreadingModel, "Apartment");
    EXPECT_EQ(cls.MiscStatus, 131217);

    // Registering leaves no object behind, so the library is free to go.
    EXPECT_EQ(canUnload(), kSOk);
    IDispatch* disp = nullptr;
    ASSERT_EQ(CreateObject("PLAVBK.PlavBKCtrl.1", kIidDispatch, reinterpret_cast<void**>(&disp), &why), kSOk) << why;
    EXPECT_EQ(canUnload(), kSFalse) << "an object lives";
    Variant version;
    // Member 1 of this control takes no arguments and returns its version as text.
    ASSERT_EQ(disp->Invoke(1, nullptr, 0, &version), kSOk);
    EXPECT_EQ(version.text, "1,3,3,23");
    void* pump = nullptr;
    EXPECT_EQ(disp->QueryInterface(kIidWindowPump, &pump), kENoInterface);
    disp->Release();
    EXPECT_EQ(canUnload(), kSOk);
    // The class is found and loads, so this failure comes from the object lacking the interface.
    // It has its own code, apart from the two failures above.
    EXPECT_EQ(CreateObject("PLAVBK.PlavBKCtrl.1", kIidWindowPump, &object, &why), kENoInterface);
    dlclose(lib);
}

TEST(ComliteText, ConvertsThroughCodePage950)
{
    struct Case {
        std::string utf8;
        std::string ansi;
    };
    // ASCII stays one byte and each Chinese character becomes two. A second byte can have an ASCII
    // value, as 0x40 in the last row, so such text cannot be searched byte by byte for single
    // characters.
    const Case cases[] = {
        {"2330", "2330"},
        {"台積電", "\xA5\x78\xBF\x6E\xB9\x71"},
        {"一般", "\xA4\x40\xAF\xEB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToAnsi(c.utf8), c.ansi) << c.utf8;
        EXPECT_EQ(FromAnsi(c.ansi), c.utf8) << c.utf8;
    }
    // The literal is split because a hex escape would take the following b as one more digit. The
    // four UTF-8 bytes of the character become one question mark.
    EXPECT_EQ(ToAnsi("a\xF0\x9F\x98\x80"
                     "b"),
              "a?b")
        << "a character Big5 lacks";
}
