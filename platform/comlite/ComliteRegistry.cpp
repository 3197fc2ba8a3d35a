/*
 * Keeps a registry of type libraries and control classes in a text file of named sections with
 * key=value lines, under the user's configuration folder. A change checks its arguments, then runs
 * through Modify, which loads the sections, alters them in memory and replaces the file whole.
 * Lookups load the file afresh. A class takes two sections, one for its ProgID that leads to one
 * for its class id with the details, so both must be kept in step. RegisterServer and
 * UnregisterServer apply this to one library and its classes.
 */
#include "platform/comlite/ComliteRegistry.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

#include "platform/comlite/VersionStamp.h"

namespace comlite {

namespace {

// A registry bigger than this is not ours; it is refused, not read.
constexpr long kMaxRegistryBytes = 4L << 20;

struct Section {
    std::string Name;
    std::vector<std::pair<std::string, std::string>> Entries;

    const std::string* Get(const std::string& key) const
    {
        for (const auto& e : Entries)
            if (e.first == key) return &e.second;
        return nullptr;
    }
    void Set(const std::string& key, const std::string& value)
    {
        for (auto& e : Entries)
            if (e.first == key) {
                e.second = value;
                return;
            }
        Entries.emplace_back(key, value);
    }
};

using Sections = std::vector<Section>;

Section* Find(Sections& all, const std::string& name)
{
    for (Section& s : all)
        if (s.Name == name) return &s;
    return nullptr;
}

// Drops every section of that name. The remaining ones may move, so pointers from Find or Get must
// not be used afterwards.
void Remove(Sections& all, const std::string& name)
{
    std::erase_if(all, [&](const Section& s) { return s.Name == name; });
}

// ---- Checks: nothing reaches the file that could break its lines ----------

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" upper-case; empty when not a GUID.
std::string NormalGuid(const std::string& text)
{
    std::string s = text;
    // A GUID comes with both braces (38 characters) or with none (36); one brace alone gives 37
    // and is refused below.
    if (s.size() == 38 && s.front() == '{' && s.back() == '}') s = s.substr(1, 36);
    if (s.size() != 36) return {};
    for (std::size_t i = 0; i < s.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-' : !IsHex(s[i])) return {};
        // One spelling for each id lets section names be compared byte by byte.
        if (s[i] >= 'a' && s[i] <= 'f') s[i] = char(s[i] - 'a' + 'A');
    }
    return '{' + s + '}';
}

// Digits and dots only, as the version becomes part of a section name: "1.0" passes, "1.0a" does
// not.
bool ValidLibVersion(const std::string& v)
{
    if (v.empty() || v.size() > 15) return false;
    for (char c : v)
        if (!(c >= '0' && c <= '9') && c != '.') return false;
    return true;
}

bool ValidProgId(const std::string& p)
{
    if (p.empty() || p.size() > 39) return false;
    for (char c : p)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '_'
              || c == '-'))
            return false;
    return true;
}

// Printable one-line text (UTF-8 bytes allowed).
bool ValidText(const std::string& t, std::size_t maxLen)
{
    if (t.size() > maxLen) return false;
    // Read as unsigned so that UTF-8 bytes from 0x80 up pass, while line breaks and other control
    // characters are refused.
    for (unsigned char c : t)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

bool ValidPath(const std::string& p) { return !p.empty() && p.front() == '/' && ValidText(p, 4096); }

// No version at all is allowed; a given one must be a text that VersionStampBytes can turn into
// bytes.
bool ValidFileVersion(const std::string& v) { return v.empty() || !VersionStampBytes(v).empty(); }

std::string TypeLibSection(const std::string& guid, const std::string& version)
{
    return "TypeLib\\" + guid + "\\" + version;
}
std::string ClassSection(const std::string& guid) { return "CLSID\\" + guid; }
std::string ProgIdSection(const std::string& progId) { return "ProgID\\" + progId; }

// ---- The file -------------------------------------------------------------

std::string ConfigHome()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return xdg; // a relative one does not count
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.config";
    return {};
}

