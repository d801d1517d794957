/*
 * Numbers PortAudio's devices the way the device lists do. Number n is the n-th device, in
 * PortAudio's own order, that has input channels (for recording) or output channels (for playout).
 * PortAudioDeviceAt maps such a number back to a PortAudio index.
 */
#include "audio/portaudio_devices.h"

namespace voicekit {

namespace {
std::vector<PaDeviceIndex> DevicesWith(bool recording) {
    std::vector<PaDeviceIndex> devices;
    const PaDeviceIndex count = Pa_GetDeviceCount();
    for (PaDeviceIndex i = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (info == nullptr) continue;
        // Devices without channels in the wanted direction are skipped, so they take no number.
        if ((recording ? info->maxInputChannels : info->maxOutputChannels) > 0) {
            devices.push_back(i);
        }
    }
    return devices;
}
}  // namespace

std::vector<PaDeviceIndex> PortAudioRecordingDevices() {
    return DevicesWith(true);
}
std::vector<PaDeviceIndex> PortAudioPlayoutDevices() {
    return DevicesWith(false);
}

PaDeviceIndex PortAudioDeviceAt(int number, bool recording) {
    // -1 means the system default. The default can itself be paNoDevice when the system has none.
    if (number == -1) return recording ? Pa_GetDefaultInputDevice() : Pa_GetDefaultOutputDevice();
    const std::vector<PaDeviceIndex> devices = DevicesWith(recording);
    // Example: if the recording devices are PortAudio indexes 0, 2 and 5, then number 1 gives 2,
    // and numbers 3 or -2 give paNoDevice.
    if (number < 0 || number >= static_cast<int>(devices.size())) return paNoDevice;
    return devices[static_cast<std::size_t>(number)];
}

}  // namespace voicekit
