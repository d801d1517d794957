#pragma once

#include "voicekit/types.h"
#include "voicekit/voice_engine.h"

namespace voicekit {

class VEExternalMedia : public VEInterface {
  public:
    static VEExternalMedia* GetInterface(VoiceEngine* engine);

    // Per-channel types only (kPlaybackPerChannel, kRecordingPerChannel).
    // With enable false the hook is removed and process may be null; once the
    // call returns the kit no longer calls the removed hook.
    virtual int SetExternalMediaProcessing(ProcessingType type, int channel, bool enable,
                                           MediaProcess* process) = 0;
};

}  // namespace voicekit
