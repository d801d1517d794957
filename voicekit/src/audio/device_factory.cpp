/*
 * Picks the audio device from the environment and builds it. DeviceChoiceFromEnvironment reads
 * three variables into a DeviceChoice, and MakeDevice turns that choice into a device, with
 * PortAudio as the fallback.
 */
#include "audio/device_factory.h"

#include <cstdlib>
#include <cstring>

#include "audio/file_device.h"
#include "audio/null_device.h"
#include "audio/portaudio_device.h"

namespace voicekit {

namespace {
// An unset variable reads as an empty string, so callers can compare it or store it without a null
// check.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}
}  // namespace

DeviceChoice DeviceChoiceFromEnvironment() {
    DeviceChoice choice;
    // Only the exact values "file" and "null" change the kind; an empty, unknown or differently
    // cased value keeps the PortAudio default.
    const std::string kind = Env("VOICEKIT_AUDIO_DEVICE");
    if (kind == "file") {
        choice.kind = AudioDeviceKind::kFile;
    } else if (kind == "null") {
        choice.kind = AudioDeviceKind::kNull;
    }
    choice.input_wav = Env("VOICEKIT_AUDIO_IN");
    choice.output_wav = Env("VOICEKIT_AUDIO_OUT");
    return choice;
}

std::unique_ptr<AudioDevice> MakeDevice(const DeviceChoice& choice) {
    switch (choice.kind) {
        case AudioDeviceKind::kFile:
            return std::make_unique<FileDevice>(choice.input_wav, choice.output_wav);
        case AudioDeviceKind::kNull:
            return std::make_unique<NullDevice>();
        case AudioDeviceKind::kPortAudio:
            break;
    }
    // Reached for kPortAudio and for any kind the switch does not name. The recording and playout
    // numbers are -1 unless a caller set them, since the environment never does.
    return std::make_unique<PortAudioDevice>(choice.recording, choice.playout);
}

}  // namespace voicekit
