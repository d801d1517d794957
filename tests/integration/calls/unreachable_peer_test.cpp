#include <gtest/gtest.h>

#include "engine_call_fixture.h"
#include "peers/net.h"

namespace telvane {
namespace {

using namespace std::chrono_literals;

using UnreachablePeerTest = EngineCallTest;

// Nothing listens where the call goes and no proxy stands between: the
// INVITE transaction runs out (64 T1, about 32 s) with no answer at all.
TEST_F(UnreachablePeerTest, CallToAClosedPortFailsWithRequestTimeout) {
    const uint16_t closed = peers::FreeUdpPort();
    const int id = Dial("127.0.0.1", closed, "1002");
    ASSERT_GT(id, 0);
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ENDED); }, 40s));
    const std::vector<int> seen = StatusesOf(id);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[seen.size() - 2], VRX_CALL_STAT_FAILED);
    EXPECT_EQ(CodeWith(id, VRX_CALL_STAT_FAILED), 408);
    EXPECT_EQ(CodeWith(id, VRX_CALL_STAT_ENDED), 408);
    EXPECT_EQ(ReasonWith(id, VRX_CALL_STAT_ENDED), "Request Timeout");
    EXPECT_EQ(LiveCalls(), 0);
}

}  // namespace
}  // namespace telvane
