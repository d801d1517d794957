/*
 * Opens a call on one kit: it creates a channel, finds the named codec, optionally sets its packet
 * size, then binds, sets the destination and codec and starts listening, playout and sending.
 */
#include "kit_instance.h"

#include <cstring>

namespace voicekit::testing {

int OpenCall(KitInstance& kit, int rtp_port, int peer_port, const char* codec_name,
             int packet_samples) {
    const int channel = kit.base->CreateChannel();
    if (channel < 0) return -1;
    CodecInst codec{};
    // Linear, case-sensitive search by payload name that stops at the first match.
    for (int i = 0; i < kit.codec->NumOfCodecs(); ++i) {
        kit.codec->GetCodec(i, codec);
        if (std::strcmp(codec.plname, codec_name) == 0) break;
    }
    // For example, iLBC with 160 or 240 samples, which is 20 or 30 ms at 8 kHz.
    if (packet_samples != 0) codec.pacsize = packet_samples;
    // Runs in this order and stops at the first step that fails.
    if (kit.base->SetLocalReceiver(channel, rtp_port) != 0 ||
        kit.base->SetSendDestination(channel, peer_port, "127.0.0.1") != 0 ||
        kit.codec->SetSendCodec(channel, codec) != 0 || kit.base->StartListen(channel) != 0 ||
        kit.base->StartPlayout(channel) != 0 || kit.base->StartSend(channel) != 0) {
        return -1;
    }
    return channel;
}

}  // namespace voicekit::testing
