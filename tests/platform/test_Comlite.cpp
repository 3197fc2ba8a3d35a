// The control registry and the file-version stamps.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/comlite/ComliteRegistry.h"
#include "tests/support/ScopedRegistry.h"
#include "platform/comlite/VersionStamp.h"

namespace fs = std::filesystem;

namespace {

// Written without braces on purpose, so the tests can add them and check that both forms meet. The
// PlavBK test control registers its type library under this same id.
const std::string kLib = "26E0146D-017A-4618-9BCE-A675FED21E03";
const std::string kOtherLib = "F3AEA2FB-FB1C-4238-9F0A-4ACA580995F6";

// A file that cannot be opened reads as empty text, so comparing two results only proves something
// when the file is known to exist.
std::string Slurp(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Binary mode keeps zero bytes and line ends as given, and truncating stops the tail of a longer
// earlier file from staying behind a shorter one.
void Write(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

// A folder of its own for one test, deleted with everything in it when the object goes out of
// scope.
class TempFolder {
public:
    TempFolder()
    {
        std::string tmpl = fs::temp_directory_path().string() + "/qel-comlite-XXXXXX";
        // mkdtemp overwrites the X characters in place, so it needs the string's writable buffer,
        // and the name is kept only when the folder was made.
        if (mkdtemp(tmpl.data())) path_ = tmpl;
    }
    ~TempFolder()
    {
        // The overload with an error code does not throw on a failed removal, which matters inside
        // a destructor.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

} // namespace

// ---- Version stamps -------------------------------------------------------------

TEST(VersionStamp, FoundWhereverItLiesAndOnlyWhenItIsOneWholeStamp)
{
    const std::string stamp = comlite::VersionStampBytes("1,3,3,23");
    const std::string other = comlite::VersionStampBytes("1,3,3,22");
    ASSERT_FALSE(stamp.empty());
    // Everything but the last byte, so a reader that reaches the end of the file has seen a stamp
    // begin but not finish. Two cases below build on this prefix and add their own zero byte, so
    // that they fail for their contents and not for a missing end.
    const std::string cut = stamp.substr(0, stamp.size() - 1); // no end
    // An empty version means that no stamp may be reported. Repeated stamps are fine while they
    // agree; one that differs makes the answer empty instead of letting the first or last win. In
    // the case across two reads the stamp starts seven bytes before offset 65536, so its first
    // seven bytes come with one read and the rest with the next.
    struct Case {
        const char* name;
        std::string bytes;
        const char* version;
    } cases[] = {
        {"alone", stamp, "1,3,3,23"},
        {"inside other bytes", std::string(1000, '\xEE') + stamp + std::string(10, '\0'), "1,3,3,23"},
        // Across the reader's 64 KiB reads.
        {"across two reads", std::string(65536 - 7, 'x') + stamp + "tail", "1,3,3,23"},
        {"at a read's end", std::string(65536 - stamp.size(), 'x') + stamp, "1,3,3,23"},
        {"twice the same", stamp + "zz" + stamp, "1,3,3,23"},
        {"two that disagree", stamp + other, ""},
        {"cut off by the end", std::string(10, 'x') + cut, ""},
        {"no stamp", "MZ just some bytes", ""},
        {"empty file", "", ""},
        {"a stray byte in it", cut.substr(0, cut.size() - 2) + "\n" + std::string(1, '\0'), ""},
        {"too long", cut.substr(0, 16) + std::string(comlite::kMaxVersionStamp + 1, '1') + std::string(1, '\0'), ""},
    };
    TempFolder dir;
    for (const Case& c : cases) {
        // One file name serves all the cases, since Write replaces the whole contents each time.
        const std::string path = dir.File("f.bin");
        Write(path, c.bytes);
        EXPECT_EQ(comlite::ReadVersionStamp(path), c.version) << c.name;
    }
    // A missing file gives the same empty text as a file without a stamp, so callers cannot tell
    // the two apart by the result.
    EXPECT_EQ(comlite::ReadVersionStamp(dir.File("missing.dll")), "");
    // An empty name leaves the folder's own path with a slash at the end.
    EXPECT_EQ(comlite::ReadVersionStamp(dir.File("")), "") << "a folder is no file";
}

TEST(VersionStamp, OnlyPlainVersionTextsMakeAStamp)
{
    EXPECT_FALSE(comlite::VersionStampBytes("1.0.0.9").empty());
    EXPECT_FALSE(comlite::VersionStampBytes("1, 3, 2, 1").empty());
    // Refusal shows as an empty result, not as an error code. Digits, dots, commas and blanks pass
    // above, while a line break, a closing bracket, an equals sign or no text at all does not.
    for (const char* bad : {"", "1\n2", "1]2", "1=2"}) EXPECT_TRUE(comlite::VersionStampBytes(bad).empty()) << bad;
    // One character over the limit is already too long.
    EXPECT_TRUE(comlite::VersionStampBytes(std::string(comlite::kMaxVersionStamp + 1, '1')).empty());
}

TEST(VersionStamp, BuiltComponentsCarryTheirVersion)
{
    // The stamps are read from the built files on disk without loading them. The expected texts
    // must change together with the versions of these components.
    EXPECT_EQ(comlite::ReadVersionStamp(QEL_VYNAPIPS_PATH), "1,3,2,1");
    EXPECT_EQ(comlite::ReadVersionStamp(QEL_TESTCTL_PLAVBK), "1,3,3,23");
    EXPECT_EQ(comlite::ReadVersionStamp(QEL_TESTCTL_DORQBK), "1.0.0.9");
}

// ---- Registry -------------------------------------------------------------------

TEST(ComliteRegistry, KeepsTypeLibrariesAndClassesInTheUserFolder)
{
    // Points the registry at a private home for the length of the test, so it has to be created
    // before the first registry call.
    TScopedRegistry registry;
    EXPECT_EQ(comlite::RegistryFile(), registry.Home() + "/QEL/comlite.ini");
    EXPECT_EQ(comlite::TypeLibPath(kLib, "1.0"), "") << "nothing registered yet";

    // Ids in any case, with or without braces, are one id.
    ASSERT_EQ(comlite::RegisterTypeLib({"{" + kLib + "}", "1.0", "/opt/qel/PlavBK.ocx", "1,3,3,23"}), comlite::kOk);
    EXPECT_EQ(comlite::TypeLibPath("26e0146d-017a-4618-9bce-a675fed21e03", "1.0"), "/opt/qel/PlavBK.ocx");
    EXPECT_EQ(comlite::TypeLibPath(kLib, "2.0"), "") << "another version is another entry";
    ASSERT_EQ(comlite::RegisterTypeLib({kLib, "1.0", "/home/u/QEL/PlavBK.ocx", ""}), comlite::kOk);
    EXPECT_EQ(comlite::TypeLibPath(kLib, "1.0"), "/home/u/QEL/PlavBK.ocx") << "registering again moves it";

    // The fields are filled by position: class id, ProgID, type name, library id, path, file
    // version, threading model and misc status. Swapping two texts here would still compile.
    ASSERT_EQ(comlite::RegisterClass({"0D6A1E44-93B7-4F2B-8E1C-5A7B9C2D3E10", "PLAVBK.PlavBKCtrl.1", "PlavBK Control",
                                      kLib, "/home/u/QEL/PlavBK.ocx", "1,3,3,23", "", 0}),
              comlite::kOk);
    comlite::ClassEntry byProgId, byClsId;
    // FindClass takes either key, a ProgID or a class id, and both must lead to the same entry.
    ASSERT_TRUE(comlite::FindClass("PLAVBK.PlavBKCtrl.1", byProgId));
    ASSERT_TRUE(comlite::FindClass("{0d6a1e44-93b7-4f2b-8e1c-5a7b9c2d3e10}", byClsId));
    // Ids come back in one form, upper case with braces, however they were written when registered
    // or looked up. The library id below gained its braces the same way.
    EXPECT_EQ(byProgId.ClsId, "{0D6A1E44-93B7-4F2B-8E1C-5A7B9C2D3E10}");
    EXPECT_EQ(byProgId.Path, "/home/u/QEL/PlavBK.ocx");
    EXPECT_EQ(byProgId.FileVersion, "1,3,3,23");
    EXPECT_EQ(byProgId.LibId, "{" + kLib + "}");
    EXPECT_EQ(byClsId.ProgId, "PLAVBK.PlavBKCtrl.1");

    // A ProgID names one class: a new class under it takes it over.
    ASSERT_EQ(comlite::RegisterClass({"11111111-2222-3333-4444-555555555555", "PLAVBK.PlavBKCtrl.1", "New", kLib,
                                      "/home/u/QEL/PlavBK.ocx", "", "", 0}),
              comlite::kOk);
    comlite::ClassEntry gone;
    // The earlier class is removed altogether, not just cut off from its ProgID, so its class id
    // finds nothing either.
    EXPECT_FALSE(comlite::FindClass("0D6A1E44-93B7-4F2B-8E1C-5A7B9C2D3E10", gone));
    ASSERT_TRUE(comlite::FindClass("PLAVBK.PlavBKCtrl.1", byProgId));
    EXPECT_EQ(byProgId.TypeName, "New");

    EXPECT_EQ(comlite::UnregisterClass("11111111-2222-3333-4444-555555555555"), comlite::kOk);
    EXPECT_FALSE(comlite::FindClass("PLAVBK.PlavBKCtrl.1", gone)) << "the ProgID went with its class";
    EXPECT_EQ(comlite::UnregisterTypeLib(kLib, "1.0"), comlite::kOk);
    EXPECT_EQ(comlite::TypeLibPath(kLib, "1.0"), "");
    EXPECT_EQ(comlite::UnregisterTypeLib(kLib, "1.0"), comlite::kOk) << "removing what is not there";
}

TEST(ComliteRegistry, RefusesWhatWouldBreakTheFileAndWritesNothing)
{
    TScopedRegistry registry;
    // One good entry first, so that the file exists and the comparison at the end is not between
    // two empty texts.
    ASSERT_EQ(comlite::RegisterTypeLib({kOtherLib, "1.0", "/opt/DORQBK.ocx", ""}), comlite::kOk);
    const std::string before = Slurp(comlite::RegistryFile());
    // Each row spoils one field and leaves the others valid, so the refusal can only come from
    // that field. The path with a line break would otherwise put a line that looks like a section
    // heading into the file.
    struct Case {
        const char* name;
        comlite::TypeLibEntry lib;
    } libs[] = {
        {"not a GUID", {"26E0146D-017A", "1.0", "/opt/a.ocx", ""}},
        {"a relative path", {kLib, "1.0", "a.ocx", ""}},
        {"a line break in the path", {kLib, "1.0", "/opt/a.ocx\n[TypeLib\\x]", ""}},
        {"a bad version", {kLib, "1.0]", "/opt/a.ocx", ""}},
        {"a bad file version", {kLib, "1.0", "/opt/a.ocx", "1\n2"}},
    };
    for (const Case& c : libs) EXPECT_EQ(comlite::RegisterTypeLib(c.lib), comlite::kErrArgument) << c.name;
    EXPECT_EQ(comlite::RegisterClass(
                  {"0D6A1E44-93B7-4F2B-8E1C-5A7B9C2D3E10", "Bad]ProgId", "", kLib, "/opt/a.ocx", "", "", 0}),
              comlite::kErrArgument);
    EXPECT_EQ(comlite::RegisterClass(
                  {"0D6A1E44-93B7-4F2B-8E1C-5A7B9C2D3E10", "A.B.1", "two\nlines", kLib, "/opt/a.ocx", "", "", 0}),
              comlite::kErrArgument);
    // Compared byte by byte: after seven refusals the earlier entry is still there and nothing was
    // added or rearranged.
    EXPECT_EQ(Slurp(comlite::RegistryFile()), before);
}

TEST(ComliteRegistry, SaysWhenItHasNoPlaceOrCannotReadItsFile)
{
    {
        TScopedRegistry registry;
        unsetenv("XDG_CONFIG_HOME");
        const char* home = std::getenv("HOME");
        // Copied before unsetenv, because the pointer from getenv need not stay valid once the
        // environment changes.
        const std::string savedHome = home ? home : "";
        unsetenv("HOME");
        // Without XDG_CONFIG_HOME and HOME there is no path to build. Registering reports this
        // with its own code, while a lookup just answers empty.
        EXPECT_EQ(comlite::RegistryFile(), "");
        EXPECT_EQ(comlite::RegisterTypeLib({kLib, "1.0", "/opt/a.ocx", ""}), comlite::kErrNoRegistry);
        EXPECT_EQ(comlite::TypeLibPath(kLib, "1.0"), "");
        // Put back by hand for the code that runs after this block in the same process.
        if (!savedHome.empty()) setenv("HOME", savedHome.c_str(), 1);
    }
    TScopedRegistry registry;
    fs::create_directories(comlite::RegistryFile()); // a folder where the file should be
    // Registering has to read the present entries first, and a folder cannot be read as a file.
    // Treating that as an empty registry would lose entries, so it is an error.
    EXPECT_EQ(comlite::RegisterTypeLib({kLib, "1.0", "/opt/a.ocx", ""}), comlite::kErrRead);
    EXPECT_EQ(comlite::TypeLibPath(kLib, "1.0"), "");
}

TEST(ComliteRegistry, RegistrationsAtOnceAllLand)
{
    TScopedRegistry registry;
    // Six threads with 15 registrations each make 90 entries, all going into the same file. If two
    // writers started from the same old contents, the later one would drop the other's entry and
    // the count would fall short.
    constexpr int kThreads = 6, kEach = 15;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i) {
                char id[40];
                // The thread number fills the first group and the loop index the last, so no two
                // ids are alike. The text is 36 characters and its end mark, which fits the 40
                // bytes.
                std::snprintf(id, sizeof id, "%08X-0000-0000-0000-%012d", t, i);
                // The number in the path is unique too, since the index stays below 100: thread 2,
                // index 7 gives /opt/lib207.
                comlite::RegisterTypeLib({id, "1.0", "/opt/lib" + std::to_string(t * 100 + i), ""});
            }
        });
    for (std::thread& th : threads) th.join();
    int found = 0;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kEach; ++i) {
            char id[40];
            std::snprintf(id, sizeof id, "%08X-0000-0000-0000-%012d", t, i);
            // Counts only entries that kept their own path, so an entry mixed up with another one
            // is missed as well.
            found += comlite::TypeLibPath(id, "1.0") == "/opt/lib" + std::to_string(t * 100 + i);
        }
    EXPECT_EQ(found, kThreads * kEach);
    // Nothing of the writes is left beside the file.
    int others = 0;
    // Only the registry file and its lock file may be in the folder once all the writers are done.
    for (const auto& e : fs::directory_iterator(fs::path(comlite::RegistryFile()).parent_path()))
        others += e.path().filename() != "comlite.ini" && e.path().filename() != "comlite.ini.lock";
    EXPECT_EQ(others, 0);
}

