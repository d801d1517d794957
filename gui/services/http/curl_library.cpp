/*
 * Opens libcurl at run time with dlopen and fills spCurlLibrary with its entry points, so the rest
 * of the HTTP code reaches libcurl only through that table. Load binds each symbol and then runs
 * the library's global initialisation. OpenCurlLibrary hands out the table through LoadOnce, with
 * Load as the step that fills it.
 */
#include "http/curl_library.h"

#include <dlfcn.h>

#include "runtime_library.h"

namespace {

// The soname of the ABI the program was built against.
constexpr char kCurlLibrary[] = "libcurl.so.4";

bool Load(spCurlLibrary& curl) {
    // RTLD_NOW resolves all symbols at once, so a broken library fails here and not at a later
    // call. RTLD_LOCAL keeps its symbols out of the way of libraries loaded later.
    void* library = dlopen(kCurlLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return false;
    // curl_global_init is called only here, so it is bound to a local instead of a table member.
    decltype(&::curl_global_init) global_init = nullptr;
    // The chain stops at the first missing symbol, and the library is then left uninitialised.
    const bool bound = BindSymbol(library, "curl_global_init", global_init) &&
                       BindSymbol(library, "curl_easy_init", curl.easy_init) &&
                       BindSymbol(library, "curl_easy_setopt", curl.easy_setopt) &&
                       BindSymbol(library, "curl_easy_getinfo", curl.easy_getinfo) &&
                       BindSymbol(library, "curl_easy_cleanup", curl.easy_cleanup) &&
                       BindSymbol(library, "curl_slist_append", curl.slist_append) &&
                       BindSymbol(library, "curl_slist_free_all", curl.slist_free_all) &&
                       BindSymbol(library, "curl_multi_init", curl.multi_init) &&
                       BindSymbol(library, "curl_multi_add_handle", curl.multi_add_handle) &&
                       BindSymbol(library, "curl_multi_remove_handle", curl.multi_remove_handle) &&
                       BindSymbol(library, "curl_multi_perform", curl.multi_perform) &&
                       BindSymbol(library, "curl_multi_poll", curl.multi_poll) &&
                       BindSymbol(library, "curl_multi_info_read", curl.multi_info_read) &&
                       BindSymbol(library, "curl_multi_wakeup", curl.multi_wakeup) &&
                       BindSymbol(library, "curl_multi_cleanup", curl.multi_cleanup) &&
                       BindSymbol(library, "curl_url", curl.url) &&
                       BindSymbol(library, "curl_url_set", curl.url_set) &&
                       BindSymbol(library, "curl_url_get", curl.url_get) &&
                       BindSymbol(library, "curl_url_cleanup", curl.url_cleanup) &&
                       BindSymbol(library, "curl_free", curl.free);
    // global_init runs only when every binding succeeded; any result other than CURLE_OK counts as
    // a failed load.
    return bound && global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}

}  // namespace

const spCurlLibrary* OpenCurlLibrary() {
    return LoadOnce<spCurlLibrary, Load>();
}
