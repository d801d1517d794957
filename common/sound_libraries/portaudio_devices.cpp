/*
 * Maps the program's device numbers to PortAudio indices by counting only devices with input (or
 * output) channels, in PortAudio's own order.
 */
#include "sound_libraries/portaudio_devices.h"

std::vector<PaDeviceIndex> PortAudioDevices(bool recording) {
    std::vector<PaDeviceIndex> devices;
    const PaDeviceIndex count = Pa_GetDeviceCount();
    for (PaDeviceIndex i = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (info == nullptr) continue;
        if ((recording ? info->maxInputChannels : info->maxOutputChannels) > 0) {
            devices.push_back(i);
        }
    }
    return devices;
}

PaDeviceIndex PortAudioDeviceAt(int number, bool recording) {
    // -1 bypasses the list. Otherwise, with capture devices at indices 0 and 3, number 1 gives
    // index 3.
    if (number == -1) return recording ? Pa_GetDefaultInputDevice() : Pa_GetDefaultOutputDevice();
    const std::vector<PaDeviceIndex> devices = PortAudioDevices(recording);
    if (number < 0 || number >= static_cast<int>(devices.size())) return paNoDevice;
    return devices[static_cast<std::size_t>(number)];
}
