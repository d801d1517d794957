#pragma once

#include "voicekit/types.h"
#include "voicekit/voice_engine.h"

namespace voicekit {

// The codec table and a channel's codecs. NumOfCodecs and GetCodec may be
// called from any thread without a lock.
class VECodec : public VEInterface {
  public:
    static VECodec* GetInterface(VoiceEngine* engine);

    virtual int NumOfCodecs() = 0;
    virtual int GetCodec(int index, CodecInst& codec) = 0;
    virtual int SetSendCodec(int channel, const CodecInst& codec) = 0;
    virtual int SetRecPayloadType(int channel, const CodecInst& codec) = 0;
    virtual int SetSendCNPayloadType(int channel, int type, int frequency = 8000) = 0;
    virtual int SetVADStatus(int channel, bool enable, int mode = 0, bool disable_dtx = false) = 0;
};

}  // namespace voicekit
