// Both bus libraries load side by side and show nothing of their insides.
#include <algorithm>
#include <array>
#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "bus/vyntypes.h"

namespace {

struct SymbolTable {
    std::vector<std::string> defined;
    size_t imported = 0;
};

// The dynamic symbols of a library as nm lists them: "address type name"
// for what it defines, "type name" for what it takes from others.
SymbolTable DynamicSymbols(const char* library, bool demangled = false)
{
    SymbolTable table;
    std::string cmd = std::string(demangled ? "nm -DC '" : "nm -D '") + library + "' 2>/dev/null";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        std::array<char, 4096> buf;
        size_t n;
        while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
        pclose(p);
    }
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // Defined: a 16-digit address, a type letter, the name (spaces and
        // all, once demangled). Imported: blanks where the address goes.
        if (line.size() > 19 && line[0] != ' ') table.defined.push_back(line.substr(19));
        else if (line.find_first_not_of(' ') != std::string::npos) ++table.imported;
    }
    return table;
}

bool StartsWithAny(const std::string& name, std::initializer_list<const char*> prefixes)
{
    for (const char* p : prefixes)
        if (name.rfind(p, 0) == 0) return true;
    return false;
}

} // namespace

TEST(BusExports, InsidesStayHidden)
{
    const char* internals[] = {"Des3Cipher",        "SMsgIO",     "STcpClient",     "VYNDebug",       "BusKey",
                               "IsValidSubject",    "PutStr",     "BusClock",       "ProxyHandshake", "SVYNClientEx",
                               "STransportAdapter", "PacketPool", "PacketSplitter", "vynobj",         "SVYNObjState",
                               "DoDisconnect",      "vynLogin",   "SVYNObjCore",    "BusTransport",   "SolaceClient",
                               "SolaceMsgQueue",    "solClient",  "VYNObjManager",  "mosquitto"};
    for (const char* lib : {QEL_VYNAPIPS_PATH, QEL_VYNAPISOL_PATH}) {
        const SymbolTable symbols = DynamicSymbols(lib);
        ASSERT_GT(symbols.imported, 0u) << "nm could not read " << lib;
        for (const std::string& symbol : symbols.defined)
            for (const char* name : internals)
                EXPECT_EQ(symbol.find(name), std::string::npos) << lib << " exports " << symbol;
    }
}

TEST(BusExports, ClientClassIsExportedByVynapips)
{
    const SymbolTable symbols = DynamicSymbols(QEL_VYNAPIPS_PATH);
    for (const char* name : {"_ZN10SVYNObjAPI9vyn_loginEPcS0_S0_", "_ZN10SVYNObjAPIC1Ev",
                             "_ZN10SVYNObjAPI10vyn_recvExEP12CHANNEL_TYPEPtPcS3_Phi", "_ZN10SVYNObjAPIaSERKS_"})
        EXPECT_NE(std::find(symbols.defined.begin(), symbols.defined.end(), name), symbols.defined.end()) << name;
}

TEST(BusExports, BothLibrariesLoadInOneProcess)
{
    void* pips = dlopen(QEL_VYNAPIPS_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(pips, nullptr) << dlerror();
    void* sol = dlopen(QEL_VYNAPISOL_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(sol, nullptr) << dlerror();
    dlclose(sol);
    dlclose(pips);
}

// The dynamic symbol table holds the interface and nothing else: no helper
// of the standard library instantiated inside, no internal class.
TEST(BusExports, OnlyTheInterfaceIsVisible)
{
    const SymbolTable pips = DynamicSymbols(QEL_VYNAPIPS_PATH, true);
    ASSERT_GT(pips.imported, 0u);
    for (const std::string& symbol : pips.defined)
        EXPECT_TRUE(StartsWithAny(symbol, {"vyn_", "msn_", "SVYNObjAPI::", "SVYNCMDObjAPI::"}))
            << "vynapips exports " << symbol;
    const SymbolTable sol = DynamicSymbols(QEL_VYNAPISOL_PATH, true);
    ASSERT_GT(sol.imported, 0u);
    for (const std::string& symbol : sol.defined)
        EXPECT_TRUE(StartsWithAny(symbol, {"vyn_", "mc_vyn_", "msn_", "VYNSolaceApi::"}))
            << "vynapiSol exports " << symbol;
}

namespace {

// Initializes a library through its circuit layer and reports which of the
// given libraries' own objects took it.
bool Initialized(void* lib)
{
    using GetInfo = void(VYNINFO*);
    auto* info = reinterpret_cast<GetInfo*>(dlsym(lib, "vyn_getVynInfo"));
    VYNINFO out{};
    info(&out);
    return out.version[0] != 0;
}

void Deinitialize(void* lib) { reinterpret_cast<void (*)()>(dlsym(lib, "vyn_deinitialize"))(); }

} // namespace

// A library loaded after another that shows the same names still reaches
// its own functions from inside: two copies of vynapips, the first loaded
// into the global scope where its names would win.
TEST(BusExports, OwnCallsStayInsideTheLibrary)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qelbus.copy." + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path copy = dir / "libvynapips-copy.so";
    std::filesystem::copy_file(QEL_VYNAPIPS_PATH, copy, std::filesystem::copy_options::overwrite_existing);
    void* first = dlopen(QEL_VYNAPIPS_PATH, RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(first, nullptr) << dlerror();
    void* second = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(second, nullptr) << dlerror();
    using MsnInitialize = bool(int, int);
    auto* init = reinterpret_cast<MsnInitialize*>(dlsym(second, "msn_initialize"));
    ASSERT_NE(init, nullptr);
    EXPECT_TRUE(init(1 << 20, 1 << 17));
    EXPECT_TRUE(Initialized(second)) << "its own object took the call";
    EXPECT_FALSE(Initialized(first)) << "the other's stayed as it was";
    Deinitialize(second);
    dlclose(second);
    dlclose(first);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

namespace {

// The version text a library's own object shows ("" before it is initialized).
std::string Version(void* lib)
{
    using GetInfo = void(void*);
    alignas(8) char info[2048] = {};
    reinterpret_cast<GetInfo*>(dlsym(lib, "vyn_getVynInfo"))(info);
    return info;
}

} // namespace

// vynapips and vynapiSol in one process, either loaded first into the
// global scope: each library's circuit layer reaches its own object.
TEST(BusExports, EachLibrarysCircuitsReachItsOwnObject)
{
    struct Order {
        const char* first;
        const char* second;
        const char* secondVersion;
    };
    const Order orders[] = {{QEL_VYNAPIPS_PATH, QEL_VYNAPISOL_PATH, "1.0.0R04"},
                            {QEL_VYNAPISOL_PATH, QEL_VYNAPIPS_PATH, "1.3.1R03"}};
    for (const Order& o : orders) {
        SCOPED_TRACE(o.second);
        EXPECT_EXIT(
            {
                void* first = dlopen(o.first, RTLD_NOW | RTLD_GLOBAL);
                void* second = dlopen(o.second, RTLD_NOW | RTLD_LOCAL);
                if (!first || !second) _exit(2);
                using MsnInitialize = bool(int, int);
                auto* init = reinterpret_cast<MsnInitialize*>(dlsym(second, "msn_initialize"));
                if (!init(1 << 20, 1 << 17)) _exit(3);
                if (Version(second) != o.secondVersion) _exit(4);
                if (!Version(first).empty()) _exit(5);
                _exit(0);
            },
            ::testing::ExitedWithCode(0), "");
    }
}
