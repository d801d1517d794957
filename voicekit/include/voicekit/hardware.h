#pragma once

#include "voicekit/types.h"
#include "voicekit/voice_engine.h"

namespace voicekit {

class VEHardware : public VEInterface {
  public:
    static VEHardware* GetInterface(VoiceEngine* engine);

    // Chooses the device before Init. Without this call the environment
    // decides: VOICEKIT_AUDIO_DEVICE = portaudio (the default) | file | null,
    // with VOICEKIT_AUDIO_IN / VOICEKIT_AUDIO_OUT naming the WAV files of the
    // file device. A device that cannot be opened leaves the kit on the null
    // device with LastError kAudioDeviceUnavailable.
    virtual int SetAudioDevice(AudioDeviceKind kind, const char* input_wav = nullptr,
                               const char* output_wav = nullptr) = 0;

    // Devices are numbered as the program lists them: recording device n is
    // the n-th PortAudio device that can record, playout device n the n-th
    // that can play; -1 is the system's default.
    virtual int GetNumOfSoundDevices(int& recording, int& playout) = 0;
    // Moves the kit onto those PortAudio devices (at once when it runs, else
    // from the next start). A number outside the lists: kInvalidArgument. A
    // device that cannot be opened: kAudioDeviceError, and the kit stays on
    // the device it had. A kit running on a file or null device (chosen by
    // SetAudioDevice or the environment) stays on it and keeps the numbers
    // for later. The reserved arguments are ignored.
    virtual int SetSoundDevices(int recording_index, int playout_index, int reserved1 = 0,
                                int reserved2 = 0, int reserved3 = 2) = 0;
};

}  // namespace voicekit
