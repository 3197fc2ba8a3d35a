#pragma once
// The per-user control registry: which library serves a class (by class id
// or ProgID), where a type library lives, and the file version the library
// carried when it was registered. It is one ini file in the user's
// configuration folder ($XDG_CONFIG_HOME, else ~/.config, then
// "QEL/comlite.ini"). Every change rewrites the whole file under a lock and
// replaces it by a rename, so two registrations at once never leave half a
// file. Nothing here throws; results are the codes below.
#include <cstddef>
#include <cstdint>
#include <string>

namespace comlite {

enum : int {
    kOk = 0,
    kErrNoRegistry = -1, // no user folder to keep the registry in
    kErrRead = -2,       // the registry exists but cannot be read
    kErrWrite = -3,      // the registry cannot be written
    kErrArgument = -4,   // an id, name, version or path that cannot be stored
};

// What the registration entry points of a control library return.
constexpr int32_t kSelfRegOk = 0;
constexpr int32_t kSelfRegErrTypeLib = int32_t(0x80040200u);
constexpr int32_t kSelfRegErrClass = int32_t(0x80040201u);

// Ids are GUID texts, with or without braces, any letter case; the registry
// keeps them upper-case in braces.
struct TypeLibEntry {
    std::string LibId;
    std::string Version;     // "1.0"
    std::string Path;        // absolute path of the library
    std::string FileVersion; // its version stamp, may be empty
};

struct ClassEntry {
    std::string ClsId;
    std::string ProgId;
    std::string TypeName;
    std::string LibId;
    std::string Path;
    std::string FileVersion;
    std::string ThreadingModel; // "Apartment", or empty
    int32_t MiscStatus = 0;     // the control's miscellaneous status bits, 0 for none
};

// The registry file; empty when there is no user folder.
std::string RegistryFile();

int RegisterTypeLib(const TypeLibEntry& lib);
// Removing what is not there succeeds.
int UnregisterTypeLib(const std::string& libId, const std::string& version);
// Also maps the ProgID to the class.
int RegisterClass(const ClassEntry& cls);
// Also drops the ProgID that maps to it.
int UnregisterClass(const std::string& clsId);

// The library path of a registered type library; empty when it is not
// registered or the registry cannot be read.
std::string TypeLibPath(const std::string& libId, const std::string& version);
// A registered type library; false when it is not registered or the
// registry cannot be read.
bool FindTypeLib(const std::string& libId, const std::string& version, TypeLibEntry& out);
// A registered class by class id or ProgID; false when there is none.
bool FindClass(const std::string& clsIdOrProgId, ClassEntry& out);

// ---- What a control library's registration entry points do ----------------

struct ServerClass {
    const char* ClsId;
    const char* ProgId;
    const char* TypeName;
    const char* ThreadingModel = "";
    int32_t MiscStatus = 0;
};

struct Server {
    const char* LibId;
    const char* LibVersion;
    const ServerClass* Classes;
    std::size_t ClassCount;
};

// The type library, then every class, under the path of the library that
// holds `addressInLibrary` and with that library's version stamp.
// kSelfRegOk, kSelfRegErrTypeLib or kSelfRegErrClass.
int32_t RegisterServer(const Server& server, const void* addressInLibrary);
int32_t UnregisterServer(const Server& server);

// The file of the loaded library (or program) that holds the address; empty
// when none does.
std::string ModulePath(const void* addressInModule);

} // namespace comlite
