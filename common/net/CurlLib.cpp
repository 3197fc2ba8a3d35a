/*
 * Binds the libcurl calls the program uses from the shared library, once per process. Open does
 * the work and CurlLib keeps its result, so a failed first try is final and later calls return
 * nullptr at once.
 */
#include "common/net/CurlLib.h"

#include "common/LateLib.h"

namespace {

const TCurlLib* Open()
{
    static TLateLib lib({"libcurl.so.4", "libcurl.so"});
    static TCurlLib api;
    const bool ok = lib.Bind("curl_global_init", api.global_init) && lib.Bind("curl_easy_init", api.easy_init)
                    && lib.Bind("curl_easy_cleanup", api.easy_cleanup) && lib.Bind("curl_easy_reset", api.easy_reset)
                    && lib.Bind("curl_easy_setopt", api.easy_setopt) && lib.Bind("curl_easy_perform", api.easy_perform)
                    && lib.Bind("curl_easy_strerror", api.easy_strerror)
                    && lib.Bind("curl_slist_append", api.slist_append)
                    && lib.Bind("curl_slist_free_all", api.slist_free_all) && lib.Bind("curl_getdate", api.getdate);
    if (!ok) return nullptr;
    // libcurl wants this before its other calls; the static in CurlLib makes other threads wait
    // until it is done.
    api.global_init(CURL_GLOBAL_DEFAULT);
    return &api;
}

} // namespace

const TCurlLib* CurlLib()
{
    static const TCurlLib* const api = Open();
    return api;
}
