#pragma once

#include "voicekit/voice_engine.h"

namespace voicekit {

// Muting, volumes and speech levels. Level queries may be called from any
// thread without a lock.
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
