#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "hold_fixture.h"
#include "peers/net.h"
#include "scripted_far_end.h"

namespace telvane {
namespace {

using namespace std::chrono_literals;

// Seconds since `start`.
double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Share of the 100 ms blocks in [from, to) seconds that carry `hz`.
double ToneBlocks(const peers::WavData& heard, double hz, double from, double to) {
    const std::vector<double> shares = peers::ToneShares(heard, hz, 0.1);
    int with = 0;
    int all = 0;
    for (std::size_t block = static_cast<std::size_t>(from * 10);
         block < shares.size() && block < static_cast<std::size_t>(to * 10); ++block) {
        ++all;
        if (shares[block] > 0.5) ++with;
    }
    return all == 0 ? 0 : static_cast<double>(with) / all;
}

TEST_F(HoldTest, HoldSendsOneReinviteTheFarEndStopsHearingUsAndUnholdBringsUsBack) {
    peers::Kamailio proxy(Accounts());
    peers::Baresip far(FarEnd(proxy, "auto"));
    const int id = Dial(proxy, "1002");
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ANSWERED); }, 5s)) << far.Log();
    const auto answered = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(2s);

    EXPECT_EQ(Engine::Get().Hold(id), 0);
    EXPECT_EQ(Engine::Get().Hold(id), 0) << "a second Hold changes nothing";
    ASSERT_TRUE(Pump([&] { return HoldFlags(id) == std::vector<int>{1}; }, 3s))
        << (HoldFlags(id).empty() ? -1 : HoldFlags(id).back());
    const double held_at = Since(answered);
    Pump([] { return false; }, 300ms);
    EXPECT_EQ(SentInvites(), 2u) << "one re-INVITE for two Holds";
    std::this_thread::sleep_for(3s);

    const double resumed_at = Since(answered);
    EXPECT_EQ(Engine::Get().Unhold(id), 0);
    ASSERT_TRUE(Pump([&] { return HoldFlags(id) == std::vector<int>{1, 0}; }, 3s)) << far.Log();
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(SentInvites(), 3u);
    EXPECT_TRUE(OfferVersionsRise());
    EXPECT_EQ(Engine::Get().Hangup(id), 0);
    ASSERT_TRUE(far.WaitEvent("CALL_CLOSED", 5s)) << far.Log();

    const double call_seconds = Since(answered);
    // baresip's recording of what it received skips the time no packets
    // came: our tone covers the call less the time held, and it is there
    // again at the end.
    const std::optional<peers::WavData> received = far.Received();
    ASSERT_TRUE(received);
    const double held_seconds = resumed_at - held_at;
    const double heard = peers::SecondsOfTone(*received, kOurToneHz);
    EXPECT_LT(heard, call_seconds - held_seconds + 0.8) << "nothing of ours while held";
    EXPECT_GT(heard, call_seconds - held_seconds - 1.5);
    const double length = static_cast<double>(received->samples.size()) / received->sample_rate;
    EXPECT_GT(ToneBlocks(*received, kOurToneHz, length - 2.0, length - 0.3), 0.8)
        << "heard again after Unhold";
}

TEST_F(HoldTest, HoldDuringAnOutstandingReinviteWaitsForItsAnswer) {
    peers::Kamailio proxy(Accounts());
    peers::Baresip far(FarEnd(proxy, "auto"));
    const int id = Dial(proxy, "1002");
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ANSWERED); }, 5s)) << far.Log();
    EXPECT_EQ(Engine::Get().Hold(id), 0);
    EXPECT_EQ(Engine::Get().Unhold(id), 0) << "while the hold re-INVITE is out";
    ASSERT_TRUE(Pump([&] { return SentInvites() == 3u && HoldFlags(id).size() == 2; }, 5s))
        << far.Log();
    EXPECT_EQ(HoldFlags(id), (std::vector<int>{1, 0}));
    // The resuming re-INVITE went out only after the answer to the first.
    EXPECT_EQ(InviteExchange(),
              (std::vector<std::string>{"INVITE 1", "200 1", "INVITE 2", "200 2"}));
    EXPECT_EQ(Engine::Get().Hangup(id), 0);
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ENDED); }, 3s));
}

