/*
 * Loads libsndfile at run time with dlopen and binds six entry points into a SndfileLibrary, which
 * LoadOnce builds on the first request and hands back afterwards.
 */
#include "sound_libraries/sndfile_library.h"

#include <dlfcn.h>

#include "runtime_library.h"

namespace {

// The soname of the ABI both deliverables were built against.
constexpr char kSndfileLibrary[] = "libsndfile.so.1";

bool Load(SndfileLibrary& sndfile) {
    void* library = dlopen(kSndfileLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return false;
    // Binding stops at the first missing symbol, and any miss makes the whole load count as
    // failed.
    return BindSymbol(library, "sf_open", sndfile.open) &&
           BindSymbol(library, "sf_close", sndfile.close) &&
           BindSymbol(library, "sf_readf_short", sndfile.readf_short) &&
           BindSymbol(library, "sf_writef_short", sndfile.writef_short) &&
           BindSymbol(library, "sf_seek", sndfile.seek) &&
           BindSymbol(library, "sf_strerror", sndfile.strerror);
}

}  // namespace

const SndfileLibrary* OpenSndfileLibrary() {
    return LoadOnce<SndfileLibrary, Load>();
}
