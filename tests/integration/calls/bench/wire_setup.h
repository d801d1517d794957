#pragma once
// Call set-up times of one caller as the proxy saw them on the wire, from
// the proxy's timing log.

#include <cstdint>
#include <string>
#include <vector>

#include "peers/kamailio.h"

namespace bench {

struct WireSetUp {
    // When the proxy took the first INVITE and the caller's ACK of the 200,
    // microseconds since the epoch (the proxy's wall clock).
    int64_t first_invite_us = 0;
    int64_t ack_us = 0;
    // From the first INVITE of the call (the one the proxy challenges).
    double to_ok_ms = 0;   // ... to the 200 passed back to the caller
    double to_ack_ms = 0;  // ... to the caller's ACK of that 200
    // The caller's own turns: challenge to the INVITE with credentials
    // (including the proxy's challenge), and 200 to ACK.
    double challenge_turn_ms = 0;
    double ok_turn_ms = 0;
    // The INVITE with credentials to the 200: the proxy and the far end.
    double far_turn_ms = 0;
};

// One entry per answered and acknowledged call from `from_user`, in the
// order the calls began.
std::vector<WireSetUp> WireSetUps(const std::vector<peers::KamailioTiming>& timings,
                                  const std::string& from_user);

// The set-up of the first call whose first INVITE reached the proxy at or
// after `request_us` (wall clock, microseconds since the epoch); null when
// none did.
const WireSetUp* FirstAfter(const std::vector<WireSetUp>& set_ups, int64_t request_us);

// The value below which `share` (0..1) of `values` lie; 0 when empty.
double Percentile(std::vector<double> values, double share);

}  // namespace bench