TEST_F(HoldTest, FarEndHoldingUsIsReportedAsRemoteHold) {
    peers::Kamailio proxy(Accounts());
    peers::Baresip far(FarEnd(proxy, "auto"));
    const int id = Dial(proxy, "1002");
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ANSWERED); }, 5s)) << far.Log();
    ASSERT_TRUE(far.Command("hold").ok) << far.Log();
    ASSERT_TRUE(Pump([&] { return HoldFlags(id) == std::vector<int>{2}; }, 3s)) << far.Log();
    ASSERT_TRUE(far.Command("resume").ok) << far.Log();
    ASSERT_TRUE(Pump([&] { return HoldFlags(id) == std::vector<int>{2, 0}; }, 3s)) << far.Log();
    EXPECT_EQ(Engine::Get().Hangup(id), 0);
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ENDED); }, 3s));
}

// Calls to the engine's own SIP port from a scripted caller, which the
// listener rings and the test answers.
class IncomingHoldTest : public HoldTest {
  protected:
    static inline std::atomic<int> offered{0};

    void BeforeInit() override {
        HoldTest::BeforeInit();
        offered = 0;
        listener.OnIncomingCall = [](void*, int id, const VrxIncomingCallEvent*) {
            EXPECT_EQ(Engine::Get().Ring(id), 0);
            offered = id;
        };
        sip_port = peers::FreeUdpPort();
        SetInt(VRX_PARAM_SIP_PORT_MIN, sip_port);
        SetInt(VRX_PARAM_SIP_PORT_MAX, sip_port);
    }
    int sip_port = 0;
};

// A hold asked for while the call rings, or once it is answered but not yet
// acknowledged, holds the call by re-INVITE as soon as the ACK has come.
TEST_F(IncomingHoldTest, HoldBeforeTheAckGoesOutOnceTheCallStands) {
    for (const bool hold_first : {true, false}) {
        SCOPED_TRACE(hold_first ? "held while ringing" : "held once answered");
        holds.Clear();
        offered = 0;
        ScriptedFarEnd caller;
        peers::SipRequest invite;
        invite.method = "INVITE";
        invite.uri = "sip:1001@127.0.0.1:" + std::to_string(sip_port);
        invite.from_user = "2007";
        invite.content_type = "application/sdp";
        invite.body = caller.AnswerTo("");
        std::optional<peers::SipMessage> answer;
        std::thread calling([&] { answer = caller.sip.Send(invite, "127.0.0.1", sip_port, 5s); });
        const bool rung = Pump([] { return offered != 0; }, 3s);
        const int id = offered;
        if (hold_first) {
            EXPECT_EQ(Engine::Get().Hold(id), 0);
        }
        EXPECT_EQ(Engine::Get().Answer(id), 0);
        if (!hold_first) {
            EXPECT_EQ(Engine::Get().Hold(id), 0);
        }
        calling.join();
        ASSERT_TRUE(rung);
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->code, 200);
        Pump([] { return false; }, 300ms);
        EXPECT_FALSE(caller.sip.NextRequest(1ms, 0)) << "nothing before the ACK";

        caller.sip.SendInDialog("ACK", *answer);
        const std::optional<peers::ReceivedSip> reinvite = NextRequest(caller.sip);
        ASSERT_TRUE(reinvite);
        ASSERT_EQ(reinvite->msg.method, "INVITE");
        EXPECT_NE(reinvite->msg.body.find("a=sendonly"), std::string::npos) << reinvite->msg.body;
        caller.Answer(*reinvite);
        ASSERT_TRUE(Pump([&] { return HoldFlags(id) == std::vector<int>{1}; }, 3s));

        EXPECT_EQ(Engine::Get().Hangup(id), 0);
        std::optional<peers::ReceivedSip> bye = NextRequest(caller.sip);
        while (bye && bye->msg.method != "BYE") bye = NextRequest(caller.sip);  // the ACK
        ASSERT_TRUE(bye);
        caller.sip.Answer(*bye, 200);
        ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ENDED); }, 3s));
    }
}

}  // namespace
}  // namespace telvane
