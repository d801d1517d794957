/*
 * Tests blind transfer by the engine against a real Kamailio proxy and baresip far ends, plus a
 * scripted caller that checks the transfer capability flag. Each test dials, waits for the
 * answered status, asks the engine to transfer, and then checks the recorded statuses, hold flags
 * and captured datagrams. TransferTest helpers only read recorders that the HoldTest base exposes:
 * statuses and Datagrams. CapabilityTest fixes the engine's SIP port before Init so that a probe
 * can send straight to it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "hold_fixture.h"
#include "peers/net.h"
#include "peers/sip_probe.h"

namespace telvane {
namespace {

using namespace std::chrono_literals;

// Two different tones let the test tell whose audio the transfer target receives.
constexpr double kFirstToneHz = 1000;
constexpr double kSecondToneHz = 1500;

// baresip as `user`, registered at `proxy`.
peers::BaresipOptions Agent(const peers::Kamailio& proxy, const std::string& user,
                            const std::string& answer_mode, double tone_hz) {
    peers::BaresipOptions options = FarEnd(proxy, answer_mode, tone_hz);
    options.user = user;
    // Only user 1003 gets secret3; every other user gets secret2.
    options.password = user == "1003" ? "secret3" : "secret2";
    return options;
}

class TransferTest : public HoldTest {
  protected:
    // The codes that came with the call's transferring statuses.
    static std::vector<int> TransferringCodes(int id) {
        // Events are kept in recorded order, so front() is the first transferring status and
        // back() the latest.
        std::vector<int> out;
        for (const StatusEvent& event : statuses.Items()) {
            if (event.id == id && event.status == VRX_CALL_STAT_TRANSFERRING) {
                out.push_back(event.code);
            }
        }
        return out;
    }
    // Where the first sent request of `method` stands among the datagrams,
    // and where the answer to the first re-INVITE does.
    static std::ptrdiff_t FirstSent(const std::string& method) {
        const std::vector<Datagram> all = Datagrams();
        const auto at = std::find_if(all.begin(), all.end(), [&](const Datagram& d) {
            return d.sent && d.msg.is_request && d.msg.method == method;
        });
        // A result of -1 means no such request was sent, which makes any comparison with another
        // index meaningful only after both are checked.
        return at == all.end() ? -1 : at - all.begin();
    }
    static std::ptrdiff_t FirstReinviteAnswer() {
        const std::vector<Datagram> all = Datagrams();
        const auto at = std::find_if(all.begin(), all.end(), [&](const Datagram& d) {
            // Only received 200 answers to INVITE count, and a CSeq above 2 is taken as a
            // re-INVITE rather than the call's own setup.
            return !d.sent && !d.msg.is_request && d.msg.code == 200 &&
                   d.msg.CSeqMethod() == "INVITE" && CSeqNumber(d.msg) > 2;
        });
        return at == all.end() ? -1 : at - all.begin();
    }
};

TEST_F(TransferTest, BlindTransferHoldsThenRefersAndTheFarEndsTalk) {
    peers::Kamailio proxy(ThreeAccounts());
    peers::Baresip first(Agent(proxy, "1002", "auto", kFirstToneHz));
    peers::Baresip second(Agent(proxy, "1003", "auto", kSecondToneHz));
    const int id = Dial(proxy, "1002");
    // Pump runs the engine until the predicate holds or the timeout passes; the baresip log is
    // printed only on failure.
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ANSWERED); }, 5s)) << first.Log();
    ASSERT_TRUE(Pump([&] { return !Capabilities(id).empty(); }, 2s));
    // One element means exactly one capability report, and its value 1 means transfer is allowed.
    EXPECT_EQ(Capabilities(id), std::vector<int>{1}) << "baresip allows REFER";
    EXPECT_EQ(Engine::Get().CanTransfer(id), 1);

    // A return of 0 only accepts the request; the hold and the REFER follow asynchronously while
    // Pump runs.
    EXPECT_EQ(Engine::Get().TransferBlind(id, "1003"), 0);
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ENDED); }, 10s)) << first.Log();
    // The first hold flag is 1 because the transfer begins by putting the call on hold.
    EXPECT_EQ(HoldFlags(id).front(), 1);
    ASSERT_GE(FirstReinviteAnswer(), 0);
    // Both values are datagram indices, so a greater REFER index means the REFER went out after
    // the hold was answered.
    EXPECT_GT(FirstSent("REFER"), FirstReinviteAnswer()) << "REFER only once held";
    const std::vector<int> codes = TransferringCodes(id);
    // At least two codes are needed: one for the REFER and one for a NOTIFY.
    ASSERT_GE(codes.size(), 2u);
    EXPECT_EQ(codes.front(), 0) << "the REFER going out";
    EXPECT_EQ(codes.back(), 200) << "the last NOTIFY's fragment";
    EXPECT_TRUE(StatusBefore(id, VRX_CALL_STAT_TRANSFER_COMPLETE, VRX_CALL_STAT_ENDED));
    EXPECT_EQ(CodeWith(id, VRX_CALL_STAT_TRANSFER_COMPLETE), 200);
    // The transferring side's call is over once the transfer completes, so no call is left.
    EXPECT_EQ(LiveCalls(), 0);

    // The second far end is in a call with the first and hears it.
    ASSERT_TRUE(second.WaitEvent("CALL_ESTABLISHED", 5s)) << second.Log();
    // Audio flows for 2.5 s so that the recording holds enough tone to measure.
    std::this_thread::sleep_for(2500ms);
    second.Hangup();
    ASSERT_TRUE(second.WaitEvent("CALL_CLOSED", 5s));
    const std::optional<peers::WavData> heard = second.Received();
    ASSERT_TRUE(heard);
    // More than half of the received audio being the first tone shows that the two far ends are
    // connected to each other.
    EXPECT_GT(peers::SteadyToneShare(*heard, kFirstToneHz), 0.5) << first.Log();
}

TEST_F(TransferTest, TransferToAnUnknownNumberIsRejectedAndTheCallResumes) {
    peers::Kamailio proxy(ThreeAccounts());
    peers::Baresip first(Agent(proxy, "1002", "auto", kFirstToneHz));
    const int id = Dial(proxy, "1002");
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ANSWERED); }, 5s)) << first.Log();
    ASSERT_TRUE(Pump([&] { return Engine::Get().CanTransfer(id) == 1; }, 2s));
    // 1999 has no account at the proxy, so the transferee's attempt to reach it fails.
    EXPECT_EQ(Engine::Get().TransferBlind(id, "1999"), 0);
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_TRANSFER_REJECTED); }, 10s))
        << first.Log();
    // Any final failure code from 300 upward is accepted here.
    EXPECT_GE(CodeWith(id, VRX_CALL_STAT_TRANSFER_REJECTED), 300);
    // It resumes: hold off again and the answered status back.
    ASSERT_TRUE(Pump([&] { return HoldFlags(id) == std::vector<int>{1, 0}; }, 5s));
    ASSERT_TRUE(Pump([&] { return StatusesOf(id).back() == VRX_CALL_STAT_ANSWERED; }, 2s));
    // The original call is still live after the rejection.
    EXPECT_EQ(LiveCalls(), 1);
    EXPECT_EQ(Engine::Get().Hangup(id), 0);
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ENDED); }, 3s));
}

TEST_F(TransferTest, CancelTransferWhileTheTargetRingsReportsCancelled) {
    peers::Kamailio proxy(ThreeAccounts());
    peers::Baresip first(Agent(proxy, "1002", "auto", kFirstToneHz));
    // Manual answer keeps the target ringing for as long as the test needs.
    peers::Baresip second(Agent(proxy, "1003", "manual", kSecondToneHz));
    const int id = Dial(proxy, "1002");
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ANSWERED); }, 5s)) << first.Log();
    ASSERT_TRUE(Pump([&] { return Engine::Get().CanTransfer(id) == 1; }, 2s));
    // Before any transfer exists, cancelling is refused with an incorrect-state error.
    EXPECT_EQ(Engine::Get().CancelTransfer(id), VRX_INCORRECT_CALL_STATE) << "no transfer yet";
    EXPECT_EQ(Engine::Get().TransferBlind(id, "1003"), 0);
    ASSERT_TRUE(second.WaitEvent("CALL_INCOMING", 5s)) << first.Log();
    // While the target rings, the transferee's provisional fragment keeps
    // the transfer open.
    ASSERT_TRUE(Pump([&] { return TransferringCodes(id).size() >= 2; }, 3s)) << first.Log();
    EXPECT_LT(TransferringCodes(id).back(), 200);
    // A predicate that is never true just runs the engine for 500 ms, so that a wrongly completed
    // transfer would have time to show.
    Pump([] { return false; }, 500ms);
    EXPECT_FALSE(HasStatus(id, VRX_CALL_STAT_TRANSFER_COMPLETE));
    EXPECT_EQ(Engine::Get().CancelTransfer(id), 0);
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_TRANSFER_CANCELED); }, 2s));
    // Code 0 marks a local cancel, not one that came from a SIP answer.
    EXPECT_EQ(CodeWith(id, VRX_CALL_STAT_TRANSFER_CANCELED), 0);
    EXPECT_EQ(Engine::Get().CancelTransfer(id), VRX_INCORRECT_CALL_STATE) << "cancelled already";
    // The call resumes and stays: the transferee is not told to give up
    // its attempt (an unsubscribe makes baresip leave the call).
    ASSERT_TRUE(Pump([&] { return HoldFlags(id) == std::vector<int>{1, 0}; }, 3s)) << first.Log();
    ASSERT_TRUE(Pump([&] { return StatusesOf(id).back() == VRX_CALL_STAT_ANSWERED; }, 2s));
    // Another 1.5 s of running shows that the call does not end later by itself.
    Pump([] { return false; }, 1500ms);
    EXPECT_FALSE(HasStatus(id, VRX_CALL_STAT_ENDED)) << first.Log();
    EXPECT_EQ(Engine::Get().Hangup(id), 0);
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ENDED); }, 3s));
}

}  // namespace
}  // namespace telvane

namespace telvane {
namespace {

// Calls to the engine's own SIP port from a scripted caller.
class CapabilityTest : public HoldTest {
  protected:
    // This runs before engine Init, so the listener and the pinned port take effect.
    void BeforeInit() override {
        HoldTest::BeforeInit();
        listener.OnIncomingCall = [](void*, int id, const VrxIncomingCallEvent*) {
            // Every incoming call is answered at once.
            EXPECT_EQ(Engine::Get().Answer(id), 0);
        };
        sip_port = peers::FreeUdpPort();
        // Setting min and max to the same value pins the engine to the one port that the probe
        // targets.
        SetInt(VRX_PARAM_SIP_PORT_MIN, sip_port);
        SetInt(VRX_PARAM_SIP_PORT_MAX, sip_port);
    }
    int sip_port = 0;
};

TEST_F(CapabilityTest, PeerAllowListingReferGivesTheTransferCapability) {
    // The two Allow lists are without and with REFER; the lowercase "refer" still expects flag 1,
    // so method matching must ignore case.
    for (const auto& [allow, flag] : {std::pair<std::string, int>{"INVITE, ACK, BYE, CANCEL", 0},
                                      {"INVITE, ACK, BYE, CANCEL, refer, NOTIFY", 1}}) {
        SCOPED_TRACE(allow);
        // Clearing on each round makes front() this round's report.
        capabilities.Clear();
        peers::SipProbe probe;
        peers::SipRequest invite;
        invite.method = "INVITE";
        invite.uri = "sip:1001@127.0.0.1:" + std::to_string(sip_port);
        invite.from_user = "2005";
        invite.headers = {{"Allow", allow}};
        invite.content_type = "application/sdp";
        // A minimal SDP offer with PCMU, which the engine must accept for the 200 to come back.
        invite.body =
            "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
            "m=audio 40000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
        const std::optional<peers::SipMessage> response = probe.Send(invite, "127.0.0.1", sip_port);
        ASSERT_TRUE(response);
        ASSERT_EQ(response->code, 200);
        probe.SendInDialog("ACK", *response);
        ASSERT_TRUE(Pump([] { return !capabilities.Empty(); }, 2s));
        // Each report pairs a call id with its transfer flag.
        const std::pair<int, int> first = capabilities.Items().front();
        EXPECT_EQ(first.second, flag);
        EXPECT_EQ(Engine::Get().CanTransfer(first.first), flag);
        probe.SendInDialog("BYE", *response);
        // The call must be gone before the next round starts.
        ASSERT_TRUE(Pump([] { return LiveCalls() == 0; }, 2s));
    }
}

}  // namespace
}  // namespace telvane
