#include "sound_libraries/sndfile_library.h"

#include <dlfcn.h>

#include <mutex>

namespace {

// The soname of the ABI both deliverables were built against.
constexpr char kSndfileLibrary[] = "libsndfile.so.1";

template <typename Function>
bool Bind(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

bool Load(SndfileLibrary& sndfile) {
    void* library = dlopen(kSndfileLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return false;
    return Bind(library, "sf_open", sndfile.open) && Bind(library, "sf_close", sndfile.close) &&
           Bind(library, "sf_readf_short", sndfile.readf_short) &&
           Bind(library, "sf_writef_short", sndfile.writef_short) &&
           Bind(library, "sf_seek", sndfile.seek) && Bind(library, "sf_strerror", sndfile.strerror);
}

}  // namespace

const SndfileLibrary* OpenSndfileLibrary() {
    static SndfileLibrary sndfile{};
    static bool loaded = false;
    static std::once_flag once;
    std::call_once(once, [] { loaded = Load(sndfile); });
    return loaded ? &sndfile : nullptr;
}
