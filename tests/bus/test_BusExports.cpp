// Both bus libraries load side by side and show nothing of their insides.
#include <algorithm>
#include <array>
#include <cstdio>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct SymbolTable {
    std::vector<std::string> defined;
    size_t imported = 0;
};

// The dynamic symbols of a library as nm lists them: "address type name"
// for what it defines, "type name" for what it takes from others.
SymbolTable DynamicSymbols(const char* library)
{
    SymbolTable table;
    std::string cmd = std::string("nm -D '") + library + "' 2>/dev/null";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        std::array<char, 4096> buf;
        size_t n;
        while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
            out.append(buf.data(), n);
        pclose(p);
    }
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        if (w.size() == 3)
            table.defined.push_back(w[2]);
        else if (w.size() == 2)
            ++table.imported;
    }
    return table;
}

} // namespace

TEST(BusExports, InsidesStayHidden)
{
    const char* internals[] = {"Des3Cipher", "SMsgIO", "STcpClient", "VYNDebug", "BusKey",
                               "IsValidSubject", "PutStr", "BusClock", "ProxyHandshake",
                               "SVYNClientEx", "STransportAdapter", "PacketPool", "PacketSplitter",
                               "vynobj", "SVYNObjState", "DoDisconnect", "vynLogin"};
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
                             "_ZN10SVYNObjAPI10vyn_recvExEP12CHANNEL_TYPEPtPcS3_Phi",
                             "_ZN10SVYNObjAPIaSERKS_"})
        EXPECT_NE(std::find(symbols.defined.begin(), symbols.defined.end(), name), symbols.defined.end())
            << name;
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
