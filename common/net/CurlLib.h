#pragma once
// libcurl, opened on first use. The library and what it pulls in (TLS,
// LDAP, SSH, HTTP/2, Kerberos) are a good part of a start that usually
// makes no request, so nothing links it: the few calls we make go through
// this table.
#include <curl/curl.h>

struct TCurlLib {
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_reset) easy_reset;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_perform) easy_perform;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
    decltype(&::curl_getdate) getdate;
};

// The library, opened and initialised by the first call (any thread);
// nullptr when it cannot be opened, which the program log tells once.
const TCurlLib* CurlLib();
