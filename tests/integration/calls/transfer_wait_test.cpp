#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "scripted_far_end.h"

namespace telvane {
namespace {

using namespace std::chrono_literals;

// A transfer whose transferee goes quiet after its first news counts as
// refused a minute after that news, and the call resumes.
TEST_F(ScriptedTransferTest, TransferWithoutOutcomeIsRefusedAfterAMinute) {
    ScriptedFarEnd far;
    const int id = Connect(far);
    EXPECT_EQ(Engine::Get().TransferBlind(id, "1003"), 0);
    ExpectReinvite(far, true);
    const std::optional<peers::ReceivedSip> refer = Next(far, "REFER");
    ASSERT_TRUE(refer);
    far.sip.Answer(*refer, 202, "Accepted");
    ASSERT_TRUE(far.Notify(*invites[&far], 100, "Trying", false));
    const auto news = std::chrono::steady_clock::now();
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_TRANSFER_REJECTED); }, 65s));
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - news).count();
    EXPECT_GT(waited, 59.5);
    EXPECT_LT(waited, 61.5);
    ExpectReinvite(far, false, CSeqNumber(refer->msg));
    ASSERT_TRUE(Pump([&] { return StatusesOf(id).back() == VRX_CALL_STAT_ANSWERED; }, 2s));
    EXPECT_TRUE(Hears(far));
    HangUp(far, id);
}

}  // namespace
}  // namespace telvane
