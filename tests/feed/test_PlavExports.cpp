// What the two feed libraries show: the feed object's members under each
// class name, PLAVAPI's plain and handle functions, nothing of the core.
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// Closes the library when the object leaves scope. RTLD_NOW makes an unresolved symbol fail at
// load, where the ASSERT on the handle reports it, and RTLD_LOCAL keeps each library's names out
// of the global scope.
struct Library {
    explicit Library(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
    ~Library()
    {
        if (handle) dlclose(handle);
    }
    // A handle that failed to open answers false for every name, so the caller asserts on the
    // handle first.
    bool Has(const char* name) const { return handle && dlsym(handle, name) != nullptr; }
    void* handle;
};

} // namespace

TEST(PlavExports, OnlyTheInterface)
{
    Library api(QEL_PLAVAPI_PATH), sol(QEL_PLAVAPISOL_PATH);
    ASSERT_NE(api.handle, nullptr) << dlerror();
    ASSERT_NE(sol.handle, nullptr) << dlerror();
    struct Case {
        const char* symbol;
        bool inApi, inSol;
    };
    // Member names are in the Itanium C++ mangling: the first row is
    // PLAVOBJ::plav_initialize(int), C1 marks a constructor and aS operator=. The last two rows
    // belong to neither library.
    const Case cases[] = {
        {"_ZN7PLAVOBJ15plav_initializeEi", true, false},
        {"_ZN7PLAVOBJ11ProcessDataEPhi", true, false},
        {"_ZN7PLAVOBJ14UnCompressDataEPhii", true, false},
        {"_ZN7PLAVOBJ10ParseBlockEPhii", true, false},
        {"_ZN7PLAVOBJ19VYNMsgEventCallbackEiPv", true, false},
        {"_ZN7PLAVOBJ14RecvThreadProcEv", true, false},
        {"_ZN7PLAVOBJC1ERKS_", true, false},
        {"_ZN7PLAVOBJaSERKS_", true, false},
        {"_ZN11PLAVOBJ_Sol15plav_initializeEi", false, true},
        {"_ZN11PLAVOBJ_Sol17plav_GetAPIStatusEPlS0_S0_S0_S0_S0_S0_S0_S0_S0_S0_S0_", false, true},
        {"plav_initialize", true, false},
        {"plav_GetAPIStatus", true, false},
        {"plav_SetMsgEventCallBack", true, false},
        {"plavobj_CreateClass", true, false},
        {"plavobj_DisposeClass", true, false},
        {"plavobj_getVynFullCnt", true, false},
        {"_ZN12CPlavDecoder11ProcessDataEPKhi", false, false},
        {"_ZN10CRecvQueue7PutDataEPKvi", false, false},
    };
    // Each name is looked up in both libraries, so a row also tests absence.
    for (const Case& c : cases) {
        EXPECT_EQ(api.Has(c.symbol), c.inApi) << c.symbol;
        EXPECT_EQ(sol.Has(c.symbol), c.inSol) << c.symbol;
    }
}
