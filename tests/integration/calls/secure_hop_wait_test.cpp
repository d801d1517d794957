// A far end's own sips: address whose TLS handshake never ends, and a host
// that leaves the call be: the call is given up where the INVITE went once
// the time a request is given has passed.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "secure_far_end.h"

namespace telvane {
namespace {

using namespace std::chrono_literals;

using SecureHopWaitTest = SecureFarEndTest;

// A hold asked for meanwhile waits for the connection and goes nowhere:
// the ACK and the BYE reach the INVITE's target 32 s after the answer, and
// the host hears the call end.
TEST_F(SecureHopWaitTest, SipsAddressNeverConnectingIsLeftAtTheBound) {
    peers::TlsSipPeer target = Listener("server");
    peers::TlsSipPeer own = Listener("server");
    peers::HeldRelay relay(own.ip(), own.port());
    ScriptedFarEnd far;
    std::optional<peers::TlsSipRequest> invite;
    const auto answered = std::chrono::steady_clock::now();
    const int id = AnsweredFromAHeldAddress(target, relay, far, invite);
    ASSERT_TRUE(invite);
    EXPECT_EQ(Engine::Get().Hold(id), 0);

    const std::optional<peers::TlsSipRequest> ack =
        NextOf(target, "ACK", 0, std::chrono::seconds(40));
    ASSERT_TRUE(ack) << "no ACK at the INVITE's target";
    const auto waited = std::chrono::steady_clock::now() - answered;
    EXPECT_GE(waited, 31s);
    EXPECT_LE(waited, 36s);
    EXPECT_EQ(CSeqNumber(ack->msg), CSeqNumber(invite->msg));
    const std::optional<peers::TlsSipRequest> bye = NextOf(target, "BYE");
    ASSERT_TRUE(bye);
    target.Answer(*bye, 200);
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ENDED); }, 3s));
    EXPECT_EQ(LiveCalls(), 0);
    EXPECT_TRUE(MethodsWithin(target, 300ms).empty()) << "then nothing";
    EXPECT_EQ(own.Handshakes(), 0);
}

}  // namespace
}  // namespace telvane
