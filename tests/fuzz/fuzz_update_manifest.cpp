// The update server's manifest from bytes: whatever it holds, reading stays
// within its bounds and every entry read is a plain name, a version and a
// whole SHA-256.
#include "tests/fuzz/FuzzWorld.h"
#include "shell/startup/UpdateManifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    TUpdateManifest manifest;
    QString why;
    const bool ok = manifest.Parse(text, &why);
    fuzz::Check(ok || !why.isEmpty(), "a refusal says why");
    fuzz::Check(manifest.Entries().size() <= TUpdateManifest::kMaxEntries, "the entries are bounded");
    fuzz::Check(text.size() <= TUpdateManifest::kMaxBytes || !ok, "a text beyond the bound is refused");
    for (const TManifestEntry& e : manifest.Entries()) {
        fuzz::Check(e.Sha256.size() == 32, "a whole SHA-256");
        fuzz::Check(!e.Name.isEmpty() && !e.Name.contains(u'/') && e.Name != u".." && e.Name != u".", "a plain name");
        fuzz::Check(manifest.Find(e.Name) == &e, "each name once");
        fuzz::Touch(e.Version);
    }
    return 0;
}
