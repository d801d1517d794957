#include "session/apply_peer_media.h"

#include <pwd.h>
#include <unistd.h>

#include <cstring>

#include "media/kit_format.h"
#include "voicekit/errors.h"

namespace telvane::session {
namespace {

using media::Format;

voicekit::CodecInst SendCodecRecord(const sdp::ListCodec& ours, int payload_type, int samples) {
    voicekit::CodecInst codec{};
    codec.pltype = payload_type;
    std::strncpy(codec.plname, ours.name.c_str(), sizeof codec.plname - 1);
    codec.plfreq = ours.clock_rate;
    codec.pacsize = samples;
    codec.channels = 1;
    return codec;
}

// Asks for the packet size; a size the codec cannot take steps down to the
// next smaller one until the codec's own size has been tried.
int SetSendCodec(media::ChannelContext& channel, const sdp::ListCodec& ours,
                 const sdp::SendCodec& chosen) {
    voicekit::VECodec* kit = channel.kit().codec;
    sdp::PacketSize packet = chosen.packet;
    for (;;) {
        const voicekit::CodecInst codec =
            SendCodecRecord(ours, chosen.payload_type, packet.samples);
        const int result = kit ? kit->SetSendCodec(channel.channel(), codec) : -1;
        channel.Log(Format("GIPSVE_SetSendCodec(%d,%s) returns %d", channel.channel(), codec.plname,
                           result));
        if (result >= 0 || packet.rounded_ms == 0 ||
            channel.kit().LastError() != voicekit::kInvalidPacketSize) {
            return result;
        }
        packet = sdp::SendPacketSize(ours, packet.rounded_ms - 1);
    }
}

void SetRtcp(media::ChannelContext& channel, const RtcpSettings& rtcp,
             const std::string& origin_address) {
    voicekit::VERTP_RTCP* kit = channel.kit().rtp_rtcp;
    if (rtcp.cname_on) {
        const std::string cname = rtcp.user_name + "@" + origin_address;
        channel.Log(Format("GIPSVE_SetRTCPCNAME(%d,%s)", channel.channel(), cname.c_str()));
        if (kit) kit->SetRTCP_CNAME(channel.channel(), cname.c_str());
    }
    channel.Log(
        Format("GIPSVE_EnableRTCP(%d,%s)", channel.channel(), rtcp.cname_on ? "true" : "false"));
    if (kit) kit->SetRTCPStatus(channel.channel(), rtcp.cname_on);
}

}  // namespace

bool PlayoutWanted(const HoldState& hold, bool held_by_peer) {
    return !held_by_peer && !hold.we_hold && !hold.transfer_partner && !hold.speaker_muted;
}

ApplyResult ApplyPeerDescription(media::CallMedia& call, const sdp::Session& peer,
                                 const std::vector<sdp::ListCodec>& codecs,
                                 const sdp::ApplySettings& settings, const HoldState& hold,
                                 const RtcpSettings& rtcp) {
    media::ChannelContext& channel = call.channel;
    ApplyResult result;
    channel.Log(Format("GIPSVE_StopPlayingFile(%d)", channel.channel()));
    if (channel.kit().file && channel.has_channel()) {
        channel.kit().file->StopPlayingFileLocally(channel.channel());
    }
    channel.SetListening(true);

    const sdp::PeerDecision decision = sdp::DecidePeerDescription(peer, codecs, settings);
    result.held_by_peer = decision.held_by_peer;
    const bool playout = PlayoutWanted(hold, decision.held_by_peer);
    if (decision.held_by_peer) {
        channel.SetSending(false);
        channel.SetPlayout(playout);
        result.accepted = true;
        return result;
    }
    if (!decision.accepted || !decision.codec) {
        channel.SetSending(false);
        return result;
    }

    const sdp::SendCodec& chosen = *decision.codec;
    const sdp::ListCodec& ours = codecs[static_cast<std::size_t>(chosen.list_index)];
    SetSendCodec(channel, ours, chosen);
    voicekit::VECodec* kit = channel.kit().codec;
    if (chosen.comfort_noise_payload_type && kit) {
        kit->SetSendCNPayloadType(channel.channel(), *chosen.comfort_noise_payload_type, 8000);
    }
    channel.SetSendDestination(decision.address, decision.port);
    if (kit) kit->SetVADStatus(channel.channel(), chosen.silence_suppression, 0, false);
    channel.SetSending(!hold.we_hold && !hold.transfer_partner);
    channel.SetPlayout(playout);
    SetRtcp(channel, rtcp, decision.origin_address);
    call.in_band_dtmf = true;
    if (decision.dtmf_payload_type) {
        channel.Log(Format("GIPSVE_SetDTMFPayloadType(%d,%d)", channel.channel(),
                           *decision.dtmf_payload_type));
        channel.SetDtmfPayloadType(*decision.dtmf_payload_type);
        call.in_band_dtmf = false;
    }
    result.accepted = true;
    return result;
}

std::string LocalUserName() {
    // Looked up once: the lookup reads the password database, and every
    // answered call asks.
    static const std::string name = [] {
        const passwd* entry = ::getpwuid(::getuid());
        return std::string(entry && entry->pw_name && *entry->pw_name ? entry->pw_name : "x");
    }();
    return name;
}

}  // namespace telvane::session
