#include "sound/port_audio.h"

#include <mutex>

bool EnsurePortAudio() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = Pa_Initialize() == paNoError; });
    return ready;
}

namespace {

std::vector<PaDeviceIndex> DevicesWith(bool playback) {
    std::vector<PaDeviceIndex> devices;
    if (!EnsurePortAudio()) return devices;
    const PaDeviceIndex count = Pa_GetDeviceCount();
    for (PaDeviceIndex i = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (!info) continue;
        if ((playback ? info->maxOutputChannels : info->maxInputChannels) > 0) devices.push_back(i);
    }
    return devices;
}

}  // namespace

std::vector<PaDeviceIndex> PortAudioPlaybackDevices() {
    return DevicesWith(true);
}
std::vector<PaDeviceIndex> PortAudioRecordDevices() {
    return DevicesWith(false);
}
