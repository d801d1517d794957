/*
 * Initialises PortAudio once per process and hands out the playback or record device lists. Both
 * lists are empty whenever initialisation failed.
 */
#include "sound/port_audio.h"

#include <mutex>

#include "sound_libraries/quiet_sound_libraries.h"

bool EnsurePortAudio() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] {
        QuietSoundLibraries();
        // A failed Pa_Initialize is never retried: the once-flag has fired, so every later call
        // returns false.
        ready = Pa_Initialize() == paNoError;
    });
    return ready;
}

std::vector<PaDeviceIndex> PortAudioPlaybackDevices() {
    return EnsurePortAudio() ? PortAudioDevices(false) : std::vector<PaDeviceIndex>();
}
std::vector<PaDeviceIndex> PortAudioRecordDevices() {
    return EnsurePortAudio() ? PortAudioDevices(true) : std::vector<PaDeviceIndex>();
}
