/*
 * Turns the proxy's timing log into one set-up record per call of a given caller, and summarises
 * lists of durations. WireSetUps groups the log entries by call id into CallMarks. It keeps only
 * calls that have an INVITE, a 200 and the ACK of that 200, and returns them sorted by the first
 * INVITE's time. FirstAfter picks from that list by start time, and Percentile reduces a list of
 * milliseconds.
 */
#include "wire_setup.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>

namespace bench {
namespace {

// What the log has shown of one call so far. A first_invite of 0 means no INVITE was seen, and
// ok_cseq means something only once ok is set.
struct CallMarks {
    int64_t first_invite = 0;
    int64_t last_invite = 0;
    int ok_cseq = 0;
    std::optional<int64_t> ok;
    std::optional<int64_t> ack;
};

double Ms(int64_t microseconds) {
    return static_cast<double>(microseconds) / 1000.0;
}

}  // namespace

std::vector<WireSetUp> WireSetUps(const std::vector<peers::KamailioTiming>& timings,
                                  const std::string& from_user) {
    std::map<std::string, CallMarks> calls;
    for (const auto& timing : timings) {
        if (timing.from_user != from_user) continue;
        CallMarks& call = calls[timing.call_id];
        if (timing.what == "INVITE") {
            if (call.first_invite == 0) call.first_invite = timing.microseconds;
            call.last_invite = timing.microseconds;
        } else if (timing.what == "200" && !call.ok) {
            call.ok = timing.microseconds;
            call.ok_cseq = timing.cseq;
        } else if (timing.what == "ACK" && call.ok && timing.cseq == call.ok_cseq && !call.ack) {
            // The ACK of a challenge carries the first INVITE's CSeq; only
            // the one that acknowledges the 200 ends the set-up.
            call.ack = timing.microseconds;
        }
    }
    // The map is ordered by call id, so each record is paired with its start and sorted by it.
    // Example: INVITEs at 1,000,000 and 1,040,000 µs, the 200 at 1,250,000 and the ACK at
    // 1,252,000 give 250 ms to the 200, 252 to the ACK, 40 for the challenge turn, 2 for the ok
    // turn and 210 for the far turn.
    std::vector<std::pair<int64_t, WireSetUp>> ordered;
    for (const auto& [call_id, call] : calls) {
        if (call.first_invite == 0 || !call.ok || !call.ack) continue;
        ordered.push_back(
            {call.first_invite,
             {call.first_invite, *call.ack, Ms(*call.ok - call.first_invite),
              Ms(*call.ack - call.first_invite), Ms(call.last_invite - call.first_invite),
              Ms(*call.ack - *call.ok), Ms(*call.ok - call.last_invite)}});
    }
    std::sort(ordered.begin(), ordered.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<WireSetUp> set_ups;
    for (const auto& [start, set_up] : ordered) set_ups.push_back(set_up);
    return set_ups;
}

// A linear scan, which returns the earliest such set-up only when the list is ordered by start, as
// WireSetUps returns it. The pointer points into `set_ups`.
const WireSetUp* FirstAfter(const std::vector<WireSetUp>& set_ups, int64_t request_us) {
    const auto found = std::find_if(set_ups.begin(), set_ups.end(), [&](const WireSetUp& set_up) {
        return set_up.first_invite_us >= request_us;
    });
    return found == set_ups.end() ? nullptr : &*found;
}

double Percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // Nearest rank, rounded. For 5 values, share 0.5 gives 2.5, cut to index 2, the middle one;
    // share 0.9 gives 4.1, the largest. The min keeps a share above 1 inside the list.
    const auto index = static_cast<size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

}  // namespace bench
