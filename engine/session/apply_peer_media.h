#pragma once

#include <string>
#include <vector>

#include "media/call_media.h"
#include "sdp/peer_decision.h"

namespace telvane::session {

// What the call's hold state says about its media.
struct HoldState {
    bool we_hold = false;
    bool transfer_partner = false;
    bool speaker_muted = false;
};

struct RtcpSettings {
    bool cname_on = true;
    std::string user_name = "x";  // the local account's name
};

struct ApplyResult {
    bool accepted = false;
    bool held_by_peer = false;
};

// Playout is wanted unless either side holds the call, it has a transfer
// partner or the loudspeaker is muted.
bool PlayoutWanted(const HoldState& hold, bool held_by_peer);

// Puts the peer's description to work on the call's channel: whatever
// plays locally (ring-back, busy) stops, listening starts, and the chosen
// codec, destination, silence suppression, RTCP and DTMF type are set. A
// refused description leaves the channel not sending.
ApplyResult ApplyPeerDescription(media::CallMedia& call, const sdp::Session& peer,
                                 const std::vector<sdp::ListCodec>& codecs,
                                 const sdp::ApplySettings& settings, const HoldState& hold,
                                 const RtcpSettings& rtcp);

// The name of the account the engine runs under, "x" when it has none.
std::string LocalUserName();

}  // namespace telvane::session
