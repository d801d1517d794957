#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hold_fixture.h"
#include "peers/net.h"
#include "scripted_far_end.h"

namespace telvane {
namespace {

using namespace std::chrono_literals;

// Calls of the engine to far ends of the test's own, which play what
// baresip cannot: answers held back or refused, the transferee of an
// attended transfer.
class ScriptedTransferTest : public HoldTest {
  protected:
    // The next request of `method` the far end receives, unanswered;
    // retransmissions and other methods are passed over.
    static std::optional<peers::ReceivedSip> Next(ScriptedFarEnd& far, const std::string& method,
                                                  int after_cseq = 0) {
        for (;;) {
            std::optional<peers::ReceivedSip> request = NextRequest(far.sip);
            if (!request) return request;
            if (request->msg.method == method && CSeqNumber(request->msg) > after_cseq) {
                return request;
            }
        }
    }
    // A call to `far`, answered.
    int Connect(ScriptedFarEnd& far) {
        const int id = Dial(far.sip.ip(), far.sip.port(), "1002");
        invites[&far] = Next(far, "INVITE");
        EXPECT_TRUE(invites[&far]);
        if (!invites[&far]) return id;
        far.Answer(*invites[&far]);
        EXPECT_TRUE(Next(far, "ACK"));
        EXPECT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ANSWERED); }, 3s));
        return id;
    }
    // The far end's answer to a re-INVITE that holds (or resumes) the call.
    static void ExpectReinvite(ScriptedFarEnd& far, bool hold, int after_cseq = 0) {
        std::optional<peers::ReceivedSip> reinvite = Next(far, "INVITE", after_cseq);
        ASSERT_TRUE(reinvite);
        EXPECT_EQ(reinvite->msg.body.find("a=sendonly") != std::string::npos, hold)
            << reinvite->msg.body;
        far.Answer(*reinvite);
        ASSERT_TRUE(Next(far, "ACK"));
    }
    // Whether RTP reaches `far` steadily over half a second.
    static bool Hears(ScriptedFarEnd& far) {
        far.TakePackets();
        Pump([] { return false; }, 500ms);
        return far.TakePackets() >= 15;
    }

    // Hangs the call up, the far end answering its BYE.
    static void HangUp(ScriptedFarEnd& far, int id) {
        EXPECT_EQ(Engine::Get().Hangup(id), 0);
        const std::optional<peers::ReceivedSip> bye = Next(far, "BYE");
        ASSERT_TRUE(bye);
        far.sip.Answer(*bye, 200);
        ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ENDED); }, 3s));
    }

    std::map<ScriptedFarEnd*, std::optional<peers::ReceivedSip>> invites;
};

TEST_F(ScriptedTransferTest, HoldWaitsForTheOutstandingReinviteBeforeTheNext) {
    ScriptedFarEnd far;
    const int id = Connect(far);
    EXPECT_EQ(Engine::Get().Hold(id), 0);
    const std::optional<peers::ReceivedSip> hold = Next(far, "INVITE");
    ASSERT_TRUE(hold);
    EXPECT_NE(hold->msg.body.find("c=IN IP4 0.0.0.0"), std::string::npos) << hold->msg.body;
    EXPECT_NE(hold->msg.body.find("a=sendonly"), std::string::npos);
    EXPECT_EQ(Engine::Get().Unhold(id), 0) << "while the far end has not answered yet";
    // Nothing but the first one again (retransmitted) while it is out.
    Pump([] { return false; }, 1200ms);
    while (std::optional<peers::ReceivedSip> early = far.sip.NextRequest(1ms, 0)) {
        EXPECT_EQ(CSeqNumber(early->msg), CSeqNumber(hold->msg)) << early->msg.method;
    }
    EXPECT_TRUE(HoldFlags(id).empty());
    far.Answer(*hold);
    ASSERT_TRUE(Next(far, "ACK"));
    ExpectReinvite(far, false, CSeqNumber(hold->msg));
    ASSERT_TRUE(Pump([&] { return HoldFlags(id).size() == 2; }, 3s));
    EXPECT_EQ(HoldFlags(id), (std::vector<int>{1, 0}));
    EXPECT_TRUE(OfferVersionsRise());
    HangUp(far, id);
}

// A REFER the transferee refuses ends the transfer: both calls resume and
// carry voice again.
TEST_F(ScriptedTransferTest, RefusedReferResumesBothCallsOfAnAttendedTransfer) {
    ScriptedFarEnd transferee;
    ScriptedFarEnd target;
    const int first = Connect(transferee);
    const int second = Connect(target);
    ASSERT_TRUE(Hears(transferee) && Hears(target));
    EXPECT_EQ(Engine::Get().TransferAttended(first, second), 0);
    ExpectReinvite(transferee, true);
    ExpectReinvite(target, true);
    const std::optional<peers::ReceivedSip> refer = Next(transferee, "REFER");
    ASSERT_TRUE(refer);
    EXPECT_FALSE(Hears(transferee) || Hears(target)) << "held while the transfer runs";
    transferee.sip.Answer(*refer, 403, "Forbidden");
    for (const int id : {first, second}) {
        ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_TRANSFER_REJECTED); }, 3s));
    }
    EXPECT_EQ(CodeWith(first, VRX_CALL_STAT_TRANSFER_REJECTED), 403);
    ExpectReinvite(transferee, false, CSeqNumber(refer->msg));
    ExpectReinvite(target, false);
    for (const int id : {first, second}) {
        ASSERT_TRUE(Pump([&] { return StatusesOf(id).back() == VRX_CALL_STAT_ANSWERED; }, 3s))
            << StatusesOf(id).back();
        EXPECT_EQ(HoldFlags(id), (std::vector<int>{1, 0}));
    }
    EXPECT_TRUE(Hears(transferee) && Hears(target)) << "voice again after the refusal";
    HangUp(transferee, first);
    HangUp(target, second);
}

}  // namespace
}  // namespace telvane
