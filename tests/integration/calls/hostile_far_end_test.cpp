// Far ends that answer oddly: a hold refused again and again, a 2xx the
// dialog cannot be made of, descriptions that name nowhere to send to.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "hold_fixture.h"
#include "scripted_far_end.h"

namespace telvane {
namespace {

using namespace std::chrono_literals;

class HostileFarEndTest : public ScriptedTransferTest {
  protected:
    // Answers every request `far` has received meanwhile: each INVITE
    // above `after_cseq` with `answer`, BYE with 200; ACKs pass. The count
    // of such INVITEs.
    template <typename Answer>
    static int AnswerInvites(ScriptedFarEnd& far, int& after_cseq, const Answer& answer) {
        int count = 0;
        while (std::optional<peers::ReceivedSip> request = far.sip.NextRequest(1ms, 0)) {
            if (request->msg.method == "BYE") far.sip.Answer(*request, 200);
            if (request->msg.method != "INVITE" || CSeqNumber(request->msg) <= after_cseq) continue;
            after_cseq = CSeqNumber(request->msg);
            ++count;
            answer(*request);
        }
        return count;
    }
    // The codes that came with the call's `status`, in order.
    static std::vector<int> CodesWith(int id, int status) {
        std::vector<int> out;
        for (const StatusEvent& event : statuses.Items()) {
            if (event.id == id && event.status == status) out.push_back(event.code);
        }
        return out;
    }
    // A description at `address` and `port` with PCMU.
    static std::string DescriptionAt(const std::string& address, int port) {
        return "v=0\r\no=far 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 " + address +
               "\r\nt=0 0\r\nm=audio " + std::to_string(port) +
               " RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
    }
    // A 2xx to `invite` with `sdp` and `contact` (the far end's own when
    // not given, none when empty).
    static void AnswerWith(ScriptedFarEnd& far, const peers::ReceivedSip& invite,
                           const std::string& sdp, std::optional<std::string> contact = {}) {
        peers::AnswerParts parts{
            .to_tag = ScriptedFarEnd::kTag, .content_type = "application/sdp", .body = sdp};
        if (!contact) {
            contact = "<sip:1002@" + far.sip.ip() + ":" + std::to_string(far.sip.port()) + ">";
        }
        if (!contact->empty()) parts.headers.emplace_back("Contact", *contact);
        far.sip.Answer(invite, 200, "OK", parts);
    }
    // The ACK and then the BYE the far end receives after answering
    // `invite`, both to `toward` when given; the BYE is answered.
    static void ExpectAckThenBye(ScriptedFarEnd& far, const peers::ReceivedSip& invite,
                                 const std::string& toward = "") {
        const std::optional<peers::ReceivedSip> ack = NextRequest(far.sip);
        ASSERT_TRUE(ack);
        EXPECT_EQ(ack->msg.method, "ACK");
        if (!toward.empty()) {
            EXPECT_EQ(ack->msg.uri, toward);
        }
        EXPECT_EQ(CSeqNumber(ack->msg), CSeqNumber(invite.msg));
        EXPECT_EQ(ack->msg.Header("Call-ID"), invite.msg.Header("Call-ID"));
        const std::optional<peers::ReceivedSip> bye = Next(far, "BYE");
        ASSERT_TRUE(bye);
        EXPECT_GT(CSeqNumber(bye->msg), CSeqNumber(invite.msg));
        if (!toward.empty()) {
            EXPECT_EQ(bye->msg.uri, toward);
        }
        EXPECT_EQ(peers::HeaderParam(bye->msg.Header("To"), "tag"), ScriptedFarEnd::kTag);
        far.sip.Answer(*bye, 200);
    }
};

// A hold the far end will not take ends with the call as it was and its
// status told again with the refusal's code. After a glare or with a short
// retry time the re-INVITE goes once more, no sooner than the seconds the
// retry time starts with, and no more than that.
TEST_F(HostileFarEndTest, RefusedHoldIsGivenUpAndToldWithItsCode) {
    struct Case {
        int code;
        const char* retry_after;  // "" for none
        int reinvites;
        std::chrono::milliseconds spacing{};  // at least, between the two
    };
    const Case cases[] = {
        {491, "", 2},
        {500, "0", 2},
        {500, "3600", 1},
        {500, "", 1},
        {488, "", 1},
        {503, "", 1},
        {500, "2 (maintenance)", 2, 1900ms},
        {500, "3600 (maintenance)", 1},
        {500, "3600;duration=60", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " Retry-After '" + c.retry_after + "'");
        ScriptedFarEnd far;
        const int id = Connect(far);
        int after = CSeqNumber(invites[&far]->msg);
        std::vector<std::chrono::steady_clock::time_point> refused;
        const auto refuse = [&](const peers::ReceivedSip& invite) {
            peers::AnswerParts parts{.to_tag = ScriptedFarEnd::kTag};
            if (*c.retry_after) parts.headers.emplace_back("Retry-After", c.retry_after);
            refused.push_back(std::chrono::steady_clock::now());
            far.sip.Answer(invite, c.code, "Refused", parts);
        };
        EXPECT_EQ(Engine::Get().Hold(id), 0);
        int reinvites = 0;
        ASSERT_TRUE(Pump(
            [&] {
                reinvites += AnswerInvites(far, after, refuse);
                return CodesWith(id, VRX_CALL_STAT_ANSWERED).size() == 2;
            },
            c.spacing + 6s));
        EXPECT_EQ(CodesWith(id, VRX_CALL_STAT_ANSWERED), (std::vector<int>{200, c.code}));
        Pump([&] { return (reinvites += AnswerInvites(far, after, refuse)) > c.reinvites; }, 700ms);
        EXPECT_EQ(reinvites, c.reinvites);
        if (refused.size() == 2) {
            EXPECT_GE(refused[1] - refused[0], c.spacing);
        }
        EXPECT_TRUE(HoldFlags(id).empty());
        EXPECT_EQ(StatusesOf(id).back(), VRX_CALL_STAT_ANSWERED);
        EXPECT_TRUE(Hears(far)) << "not held after the refusal";
        HangUp(far, id);
    }
}

// A 2xx without a Contact we can send to (none, an unreadable one, or a
// well-formed one that names no SIP address reachable over this call's
// transport) makes no call here; the far end still has one until we
// acknowledge its answer and say goodbye, toward where the INVITE went.
TEST_F(HostileFarEndTest, AnswerWithoutContactIsAcknowledgedAndLeft) {
    for (const std::string contact :
         {"", "<no uri here", "<tel:+1234>", "<mailto:far@example.org>",
          "<sips:1002@127.0.0.1:5061>", "<sip:1002@127.0.0.1:5062;transport=tcp>"}) {
        SCOPED_TRACE("Contact '" + contact + "'");
        ScriptedFarEnd far;
        const int id = Dial(far.sip.ip(), far.sip.port(), "1002");
        const std::optional<peers::ReceivedSip> invite = Next(far, "INVITE");
        ASSERT_TRUE(invite);
        AnswerWith(far, *invite, far.AnswerTo(invite->msg.body), contact);
        ExpectAckThenBye(far, *invite, invite->msg.uri);
        ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ENDED); }, 2s));
        EXPECT_EQ(LiveCalls(), 0);
        std::optional<peers::ReceivedSip> more;
        Pump([&] { return (more = far.sip.NextRequest(10ms, 0)).has_value(); }, 300ms);
        EXPECT_FALSE(more) << "then nothing, yet " << more->msg.method;
    }
    // A Contact we can send to still makes the call.
    ScriptedFarEnd far;
    const int id = Connect(far);
    EXPECT_TRUE(Hears(far));
    HangUp(far, id);
}

