#pragma once

#include <portaudio.h>

#include <vector>

namespace voicekit {

// The sound devices by number, as the program's device lists count them: the
// n-th PortAudio device that can record (or play). PortAudio must be
// initialised.
std::vector<PaDeviceIndex> PortAudioRecordingDevices();
std::vector<PaDeviceIndex> PortAudioPlayoutDevices();

// The PortAudio index of device number `number` of the list, the system's
// default for -1, paNoDevice for a number outside the list.
PaDeviceIndex PortAudioDeviceAt(int number, bool recording);

}  // namespace voicekit
