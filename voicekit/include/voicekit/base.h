#pragma once

#include "voicekit/voice_engine.h"

namespace voicekit {

// Life of the kit, channels and their transport. Results: 0 or more on
// success, negative on failure with LastError set.
class VEBase : public VEInterface {
  public:
    static VEBase* GetInterface(VoiceEngine* engine);

    virtual int Init() = 0;
    virtual int Terminate() = 0;
    // The kit's version text, cut to length - 1 characters and terminated.
    virtual int GetVersion(char* version, int length) = 0;
    virtual int GetNoOfChannels() = 0;
    virtual int LastError() = 0;

    virtual int CreateChannel() = 0;
    virtual int DeleteChannel(int channel) = 0;

    // RTP on port, RTCP on rtcp_port (-1: port + 1), bound to ip (null: all
    // addresses). multicast_ip is not supported and must be null.
    virtual int SetLocalReceiver(int channel, int port, int rtcp_port = -1,
                                 const char* ip = nullptr, const char* multicast_ip = nullptr) = 0;
    // source_port must be -1; rtcp_port -1 means port + 1.
    virtual int SetSendDestination(int channel, int port, const char* ip, int source_port = -1,
                                   int rtcp_port = -1) = 0;

    virtual int StartListen(int channel) = 0;
    virtual int StopListen(int channel) = 0;
    virtual int StartPlayout(int channel) = 0;
    virtual int StopPlayout(int channel) = 0;
    virtual int StartSend(int channel) = 0;
    virtual int StopSend(int channel) = 0;

    // A channel in the conference sends the microphone mixed with what every
    // other conference channel receives (never its own voice back); what each
    // receives plays on the loudspeaker as for any channel. Mixing saturates.
    // The last two arguments are accepted and ignored.
    virtual int SetConferenceStatus(int channel, bool enable, bool include_csrcs = false,
                                    bool include_voice = false) = 0;
};

}  // namespace voicekit
