#pragma once

#include <memory>
#include <string>

#include "audio/audio_device.h"
#include "voicekit/types.h"

namespace voicekit {

struct DeviceChoice {
    AudioDeviceKind kind = AudioDeviceKind::kPortAudio;
    std::string input_wav;
    std::string output_wav;
    // PortAudio device numbers (sound_libraries/portaudio_devices.h); -1 the default.
    int recording = -1;
    int playout = -1;
};

// The choice the environment makes (VOICEKIT_AUDIO_DEVICE, VOICEKIT_AUDIO_IN,
// VOICEKIT_AUDIO_OUT); PortAudio when nothing is set or the value is unknown.
DeviceChoice DeviceChoiceFromEnvironment();

std::unique_ptr<AudioDevice> MakeDevice(const DeviceChoice& choice);

}  // namespace voicekit
