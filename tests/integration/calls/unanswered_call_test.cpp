/*
 * Checks two ways an outgoing call through Kamailio ends with 408 Request Timeout. In one, the far
 * end rings and never answers before the proxy's INVITE timer runs out. In the other, the
 * registered contact's port is closed. The first test also reads the loudspeaker recording to show
 * that the ring-back stops when the call ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "engine_call_fixture.h"
#include "peers/baresip.h"
#include "peers/kamailio.h"
#include "peers/sip_probe.h"

namespace telvane {
namespace {

using namespace std::chrono_literals;

using UnansweredCallTest = EngineCallTest;

// Kamailio gives up on a far end that rings and never answers.
TEST_F(UnansweredCallTest, NoAnswerEndsWithRequestTimeoutAndStopsTheRingBack) {
    peers::KamailioOptions options = Accounts();
    // The proxy waits only 1 s for a final answer, so the 408 comes well before the ring-back's
    // first burst ends.
    options.fr_inv_timer_ms = 1000;
    peers::Kamailio proxy(options);
    peers::Baresip far(FarEnd(proxy, "manual"));
    const int id = Dial(proxy, "1002");
    ASSERT_TRUE(far.WaitEvent("CALL_INCOMING", 5s)) << far.Log();
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_RINGING); }, 3s));
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ENDED); }, 5s));
    const std::vector<int> seen = StatusesOf(id);
    ASSERT_GE(seen.size(), 2u);
    // The status just before the last one, ENDED, is FAILED.
    EXPECT_EQ(seen[seen.size() - 2], VRX_CALL_STAT_FAILED);
    EXPECT_EQ(CodeWith(id, VRX_CALL_STAT_FAILED), 408);
    EXPECT_EQ(CodeWith(id, VRX_CALL_STAT_ENDED), 408);
    EXPECT_EQ(LiveCalls(), 0);
    EXPECT_TRUE(far.WaitEvent("CALL_CLOSED", 3s)) << "the far end stops ringing";

    // The ring-back's first burst lasts 2 s: the call ended well inside it,
    // and the burst is cut there.
    Pump([] { return false; }, 1500ms);
    Engine::Get().Terminate();
    const std::optional<peers::WavData> heard = peers::ReadWav(loudspeaker());
    ASSERT_TRUE(heard);
    const auto first = std::find_if(heard->samples.begin(), heard->samples.end(),
                                    [](float sample) { return std::abs(sample) > 0.01f; });
    const auto last = std::find_if(heard->samples.rbegin(), heard->samples.rend(),
                                   [](float sample) { return std::abs(sample) > 0.01f; });
    ASSERT_NE(first, heard->samples.end()) << "no ring-back";
    // This is the span from the first to the last sample above 0.01, because last.base() points
    // one past the last loud sample; for example, 8000 samples at 8000 Hz give 1.0 s.
    const double seconds = static_cast<double>(last.base() - first) / heard->sample_rate;
    EXPECT_GT(seconds, 0.5);
    // A limit below the 2 s burst shows that the tone was cut, not played out.
    EXPECT_LT(seconds, 1.8) << "the ring-back stops with the call";
}

// The registered contact is gone: its port is closed.
TEST_F(UnansweredCallTest, DeadRegisteredContactEndsWithRequestTimeout) {
    peers::KamailioOptions options = Accounts();
    // The proxy waits only 1 s for any reply from the contact.
    options.fr_timer_ms = 1000;
    peers::Kamailio proxy(options);
    {
        peers::SipProbe gone;
        peers::SipRequest reg{.method = "REGISTER",
                              .uri = "sip:" + proxy.hostport(),
                              .to_uri = "sip:1002@" + proxy.hostport(),
                              .from_user = "1002",
                              .password = "secret2",
                              .headers = {{"Expires", "300"}}};
        const std::optional<peers::SipMessage> registered =
            gone.Send(reg, proxy.ip(), proxy.port());
        ASSERT_TRUE(registered);
        ASSERT_EQ(registered->code, 200);
    }
    // Exactly one contact means the call can only go to the dead one.
    ASSERT_EQ(proxy.Contacts("1002").size(), 1u);

    const int id = Dial(proxy, "1002");
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ENDED); }, 5s));
    // The proxy's TRYING still arrives before the timeout.
    EXPECT_TRUE(HasStatus(id, VRX_CALL_STAT_TRYING));
    EXPECT_EQ(CodeWith(id, VRX_CALL_STAT_FAILED), 408);
    EXPECT_EQ(CodeWith(id, VRX_CALL_STAT_ENDED), 408);
    EXPECT_EQ(LiveCalls(), 0);
}

}  // namespace
}  // namespace telvane
