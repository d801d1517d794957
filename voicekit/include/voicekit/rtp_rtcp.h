#pragma once

#include "voicekit/types.h"
#include "voicekit/voice_engine.h"

namespace voicekit {

class VERTP_RTCP : public VEInterface {
  public:
    static VERTP_RTCP* GetInterface(VoiceEngine* engine);

    virtual int SetRTCPStatus(int channel, bool enable) = 0;
    virtual int GetRTCPStatus(int channel, bool& enabled) = 0;
    // At most 255 characters.
    virtual int SetRTCP_CNAME(int channel, const char* cname) = 0;
    virtual int GetRTCPStatistics(int channel, CallStatistics& statistics) = 0;
    // RTP and RTCP datagrams dropped because they came from another address
    // than that of the far end the channel sends to (for a far end on this
    // machine, from another of its addresses at a port the far end did not
    // negotiate), or before it had one.
    virtual int GetRefusedPackets(int channel, std::uint32_t& packets) = 0;
};

}  // namespace voicekit
