#include <gtest/gtest.h>

#include <cstdint>

#include "net/arrival_clock.h"

namespace voicekit {
namespace {

constexpr std::int64_t kMs = 1000000;

// The clocks as a scripted machine shows them: the monotonic one, and the
// real-time one's lead over it.
std::int64_t g_monotonic_ns = 0;
std::int64_t g_lead_ns = 0;
std::int64_t ScriptedClock(clockid_t clock) {
    return clock == CLOCK_REALTIME ? g_monotonic_ns + g_lead_ns : g_monotonic_ns;
}

timespec RealTimeAt(std::int64_t monotonic_ns, std::int64_t lead_ns) {
    const std::int64_t real = monotonic_ns + lead_ns;
    return timespec{static_cast<time_t>(real / 1000000000), static_cast<long>(real % 1000000000)};
}

// Bound at 100 ms with the real-time clock 1000 s ahead; one read at 200 ms
// that may stop at its batch limit (the earlier reads' lower bound), then
// the read whose datagram is placed.
TEST(ArrivalClock, PlacesEachArrivalBetweenTheLastEmptyingReadAndItsOwn) {
    constexpr std::int64_t kLead = 1000000 * kMs;
    struct Case {
        const char* name;
        bool first_read_drained;
        std::int64_t lead_at_read;  // the real-time clock's lead at the second read (300 ms)
        std::int64_t stamped_at;    // monotonic, the stamp taken with kLead; -1 for no stamp
        std::int64_t expected;
    };
    const Case cases[] = {
        {"stamped between the reads", true, kLead, 250 * kMs, 250 * kMs},
        {"no stamp", true, kLead, -1, 300 * kMs},
        {"stamped before the last emptying read", true, kLead, 150 * kMs, 200 * kMs},
        {"left behind by a read at its limit", false, kLead, 150 * kMs, 150 * kMs},
        {"stamped before the bind", false, kLead, 50 * kMs, 100 * kMs},
        {"stamped after the read", true, kLead, 310 * kMs, 300 * kMs},
        {"clock slewed within the tolerance", true, kLead + kMs / 2, 250 * kMs,
         250 * kMs - kMs / 2},
        {"clock stepped a second forward", true, kLead + 1000 * kMs, 250 * kMs, 300 * kMs},
        {"clock stepped 2 ms back", true, kLead - 2 * kMs, 250 * kMs, 300 * kMs},
        {"stepped, left behind at a limit", false, kLead + 2 * kMs, 150 * kMs, 300 * kMs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_lead_ns = kLead;
        g_monotonic_ns = 100 * kMs;
        ArrivalClock clock(&ScriptedClock);
        g_monotonic_ns = 200 * kMs;
        clock.BeforeRead();
        clock.AfterRead(c.first_read_drained);
        g_monotonic_ns = 300 * kMs;
        g_lead_ns = c.lead_at_read;
        clock.BeforeRead();
        clock.AfterRead(true);
        const timespec stamp = RealTimeAt(c.stamped_at, kLead);
        EXPECT_EQ(clock.ArrivalNs(c.stamped_at < 0 ? nullptr : &stamp), c.expected);
    }
}

}  // namespace
}  // namespace voicekit