// An answer naming an address or port the voice kit cannot send to ends the
// call, toward the far end and for the program, which learns why; so does
// such an answer to the re-INVITE that takes the call off hold.
TEST_F(HostileFarEndTest, AnswerThatCannotBeSentToEndsTheCall) {
    struct Case {
        const char* address;
        int port;
    };
    for (const Case& c :
         {Case{"far.example", 4000}, Case{"999.1.1.1", 4000}, Case{"127.0.0.1", 65535}}) {
        for (const bool on_resume : {false, true}) {
            SCOPED_TRACE(std::string(c.address) + ":" + std::to_string(c.port) +
                         (on_resume ? " on resume" : ""));
            ScriptedFarEnd far;
            int id = 0;
            std::optional<peers::ReceivedSip> invite;
            if (on_resume) {
                id = Connect(far);
                EXPECT_EQ(Engine::Get().Hold(id), 0);
                ExpectReinvite(far, true);
                ASSERT_TRUE(Pump([&] { return HoldFlags(id) == std::vector<int>{1}; }, 2s));
                EXPECT_EQ(Engine::Get().Unhold(id), 0);
            } else {
                id = Dial(far.sip.ip(), far.sip.port(), "1002");
            }
            invite = Next(far, "INVITE", on_resume ? CSeqNumber(invites[&far]->msg) + 1 : 0);
            ASSERT_TRUE(invite);
            AnswerWith(far, *invite, DescriptionAt(c.address, c.port));
            ExpectAckThenBye(far, *invite);
            ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ENDED); }, 2s));
            EXPECT_EQ(CodeWith(id, VRX_CALL_STAT_ENDED), 488);
            EXPECT_EQ(ReasonWith(id, VRX_CALL_STAT_ENDED), "Not Acceptable Here");
            EXPECT_EQ(LiveCalls(), 0);
        }
    }
}

// A re-offer that cannot be sent to is refused and the call goes on as it
// was, its voice still reaching the far end.
TEST_F(HostileFarEndTest, RefusedReofferKeepsTheCallSending) {
    ScriptedFarEnd far;
    const int id = Connect(far);
    ASSERT_TRUE(Hears(far));
    const std::optional<peers::SipMessage> refused =
        far.sip.SendAsCallee(*invites[&far], ScriptedFarEnd::kTag, "INVITE", {}, "application/sdp",
                             DescriptionAt("far.example", 4000));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, 488);
    EXPECT_TRUE(Hears(far)) << "silent after the refused offer";
    EXPECT_EQ(StatusesOf(id).back(), VRX_CALL_STAT_ANSWERED);
    HangUp(far, id);
}

}  // namespace
}  // namespace telvane
