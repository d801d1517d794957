#include "http/curl_library.h"

#include <dlfcn.h>

#include <mutex>

namespace {

// The soname of the ABI the program was built against.
constexpr char kCurlLibrary[] = "libcurl.so.4";

template <typename Function>
bool Bind(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

bool Load(spCurlLibrary& curl) {
    void* library = dlopen(kCurlLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return false;
    decltype(&::curl_global_init) global_init = nullptr;
    const bool bound = Bind(library, "curl_global_init", global_init) &&
                       Bind(library, "curl_easy_init", curl.easy_init) &&
                       Bind(library, "curl_easy_setopt", curl.easy_setopt) &&
                       Bind(library, "curl_easy_getinfo", curl.easy_getinfo) &&
                       Bind(library, "curl_easy_cleanup", curl.easy_cleanup) &&
                       Bind(library, "curl_slist_append", curl.slist_append) &&
                       Bind(library, "curl_slist_free_all", curl.slist_free_all) &&
                       Bind(library, "curl_multi_init", curl.multi_init) &&
                       Bind(library, "curl_multi_add_handle", curl.multi_add_handle) &&
                       Bind(library, "curl_multi_remove_handle", curl.multi_remove_handle) &&
                       Bind(library, "curl_multi_perform", curl.multi_perform) &&
                       Bind(library, "curl_multi_poll", curl.multi_poll) &&
                       Bind(library, "curl_multi_info_read", curl.multi_info_read) &&
                       Bind(library, "curl_multi_wakeup", curl.multi_wakeup) &&
                       Bind(library, "curl_multi_cleanup", curl.multi_cleanup);
    return bound && global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}

}  // namespace

const spCurlLibrary* OpenCurlLibrary() {
    static spCurlLibrary curl{};
    static bool loaded = false;
    static std::once_flag once;
    std::call_once(once, [] { loaded = Load(curl); });
    return loaded ? &curl : nullptr;
}
