#pragma once

#include "voicekit/voice_engine.h"

namespace voicekit {

class VEDTMF : public VEInterface {
  public:
    static VEDTMF* GetInterface(VoiceEngine* engine);

    // event 0-15 are the keys 0-9 * # A-D, 16 is flash. Out of band sends
    // RFC 4733 telephone events; in band mixes the tone pair into the sent
    // audio. length_ms 90-10000 out of band (RFC 4733 packets come every
    // 10 ms and an event lasts at least nine of them), attenuation 0-63 dB.
    virtual int SendDTMF(int channel, int event, bool out_of_band = true, int length_ms = 160,
                         int attenuation_db = 10) = 0;
    virtual int SetSendDTMFPayloadType(int channel, unsigned char type) = 0;
    // Local feedback: the sent key's tone also plays on the channel's playout.
    virtual int SetDTMFFeedbackStatus(bool enable, bool direct_feedback = false) = 0;
};

}  // namespace voicekit
