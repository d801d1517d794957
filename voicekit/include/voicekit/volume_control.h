#pragma once

#include "voicekit/voice_engine.h"

namespace voicekit {

// Muting, volumes and speech levels.
//
// Volumes are software gains the kit applies itself, so they work on every
// device: 0 (silent) to 255 (unity, the default), linear in amplitude;
// larger values are taken as 255. The microphone volume acts on the captured
// sound before anything else, the speaker volume on the loudspeaker's mix.
// Speech levels run 0 to 9, 5 dB a step from the frame's peak (0 below
// -45 dBFS, 9 at -5 dBFS and louder), renewed every 10 ms frame; the input
// level is the microphone's after its volume, a channel's output level what
// it plays out. Level queries may be called from any thread without a lock.
// Output scaling is a channel's gain on what it receives, 0.0 to 10.0 (1.0
// unity); values outside are clamped.
class VEVolumeControl : public VEInterface {
  public:
    static VEVolumeControl* GetInterface(VoiceEngine* engine);

    virtual int SetInputMute(int channel, bool enable) = 0;
    virtual int GetInputMute(int channel, bool& enabled) = 0;

    virtual int SetSpeakerVolume(unsigned int volume) = 0;
    virtual int GetSpeakerVolume(unsigned int& volume) = 0;
    virtual int SetMicVolume(unsigned int volume) = 0;
    virtual int GetMicVolume(unsigned int& volume) = 0;
    virtual int GetSpeechInputLevel(unsigned int& level) = 0;
    virtual int GetSpeechOutputLevel(int channel, unsigned int& level) = 0;
    virtual int SetChannelOutputVolumeScaling(int channel, float scaling) = 0;
    virtual int GetChannelOutputVolumeScaling(int channel, float& scaling) = 0;
};

}  // namespace voicekit
