#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sdp/local_description.h"
#include "sdp/session_description.h"

namespace telvane::sdp {

// The engine settings that shape how a peer's description is used.
struct ApplySettings {
    int ptime_ms = 0;      // used when the media line has no ptime
    int g723_annex_a = 2;  // 0 or 1 force, 2 and above follow the peer
    int g729_annex_b = 2;
};

// Packets of a send codec: the samples per packet and the packet time they
// were rounded to (0 when the codec's own size was taken).
struct PacketSize {
    int samples = 0;
    int rounded_ms = 0;
};

// The packet size the kit is asked for, given a wanted packet time (0: the
// codec's own size). The kit answering "packet size not supported" is met by
// asking again with rounded_ms - 1, which steps down to the next size.
PacketSize SendPacketSize(const ListCodec& codec, int ptime_ms);

struct SendCodec {
    int list_index = 0;    // index in the call's list
    int payload_type = 0;  // the peer's
    int ptime_ms = 0;      // wanted packet time, 0 for the codec's own
    PacketSize packet;
    bool silence_suppression = false;
    std::optional<int> comfort_noise_payload_type;  // set CN on the channel
};

// What the peer's description asks of the call's channel.
struct PeerDecision {
    bool accepted = false;
    bool held_by_peer = false;
    std::string address;  // session connection address
    int port = 0;
    std::string origin_address;  // for the RTCP CNAME
    std::optional<SendCodec> codec;
    // The peer's telephone-event type; none means DTMF is sent in band.
    std::optional<int> dtmf_payload_type;
};

// Goes through the audio lines in order: a held line is accepted as it is;
// otherwise the first speech codec of the line that the call's list has is
// chosen. A line whose address or port cannot be sent to gives way to the
// next. No session connection line or no codec in common: refused.
PeerDecision DecidePeerDescription(const Session& peer, const std::vector<ListCodec>& codecs,
                                   const ApplySettings& settings);

}  // namespace telvane::sdp
