#pragma once

#include <string>

#include "voicekit/voicekit.h"

namespace voicekit::testing {

// One kit instance with all its interfaces, released in order at the end.
struct KitInstance {
    KitInstance() {
        engine = VoiceEngine::Create();
        base = VEBase::GetInterface(engine);
        codec = VECodec::GetInterface(engine);
        volume = VEVolumeControl::GetInterface(engine);
        rtp = VERTP_RTCP::GetInterface(engine);
        encryption = VEEncryption::GetInterface(engine);
        dtmf = VEDTMF::GetInterface(engine);
        file = VEFile::GetInterface(engine);
        media = VEExternalMedia::GetInterface(engine);
        network = VENetwork::GetInterface(engine);
        vqe = VEVQE::GetInterface(engine);
        hardware = VEHardware::GetInterface(engine);
    }
    ~KitInstance() {
        base->Terminate();
        for (VEInterface* i :
             {static_cast<VEInterface*>(codec), static_cast<VEInterface*>(volume),
              static_cast<VEInterface*>(rtp), static_cast<VEInterface*>(encryption),
              static_cast<VEInterface*>(dtmf), static_cast<VEInterface*>(file),
              static_cast<VEInterface*>(media), static_cast<VEInterface*>(network),
              static_cast<VEInterface*>(vqe), static_cast<VEInterface*>(hardware)}) {
            i->Release();
        }
        base->Release();
        VoiceEngine::Delete(engine);
    }
    KitInstance(const KitInstance&) = delete;
    KitInstance& operator=(const KitInstance&) = delete;

    VoiceEngine* engine;
    VEBase* base;
    VECodec* codec;
    VEVolumeControl* volume;
    VERTP_RTCP* rtp;
    VEEncryption* encryption;
    VEDTMF* dtmf;
    VEFile* file;
    VEExternalMedia* media;
    VENetwork* network;
    VEVQE* vqe;
    VEHardware* hardware;
};

// A channel that receives on rtp_port and sends to peer_port on 127.0.0.1,
// with codec (by name) as its send codec; answers the channel or -1.
// `packet_samples` other than 0 replaces the codec's own packet size.
int OpenCall(KitInstance& kit, int rtp_port, int peer_port, const char* codec,
             int packet_samples = 0);

}  // namespace voicekit::testing
