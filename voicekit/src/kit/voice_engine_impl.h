#pragma once

#include "api/apis.h"
#include "kit/kit_core.h"

namespace voicekit {

// The kit instance: its core and its eleven interfaces, built together in
// the order the interfaces are listed and destroyed in reverse.
class VoiceEngineImpl final : public VoiceEngine {
    KitCore m_core;  // first: the interfaces refer to it

  public:
    VoiceEngineImpl();
    ~VoiceEngineImpl() override;

    KitCore& Core() { return m_core; }
    bool AnyInterfaceHeld() const;

    BaseApi m_base{m_core};
    CodecApi m_codec{m_core};
    VolumeControlApi m_volume{m_core};
    RtpRtcpApi m_rtp_rtcp{m_core};
    EncryptionApi m_encryption{m_core};
    DtmfApi m_dtmf{m_core};
    FileApi m_file{m_core};
    ExternalMediaApi m_external_media{m_core};
    NetworkApi m_network{m_core};
    VqeApi m_vqe{m_core};
    HardwareApi m_hardware{m_core};
};

inline VoiceEngineImpl* ImplOf(VoiceEngine* engine) {
    return static_cast<VoiceEngineImpl*>(engine);
}

}  // namespace voicekit
