#pragma once

#include "voicekit/types.h"
#include "voicekit/voice_engine.h"

namespace voicekit {

// External packet encryption: one Encryption object for the kit, switched on
// per channel. The kit calls it on its own threads, on every RTP and RTCP
// packet of the channels that have it on; it must stay valid until Terminate.
class VEEncryption : public VEInterface {
  public:
    static VEEncryption* GetInterface(VoiceEngine* engine);

    virtual int InitEncryption(Encryption* encryption) = 0;
    virtual int SetEncryptionStatus(int channel, bool enable) = 0;
};

}  // namespace voicekit
