/*
 * Creates and deletes the kit instance and hands out its eleven interfaces with reference counts.
 * Each GetInterface adds a reference to the matching member of the instance and returns it. Delete
 * refuses while any of those references is held.
 */
#include "kit/voice_engine_impl.h"

namespace voicekit {

VoiceEngineImpl::VoiceEngineImpl() = default;

VoiceEngineImpl::~VoiceEngineImpl() {
    // The core is terminated in the body, before the interface members and then the core itself
    // are destroyed.
    m_core.Terminate();
}

bool VoiceEngineImpl::AnyInterfaceHeld() const {
    return m_base.References() > 0 || m_codec.References() > 0 || m_volume.References() > 0 ||
           m_rtp_rtcp.References() > 0 || m_encryption.References() > 0 ||
           m_dtmf.References() > 0 || m_file.References() > 0 ||
           m_external_media.References() > 0 || m_network.References() > 0 ||
           m_vqe.References() > 0 || m_hardware.References() > 0;
}

VoiceEngine* VoiceEngine::Create() {
    return new VoiceEngineImpl();
}

// A null engine gives false and records no error.
bool VoiceEngine::Delete(VoiceEngine*& engine) {
    if (engine == nullptr) return false;
    VoiceEngineImpl* impl = ImplOf(engine);
    if (impl->AnyInterfaceHeld()) {
        // The error is recorded on the core, and the engine stays alive.
        impl->Core().Error().Fail(kInterfacesStillHeld);
        return false;
    }
    delete impl;
    // The caller's pointer is cleared, so it no longer points at the freed instance.
    engine = nullptr;
    return true;
}

namespace {

// Each reference taken here counts until it is released, and until then Delete fails.
template <class Api>
Api* Take(Api& api) {
    api.AddRef();
    return &api;
}

}  // namespace

// A null engine gives null and takes no reference.
VEBase* VEBase::GetInterface(VoiceEngine* e) {
    return e ? Take(ImplOf(e)->m_base) : nullptr;
}
VECodec* VECodec::GetInterface(VoiceEngine* e) {
    return e ? Take(ImplOf(e)->m_codec) : nullptr;
}
VEVolumeControl* VEVolumeControl::GetInterface(VoiceEngine* e) {
    return e ? Take(ImplOf(e)->m_volume) : nullptr;
}
VERTP_RTCP* VERTP_RTCP::GetInterface(VoiceEngine* e) {
    return e ? Take(ImplOf(e)->m_rtp_rtcp) : nullptr;
}
VEEncryption* VEEncryption::GetInterface(VoiceEngine* e) {
    return e ? Take(ImplOf(e)->m_encryption) : nullptr;
}
VEDTMF* VEDTMF::GetInterface(VoiceEngine* e) {
    return e ? Take(ImplOf(e)->m_dtmf) : nullptr;
}
VEFile* VEFile::GetInterface(VoiceEngine* e) {
    return e ? Take(ImplOf(e)->m_file) : nullptr;
}
VEExternalMedia* VEExternalMedia::GetInterface(VoiceEngine* e) {
    return e ? Take(ImplOf(e)->m_external_media) : nullptr;
}
VENetwork* VENetwork::GetInterface(VoiceEngine* e) {
    return e ? Take(ImplOf(e)->m_network) : nullptr;
}
VEVQE* VEVQE::GetInterface(VoiceEngine* e) {
    return e ? Take(ImplOf(e)->m_vqe) : nullptr;
}
VEHardware* VEHardware::GetInterface(VoiceEngine* e) {
    return e ? Take(ImplOf(e)->m_hardware) : nullptr;
}

}  // namespace voicekit
