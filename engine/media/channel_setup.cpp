/*
 * Builds a call's channel step by step: a fresh channel, optional kit encryption and the
 * microphone mute, then a free RTP/RTCP port pair found by probing and handed to the kit, and last
 * the receive payload-type map. A failure after creation deletes the channel again before the
 * error is returned.
 */
#include "media/channel_setup.h"

#include <cstring>

#include "media/kit_format.h"
#include "media/rtp_port_probe.h"

namespace telvane::media {
namespace {

constexpr int kEventPayloadType = 101;
constexpr int kDisplacedPayloadType = 127;
constexpr int kHighestRtpPort = 65534;

bool IsTelephoneEvent(const voicekit::CodecInst& codec) {
    return std::strcmp(codec.plname, "telephone-event") == 0;
}

// Two passes over the kit's codecs: the first moves any other codec off 101 to 127, the second
// puts telephone-event on 101, so 101 is free before it is claimed; e.g. a codec on 101 ends on
// 127 and telephone-event on 106 ends on 101. Codecs matching neither case are left untouched.
void MapReceivePayloadTypes(ChannelContext& context) {
    voicekit::VECodec* kit = context.kit().codec;
    // Without the codec interface the count is -1 and both loops run zero times.
    const int count = kit ? kit->NumOfCodecs() : -1;
    context.Log(Format("GIPSVE_GetNofCodecs() returns %d", count));
    for (int pass = 0; pass < 2; ++pass) {
        for (int index = 0; index < count; ++index) {
            voicekit::CodecInst codec{};
            if (kit->GetCodec(index, codec) < 0) {
                context.Log(Format("GIPSVE_GetCodec(%d,...) returns %s", index, "-1"));
                continue;
            }
            const std::string record =
                Format("pltype=%d plname=%s plfreq=%d pacsize=%d channels=%d rate=%d", codec.pltype,
                       codec.plname, codec.plfreq, codec.pacsize, codec.channels, codec.rate);
            context.Log(Format("GIPSVE_GetCodec(%d,...) returns %s", index, record.c_str()));
            const bool first_pass = pass == 0;
            if (first_pass && !IsTelephoneEvent(codec) && codec.pltype == kEventPayloadType) {
                codec.pltype = kDisplacedPayloadType;
            } else if (!first_pass && IsTelephoneEvent(codec)) {
                codec.pltype = kEventPayloadType;
            } else {
                continue;
            }
            const int set = kit->SetRecPayloadType(context.channel(), codec);
            context.Log(Format("GIPSVE_SetRecPayloadType(%d,%s) returns %d", context.channel(),
                               codec.plname, set));
        }
    }
}

}  // namespace

int SetUpChannel(ChannelContext& context, const ChannelSettings& settings) {
    context.Delete();
    if (context.Create() < 0) return VRX_ERR_FAILED_TO_CREATE_CHANNEL;
    if (settings.scramble_media) context.SetEncryption(true);
    context.SetMute(settings.microphone_muted);

    // E.g. min 10000 with max 10010 searches 10000 to 10010; a max of 0 or at or below min
    // searches to the end of the port space; min 0 lets the system choose.
    const bool ranged = settings.rtp_port_min != 0 && settings.rtp_port_max > settings.rtp_port_min;
    const int last = ranged ? settings.rtp_port_max : 0;
    int start = settings.rtp_port_min;
    // The probe and the kit's own bind are separate steps; a port taken in
    // between is met by probing on from the next pair, never past the range.
    for (;;) {
        const int port = ProbeRtpPorts(start, last);
        if (port == 0 || (ranged && port > settings.rtp_port_max)) {
            context.Delete();
            return VRX_FAILED_TO_ALLOCATE_PORT_IN_RANGE;
        }
        if (context.SetReceivePort(port) >= 0) break;
        // A pair the kit refused is skipped: the next probe starts at the next even port.
        start = port + 2;
        if (start > kHighestRtpPort) {
            context.Delete();
            return VRX_FAILED_TO_ALLOCATE_PORT_IN_RANGE;
        }
    }
    // m_listening is already false after Create, so this only records the wish and makes no kit
    // call.
    context.SetListening(false);
    MapReceivePayloadTypes(context);
    return 0;
}

}  // namespace telvane::media
