/*
 * Installs do-nothing handlers for ALSA errors and for JACK error and info output, once per
 * process through a once_flag.
 */
#include "sound_libraries/quiet_sound_libraries.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <mutex>

namespace {

void SilentAlsa(const char*, int, const char*, int, const char*, ...) {}

void SilentJack(const char*) {}

}  // namespace

void QuietSoundLibraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        snd_lib_error_set_handler(&SilentAlsa);
        jack_set_error_function(&SilentJack);
        jack_set_info_function(&SilentJack);
    });
}