TEST(ComliteRegistry, AControlRegistersItselfUnderItsOwnPathAndVersion)
{
    TScopedRegistry registry;
    // RTLD_LOCAL keeps the control's exported names to itself, so the entry points must be looked
    // up through this handle.
    void* lib = dlopen(QEL_TESTCTL_PLAVBK, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    using Entry = int32_t (*)();
    auto reg = reinterpret_cast<Entry>(dlsym(lib, "DllRegisterServer"));
    auto unreg = reinterpret_cast<Entry>(dlsym(lib, "DllUnregisterServer"));
    ASSERT_TRUE(reg && unreg);

    ASSERT_EQ(reg(), comlite::kSelfRegOk);
    // The control has no argument for its path, so it must find out by itself where it was loaded
    // from.
    EXPECT_EQ(comlite::TypeLibPath(kLib, "1.0"), QEL_TESTCTL_PLAVBK);
    comlite::ClassEntry cls;
    ASSERT_TRUE(comlite::FindClass("PLAVBK.PlavBKCtrl.1", cls));
    EXPECT_EQ(cls.Path, QEL_TESTCTL_PLAVBK);
    EXPECT_EQ(cls.FileVersion, "1,3,3,23");

    // Has to come before dlclose, after which the function pointers may point at nothing.
    ASSERT_EQ(unreg(), comlite::kSelfRegOk);
    EXPECT_EQ(comlite::TypeLibPath(kLib, "1.0"), "");
    EXPECT_FALSE(comlite::FindClass("PLAVBK.PlavBKCtrl.1", cls));
    dlclose(lib);

    // A registry it cannot write fails the type library step.
    TScopedRegistry blocked;
    // With a plain file called QEL in the way, the folder that holds comlite.ini cannot be made.
    Write(blocked.Home() + "/QEL", "a file where the folder should be");
    lib = dlopen(QEL_TESTCTL_PLAVBK, RTLD_NOW | RTLD_LOCAL);
    // Looked up again, because the pointer from the first load ended with that load.
    reg = reinterpret_cast<Entry>(dlsym(lib, "DllRegisterServer"));
    EXPECT_EQ(reg(), comlite::kSelfRegErrTypeLib);
    dlclose(lib);
}
