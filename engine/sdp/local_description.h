#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sdp/session_description.h"

namespace telvane::sdp {

// A codec of the call's list, as the kit's codec table gives it.
struct ListCodec {
    int payload_type = 0;
    std::string name;
    int clock_rate = 0;
    int packet_samples = 0;
};

// What the call contributes to its own session description.
struct LocalSide {
    std::string origin_user = "SIP";
    std::string session_name = "SIP";
    std::string local_address;  // this host's address toward the peer
    int rtp_port = 0;
    // Hold: connection 0.0.0.0 and "a=sendonly" on the call's own port. A
    // port of 0 would remove the stream, and a far end that answers so has
    // nothing left to resume.
    bool want_hold = false;
    // Taking the call off hold: "a=sendrecv" said outright.
    bool resume = false;
    std::int64_t now_seconds = 0;
    int ptime_ms = 0;  // 0: no ptime attribute
    bool g723_annex_a = false;
    bool g729_annex_b = false;
    std::vector<ListCodec> codecs;  // the call's list, in preference order
};

// The payload types the engine's own offer and its receive side agree on.
constexpr int kTelephoneEventPayloadType = 101;
constexpr int kDisplacedPayloadType = 127;
constexpr int kComfortNoisePayloadType = 13;

Session BuildOffer(const LocalSide& local);

// Answers the first media line of the offer that shares a speech codec with
// the call's list; the answer carries that one codec under the offer's
// payload type, telephone-event when the offer has it, and CN.
Session BuildAnswer(const LocalSide& local, const Session& offer);

// The address the answer's local address is chosen toward: the offer's
// session connection address, or its origin address when that reads
// "0.0.0.0".
std::string PeerAddressOf(const Session& peer);

}  // namespace telvane::sdp
