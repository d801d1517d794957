#pragma once

#include "voicekit/voice_engine.h"

namespace voicekit {

// Voice quality on the microphone path: echo canceller (fed with what the kit
// plays out) and automatic gain control.
class VEVQE : public VEInterface {
  public:
    static VEVQE* GetInterface(VoiceEngine* engine);

    // mode 0 or 1 is stored and reported back; suppression_db limits the
    // residual echo suppression (dB of attenuation, 0-90).
    virtual int SetECStatus(bool enable, int mode = 0, int reserved = 0,
                            int suppression_db = 28) = 0;
    virtual int GetECStatus(bool& enabled, int& mode) = 0;
    virtual int SetAGCStatus(bool enable, int mode = 2) = 0;
    virtual int GetAGCStatus(bool& enabled, int& mode) = 0;
};

}  // namespace voicekit