bool MakeFolders(const std::string& path)
{
    // Starts at 1 to step over the leading slash: "/a/b" makes "/a", then "/a/b". A folder that
    // already exists is no error.
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

std::string Folder(const std::string& file) { return file.substr(0, file.rfind('/')); }

// Lines before the first section, lines without "=" and lines with an empty key are dropped, so
// the next Store writes the file without them.
void Parse(const std::string& text, Sections& out)
{
    Section* current = nullptr;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            out.push_back({line.substr(1, line.size() - 2), {}});
            // Points into out, which may move its elements when it grows; it is set anew after
            // each push_back and so stays valid.
            current = &out.back();
            continue;
        }
        // The first "=" ends the key, so a value may hold more of them: "Path=/a=b" gives "Path"
        // and "/a=b".
        const std::size_t eq = line.find('=');
        if (!current || eq == std::string::npos || eq == 0) continue;
        current->Entries.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
}

std::string Render(const Sections& all)
{
    std::string text;
    for (const Section& s : all) {
        text += '[' + s.Name + "]\n";
        for (const auto& [k, v] : s.Entries) text += k + '=' + v + '\n';
    }
    return text;
}

// Holds the registry's lock file locked for the life of the object.
class Lock {
public:
    Lock(const std::string& file, int how)
    {
        // The lock sits on a file of its own because Store replaces the registry file by renaming;
        // a lock on the registry itself would stay with the replaced file and not stop the next
        // writer.
        fd_ = open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0 && flock(fd_, how) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~Lock()
    {
        if (fd_ >= 0) close(fd_); // closing drops the lock
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

int Load(const std::string& file, Sections& out)
{
    FILE* f = std::fopen(file.c_str(), "rb");
    // A registry that does not exist yet counts as an empty one, which lets the first registration
    // create it.
    if (!f) return errno == ENOENT ? kOk : kErrRead;
    std::string text;
    char buf[8192];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        text.append(buf, n);
        if (long(text.size()) > kMaxRegistryBytes) {
            std::fclose(f);
            return kErrRead;
        }
    }
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return kErrRead;
    Parse(text, out);
    return kOk;
}

int Store(const std::string& file, const Sections& all)
{
    // The temporary file lies in the registry's own folder, since rename cannot replace a file
    // across file systems.
    std::string tmp = file + ".XXXXXX";
    const int fd = mkstemp(tmp.data());
    if (fd < 0) return kErrWrite;
    const std::string text = Render(all);
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t w = write(fd, text.data() + done, text.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        // A write may take only part of the text; the loop continues behind what was taken.
        done += std::size_t(w);
    }
    // The data is flushed to disk before the rename gives it the registry's name. On any failure
    // the temporary file is removed and the old registry stays as it was.
    const bool ok = done == text.size() && fsync(fd) == 0;
    close(fd);
    if (!ok || rename(tmp.c_str(), file.c_str()) != 0) {
        unlink(tmp.c_str());
        return kErrWrite;
    }
    return kOk;
}

// Read, change and write back under the exclusive lock.
int Modify(const std::function<void(Sections&)>& change)
{
    const std::string file = RegistryFile();
    if (file.empty()) return kErrNoRegistry;
    // The folders come first, as the lock file is created inside them.
    if (!MakeFolders(Folder(file))) return kErrWrite;
    Lock lock(file, LOCK_EX);
    if (!lock.Held()) return kErrWrite;
    Sections all;
    // Loading happens under the lock, so a change made by another process just before is kept. If
    // the load fails, nothing is stored and an unreadable registry is not overwritten.
    if (const int rc = Load(file, all); rc != kOk) return rc;
    change(all);
    return Store(file, all);
}

// True with no sections when the file does not exist; false when there is no place for a registry
// or the file cannot be read or is too big.
bool Read(Sections& all)
{
    const std::string file = RegistryFile();
    // Writers replace the file whole, so a reader needs no lock.
    return !file.empty() && Load(file, all) == kOk;
}

} // namespace

std::string RegistryFile()
{
    const std::string home = ConfigHome();
    return home.empty() ? std::string() : home + "/QEL/comlite.ini";
}

// Replaces the entry of the same id and version; other versions of the library stay registered
// beside it.
int RegisterTypeLib(const TypeLibEntry& lib)
{
    const std::string id = NormalGuid(lib.LibId);
    if (id.empty() || !ValidLibVersion(lib.Version) || !ValidPath(lib.Path) || !ValidFileVersion(lib.FileVersion))
        return kErrArgument;
    return Modify([&](Sections& all) {
        const std::string name = TypeLibSection(id, lib.Version);
        Remove(all, name);
        all.push_back({name, {{"win32", lib.Path}, {"FileVersion", lib.FileVersion}}});
    });
}

// Removing an entry that is not there still succeeds.
int UnregisterTypeLib(const std::string& libId, const std::string& version)
{
    const std::string id = NormalGuid(libId);
    if (id.empty() || !ValidLibVersion(version)) return kErrArgument;
    return Modify([&](Sections& all) { Remove(all, TypeLibSection(id, version)); });
}

int RegisterClass(const ClassEntry& cls)
{
    const std::string id = NormalGuid(cls.ClsId);
    const std::string lib = cls.LibId.empty() ? std::string() : NormalGuid(cls.LibId);
    // The library id may be left out, but one that is given must be a GUID.
    if (id.empty() || !ValidProgId(cls.ProgId) || !ValidText(cls.TypeName, 255) || (!cls.LibId.empty() && lib.empty())
        || !ValidPath(cls.Path) || !ValidFileVersion(cls.FileVersion) || !ValidText(cls.ThreadingModel, 32))
        return kErrArgument;
    return Modify([&](Sections& all) {
        // A ProgID names one class: an older class under the same ProgID loses it.
        if (const Section* old = Find(all, ProgIdSection(cls.ProgId)))
            if (const std::string* oldId = old->Get("CLSID"); oldId && *oldId != id) Remove(all, ClassSection(*oldId));
        // Both old sections go before the new ones are added: Find returns the first match, so a
        // leftover would hide the new entry.
        Remove(all, ClassSection(id));
        Remove(all, ProgIdSection(cls.ProgId));
        all.push_back({ClassSection(id),
                       {{"ProgID", cls.ProgId},
                        {"TypeName", cls.TypeName},
                        {"TypeLib", lib},
                        {"Path", cls.Path},
                        {"FileVersion", cls.FileVersion},
                        {"ThreadingModel", cls.ThreadingModel},
                        {"MiscStatus", cls.MiscStatus ? std::to_string(cls.MiscStatus) : std::string()}}});
        all.push_back({ProgIdSection(cls.ProgId), {{"CLSID", id}}});
    });
}

int UnregisterClass(const std::string& clsId)
{
    const std::string id = NormalGuid(clsId);
    if (id.empty()) return kErrArgument;
    return Modify([&](Sections& all) {
        if (const Section* s = Find(all, ClassSection(id)))
            if (const std::string* progId = s->Get("ProgID")) {
                const Section* p = Find(all, ProgIdSection(*progId));
                const std::string* mapped = p ? p->Get("CLSID") : nullptr;
                // The ProgID section goes only if it still leads back to this class; a name that
                // now belongs to another class is left alone.
                if (mapped && *mapped == id) Remove(all, ProgIdSection(*progId));
            }
        Remove(all, ClassSection(id));
    });
}

// An empty result does not tell an unregistered library from bad arguments or an unreadable
// registry.
std::string TypeLibPath(const std::string& libId, const std::string& version)
{
    TypeLibEntry lib;
    return FindTypeLib(libId, version, lib) ? lib.Path : std::string();
}

bool FindTypeLib(const std::string& libId, const std::string& version, TypeLibEntry& out)
{
    const std::string id = NormalGuid(libId);
    if (id.empty() || !ValidLibVersion(version)) return false;
    Sections all;
    if (!Read(all)) return false;
    const Section* s = Find(all, TypeLibSection(id, version));
    const std::string* path = s ? s->Get("win32") : nullptr;
    if (!path) return false;
    // A path was found, so s is not null here. The file version is optional and comes back empty
    // when missing.
    const std::string* fileVersion = s->Get("FileVersion");
    out = {id, version, *path, fileVersion ? *fileVersion : std::string()};
    return true;
}

bool FindClass(const std::string& clsIdOrProgId, ClassEntry& out)
{
    Sections all;
    if (!Read(all)) return false;
    // The text is tried as a GUID first, in any letter case and with or without braces; only
    // otherwise is it taken as a ProgID, which must match in letter case.
    std::string id = NormalGuid(clsIdOrProgId);
    if (id.empty()) {
        if (!ValidProgId(clsIdOrProgId)) return false;
        const Section* p = Find(all, ProgIdSection(clsIdOrProgId));
        const std::string* mapped = p ? p->Get("CLSID") : nullptr;
        if (!mapped) return false;
        id = *mapped;
    }
    const Section* s = Find(all, ClassSection(id));
    if (!s) return false;
    // A missing key reads as empty text, so a class is found even when some of its details are
    // absent.
    auto get = [s](const char* key) {
        const std::string* v = s->Get(key);
        return v ? *v : std::string();
    };
    // An empty MiscStatus becomes 0 through strtol, matching RegisterClass, which writes 0 as
    // empty text.
    out = {id,
           get("ProgID"),
           get("TypeName"),
           get("TypeLib"),
           get("Path"),
           get("FileVersion"),
           get("ThreadingModel"),
           int32_t(std::strtol(get("MiscStatus").c_str(), nullptr, 10))};
    return true;
}

// Each entry is a separate change with its own lock and file replacement. The first failure ends
// the run and leaves the entries made before it in place.
int32_t RegisterServer(const Server& server, const void* addressInLibrary)
{
    const std::string path = ModulePath(addressInLibrary);
    // The stored path must be absolute: RegisterTypeLib refuses any other, and a relative one
    // would depend on the working directory of the process that loads it.
    if (path.empty() || path.front() != '/') return kSelfRegErrTypeLib;
    const std::string fileVersion = ReadVersionStamp(path);
    if (RegisterTypeLib({server.LibId, server.LibVersion, path, fileVersion}) != kOk) return kSelfRegErrTypeLib;
    for (std::size_t i = 0; i < server.ClassCount; ++i) {
        const ServerClass& c = server.Classes[i];
        if (RegisterClass({c.ClsId, c.ProgId, c.TypeName, server.LibId, path, fileVersion,
                           c.ThreadingModel ? c.ThreadingModel : "", c.MiscStatus})
            != kOk)
            return kSelfRegErrClass;
    }
    return kSelfRegOk;
}

// Entries already gone count as removed, so a run that stopped at a failure can simply be
// repeated.
int32_t UnregisterServer(const Server& server)
{
    if (UnregisterTypeLib(server.LibId, server.LibVersion) != kOk) return kSelfRegErrTypeLib;
    for (std::size_t i = 0; i < server.ClassCount; ++i)
        if (UnregisterClass(server.Classes[i].ClsId) != kOk) return kSelfRegErrClass;
    return kSelfRegOk;
}

// Asks the dynamic loader which module holds the address. The name is given as the loader knows it
// and may be relative, which is why RegisterServer checks it.
std::string ModulePath(const void* addressInModule)
{
    Dl_info info{};
    if (!dladdr(addressInModule, &info) || !info.dli_fname) return {};
    return info.dli_fname;
}

} // namespace comlite
