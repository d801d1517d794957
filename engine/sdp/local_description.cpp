#include "sdp/local_description.h"

namespace telvane::sdp {
namespace {

bool IsEventName(const std::string& name) {
    return SameName(name, "telephone-event") || SameName(name, "CN");
}

// The fmtp a codec of ours carries, from its name and packet size.
std::string FormatParameters(const ListCodec& codec, const LocalSide& local) {
    if (codec.name == "iLBC") return "mode=" + std::to_string(codec.packet_samples / 8);
    if (codec.name == "G723") return local.g723_annex_a ? "annexa=yes" : "annexa=no";
    if (codec.name == "G729") return local.g729_annex_b ? "annexb=yes" : "annexb=no";
    return {};
}

Format FormatOf(const ListCodec& codec, int payload_type, const LocalSide& local) {
    return Format{payload_type, codec.name, codec.clock_rate, FormatParameters(codec, local)};
}

Session Frame(const LocalSide& local) {
    Session session;
    const std::string now = std::to_string(local.now_seconds);
    session.origin_user = local.origin_user;
    session.session_id = now;
    session.session_version = now;
    session.origin_address = local.local_address;
    session.session_name = local.session_name;
    session.connection_address = local.want_hold ? "0.0.0.0" : local.local_address;
    session.time_start = now;
    session.time_stop = "0";
    Media audio;
    audio.type = "audio";
    audio.port = local.rtp_port;
    if (local.want_hold) {
        audio.direction = "sendonly";
    } else if (local.resume) {
        audio.direction = "sendrecv";
    }
    audio.protocol = "RTP/AVP";
    if (local.ptime_ms != 0) audio.ptime_ms = local.ptime_ms;
    session.media.push_back(std::move(audio));
    return session;
}

Format ComfortNoise() {
    return Format{kComfortNoisePayloadType, "CN", 8000, {}};
}

}  // namespace

Session BuildOffer(const LocalSide& local) {
    Session session = Frame(local);
    Media& audio = session.media.front();
    for (const ListCodec& codec : local.codecs) {
        if (codec.name == "CN") continue;
        int payload_type = codec.payload_type;
        if (codec.name == "telephone-event") {
            payload_type = kTelephoneEventPayloadType;
        } else if (payload_type == kTelephoneEventPayloadType) {
            payload_type = kDisplacedPayloadType;
        }
        audio.formats.push_back(FormatOf(codec, payload_type, local));
    }
    audio.formats.push_back(ComfortNoise());
    return session;
}

Session BuildAnswer(const LocalSide& local, const Session& offer) {
    Session session = Frame(local);
    Media& audio = session.media.front();
    if (!offer.connection_address.empty()) {
        for (const Media& line : offer.media) {
            if (line.port < 1 || line.port > 65533 || line.formats.empty()) continue;
            const Format* theirs = nullptr;
            const ListCodec* ours = nullptr;
            for (const ListCodec& codec : local.codecs) {
                // telephone-event is no speech codec: it is added below when
                // offered and must not stand as the answer's one codec.
                if (IsEventName(codec.name)) continue;
                theirs = line.FindByName(codec.name);
                if (theirs) {
                    ours = &codec;
                    break;
                }
            }
            if (!ours) continue;
            audio.formats.push_back(FormatOf(*ours, theirs->payload_type, local));
            if (line.FindByName("telephone-event")) {
                audio.formats.push_back(
                    Format{kTelephoneEventPayloadType, "telephone-event", 8000, {}});
            }
            break;
        }
    }
    audio.formats.push_back(ComfortNoise());
    return session;
}

std::string PeerAddressOf(const Session& peer) {
    if (peer.connection_address == "0.0.0.0") return peer.origin_address;
    return peer.connection_address;
}

}  // namespace telvane::sdp
