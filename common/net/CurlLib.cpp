#include "common/net/CurlLib.h"

#include <dlfcn.h>
#include <QString>
#include "common/Sinks.h"

namespace {

constexpr const char* kSoName = "libcurl.so.4";

template <class F>
bool Bind(void* lib, const char* name, F& f)
{
    f = reinterpret_cast<F>(dlsym(lib, name));
    return f != nullptr;
}

const TCurlLib* Open()
{
    void* lib = dlopen(kSoName, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        QelLog(QStringLiteral("%1 cannot be opened: %2").arg(QLatin1String(kSoName), QString::fromLocal8Bit(dlerror())));
        return nullptr;
    }
    static TCurlLib api;
    const bool ok = Bind(lib, "curl_global_init", api.global_init) && Bind(lib, "curl_easy_init", api.easy_init)
                    && Bind(lib, "curl_easy_cleanup", api.easy_cleanup) && Bind(lib, "curl_easy_reset", api.easy_reset)
                    && Bind(lib, "curl_easy_setopt", api.easy_setopt) && Bind(lib, "curl_easy_perform", api.easy_perform)
                    && Bind(lib, "curl_easy_strerror", api.easy_strerror)
                    && Bind(lib, "curl_slist_append", api.slist_append)
                    && Bind(lib, "curl_slist_free_all", api.slist_free_all) && Bind(lib, "curl_getdate", api.getdate);
    if (!ok) {
        QelLog(QStringLiteral("%1 lacks a call we use: %2").arg(QLatin1String(kSoName), QString::fromLocal8Bit(dlerror())));
        return nullptr; // left open: unloading what may have run is not worth the risk
    }
    api.global_init(CURL_GLOBAL_DEFAULT);
    return &api;
}

} // namespace

const TCurlLib* CurlLib()
{
    static const TCurlLib* const api = Open();
    return api;
}
