/*
 * Drives the engine's hold, transfer and redirect handling against far ends the test scripts
 * itself, and in one test against linphonec behind Kamailio. A test calls the engine's API, reads
 * with Next each request the engine sends, and answers it with a chosen code and body. Pump
 * delivers the engine's events while the test waits for statuses such as answered, transferring or
 * ended. A re-INVITE must be answered and its ACK read before the next request is expected.
 * Listener callbacks set in BeforeInit run on the event-delivering thread and fill static lists
 * the test reads afterwards.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hold_fixture.h"
#include "peers/linphonec.h"
#include "peers/net.h"
#include "scripted_far_end.h"

namespace telvane {
namespace {

using namespace std::chrono_literals;

TEST_F(ScriptedTransferTest, HoldWaitsForTheOutstandingReinviteBeforeTheNext) {
    ScriptedFarEnd far;
    const int id = Connect(far);
    EXPECT_EQ(Engine::Get().Hold(id), 0);
    const std::optional<peers::ReceivedSip> hold = Next(far, "INVITE");
    ASSERT_TRUE(hold);
    EXPECT_NE(hold->msg.body.find("c=IN IP4 0.0.0.0"), std::string::npos) << hold->msg.body;
    EXPECT_NE(hold->msg.body.find("a=sendonly"), std::string::npos);
    // Unhold is accepted at once, but its re-INVITE must wait until the hold's transaction has a
    // final answer.
    EXPECT_EQ(Engine::Get().Unhold(id), 0) << "while the far end has not answered yet";
    // Nothing but the first one again (retransmitted) while it is out.
    Pump([] { return false; }, 1200ms);
    // Whatever arrived during the wait must share the hold's CSeq, so it can only be that INVITE
    // retransmitted, never a second request.
    while (std::optional<peers::ReceivedSip> early = far.sip.NextRequest(1ms, 0)) {
        EXPECT_EQ(CSeqNumber(early->msg), CSeqNumber(hold->msg)) << early->msg.method;
    }
    // No hold is reported while the far end has yet to answer.
    EXPECT_TRUE(HoldFlags(id).empty());
    far.Answer(*hold);
    ASSERT_TRUE(Next(far, "ACK"));
    // after_cseq passes over leftover retransmissions of the hold, so the INVITE taken must be a
    // newer one; it must resume.
    ExpectReinvite(far, false, CSeqNumber(hold->msg));
    ASSERT_TRUE(Pump([&] { return HoldFlags(id).size() == 2; }, 3s));
    // One hold and then one resume, reported in that order.
    EXPECT_EQ(HoldFlags(id), (std::vector<int>{1, 0}));
    EXPECT_TRUE(OfferVersionsRise());
    HangUp(far, id);
}

// The program learns whether an answered call can be transferred before it
// learns that the call is answered.
class ConnectOrderTest : public ScriptedTransferTest {
  protected:
    // For each transfer capability event: whether the call's answer had
    // come before it. Written on the thread that delivers the events.
    static inline std::mutex answered_lock;
    // Static because the listener lambda captures nothing; one entry per capability event, in
    // arrival order.
    static inline std::vector<bool> answered_before;

    void BeforeInit() override {
        ScriptedTransferTest::BeforeInit();
        // Statics outlive a test, so the list is emptied before each engine start.
        answered_before.clear();
        listener.OnCallDetail = [](void*, int code, const void* block) {
            if (code != VRX_DETAIL_TRANSFER_CAPABILITY) return;
            const auto* capability = static_cast<const VrxTransferCapability*>(block);
            capabilities.Add({capability->call_id, capability->can_transfer});
            // Read when the capability event arrives: true only if the answered status was already
            // recorded by then.
            const bool answered = HasStatus(capability->call_id, VRX_CALL_STAT_ANSWERED);
            std::lock_guard guard(answered_lock);
            answered_before.push_back(answered);
        };
    }
    // Returns a copy taken under the lock, so the caller never reads the vector while the listener
    // writes it.
    static std::vector<bool> AnsweredBefore() {
        std::lock_guard guard(answered_lock);
        return answered_before;
    }
};

TEST_F(ConnectOrderTest, TransferCapabilityComesBeforeTheAnswer) {
    ScriptedFarEnd far;
    const int id = Connect(far);
    // Exactly one capability event for the call, and it allows a transfer.
    EXPECT_EQ(Capabilities(id), std::vector<int>{1});
    // That single event arrived before the answered status.
    EXPECT_EQ(AnsweredBefore(), std::vector<bool>{false});
    HangUp(far, id);
}

// A far end that refuses a re-INVITE keeps the call as it was: another
// Hold asks again, and a transfer waiting for the hold fails and resumes.
TEST_F(ScriptedTransferTest, RefusedReinviteLeavesTheCallAsItWas) {
    ScriptedFarEnd far;
    const int id = Connect(far);
    EXPECT_EQ(Engine::Get().Hold(id), 0);
    std::optional<peers::ReceivedSip> hold = Next(far, "INVITE");
    ASSERT_TRUE(hold);
    // 488 refuses the hold; the engine still ACKs the non-2xx answer, as the next line requires.
    far.Answer(*hold, 488, "Not Acceptable Here");
    ASSERT_TRUE(Next(far, "ACK"));
    // Media keeps flowing after the refusal: Hears needs at least 15 packets in half a second.
    EXPECT_TRUE(Hears(far)) << "not held after the refusal";
    EXPECT_TRUE(HoldFlags(id).empty());
    EXPECT_EQ(Engine::Get().Hold(id), 0);
    // A second Hold sends a fresh hold re-INVITE with a higher CSeq than the refused one, and this
    // time it is accepted.
    ExpectReinvite(far, true, CSeqNumber(hold->msg));
    ASSERT_TRUE(Pump([&] { return HoldFlags(id) == std::vector<int>{1}; }, 2s));
    EXPECT_EQ(Engine::Get().Unhold(id), 0);
    ExpectReinvite(far, false);
    ASSERT_TRUE(Pump([&] { return HoldFlags(id) == std::vector<int>{1, 0}; }, 2s));

    // A blind transfer first holds the call, so the INVITE read next is a hold re-INVITE, not a
    // REFER.
    EXPECT_EQ(Engine::Get().TransferBlind(id, "1003"), 0);
    hold = Next(far, "INVITE");
    ASSERT_TRUE(hold);
    // Refusing that hold with 403 makes the transfer fail with the same code, checked below.
    far.Answer(*hold, 403, "Forbidden");
    ASSERT_TRUE(Next(far, "ACK"));
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_TRANSFER_REJECTED); }, 2s));
    EXPECT_EQ(CodeWith(id, VRX_CALL_STAT_TRANSFER_REJECTED), 403);
    // After the failed transfer the engine sends a re-INVITE that resumes the call.
    ExpectReinvite(far, false, CSeqNumber(hold->msg));
    ASSERT_TRUE(Pump([&] { return StatusesOf(id).back() == VRX_CALL_STAT_ANSWERED; }, 2s));
    EXPECT_TRUE(Hears(far));
    HangUp(far, id);
    // Datagrams records the engine's SIP traffic; no REFER may have been sent at all.
    for (const Datagram& d : Datagrams()) {
        EXPECT_FALSE(d.sent && d.msg.method == "REFER") << "no REFER without the hold";
    }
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
    // The attended transfer holds both calls, each with its own re-INVITE, before the REFER goes
    // to the transferee.
    ExpectReinvite(transferee, true);
    ExpectReinvite(target, true);
    const std::optional<peers::ReceivedSip> refer = Next(transferee, "REFER");
    ASSERT_TRUE(refer);
    // Neither far end may receive RTP while both are held.
    EXPECT_FALSE(Hears(transferee) || Hears(target)) << "held while the transfer runs";
    transferee.sip.Answer(*refer, 403, "Forbidden");
    // The REFER's refusal is reported on both calls with its code and reason, not only on the call
    // that carried it.
    for (const int id : {first, second}) {
        ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_TRANSFER_REJECTED); }, 3s));
        // Both calls tell of the refusal.
        EXPECT_EQ(CodeWith(id, VRX_CALL_STAT_TRANSFER_REJECTED), 403) << id;
        EXPECT_EQ(ReasonWith(id, VRX_CALL_STAT_TRANSFER_REJECTED), "Forbidden") << id;
    }
    // The resume re-INVITE comes after the REFER in the same dialog, so its CSeq must be higher
    // than the REFER's.
    ExpectReinvite(transferee, false, CSeqNumber(refer->msg));
    ExpectReinvite(target, false);
    for (const int id : {first, second}) {
        ASSERT_TRUE(Pump([&] { return StatusesOf(id).back() == VRX_CALL_STAT_ANSWERED; }, 3s))
            << StatusesOf(id).back();
        // Each call records exactly one hold and one resume.
        EXPECT_EQ(HoldFlags(id), (std::vector<int>{1, 0}));
    }
    EXPECT_TRUE(Hears(transferee) && Hears(target)) << "voice again after the refusal";
    HangUp(transferee, first);
    HangUp(target, second);
}

}  // namespace
}  // namespace telvane

namespace telvane {
namespace {

// %XX of a URI header's value undone.
std::string Unescaped(const std::string& text) {
    // Example: "a%3Bb" gives "a;b"; the two hex digits after '%' are decoded in base 16 and
    // skipped. A '%' with fewer than two characters after it is copied as it stands.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The transferee (the first call's far end) is told to replace the second
// call; the target then leaves that call, before or after the transferee
// reports success. Both calls end as transferred either way.
TEST_F(ScriptedTransferTest, AttendedTransferRefersTheFirstCallToReplaceTheSecond) {
    // The same transfer runs twice, once with each order of the target's BYE and the transferee's
    // final NOTIFY.
    for (const bool target_leaves_first : {false, true}) {
        SCOPED_TRACE(target_leaves_first ? "target leaves first" : "transferee reports first");
        // Statuses from the previous round are cleared so HasStatus cannot pass on them; each
        // round builds fresh far ends with new sockets.
        statuses.Clear();
        ScriptedFarEnd transferee;
        ScriptedFarEnd target;
        const int first = Connect(transferee);
        const int second = Connect(target);
        EXPECT_EQ(Engine::Get().TransferAttended(first, second), 0);
        ExpectReinvite(transferee, true);
        // No REFER before both calls are held.
        const std::optional<peers::ReceivedSip> held = Next(target, "INVITE");
        ASSERT_TRUE(held);
        Pump([] { return false; }, 300ms);
        EXPECT_FALSE(transferee.sip.NextRequest(1ms, 0)) << "REFER before the second call is held";
        target.Answer(*held);
        ASSERT_TRUE(Next(target, "ACK"));

        const std::optional<peers::ReceivedSip> refer = Next(transferee, "REFER");
        ASSERT_TRUE(refer);
        // The second call's dialog, as the engine opened it to the target, is the one the
        // transferee must replace.
        const peers::SipMessage& replaced = invites[&target]->msg;
        const std::string refer_to = refer->msg.Header("Refer-To");
        const std::string head =
            "<sip:1002@127.0.0.1:" + std::to_string(target.sip.port()) + "?Replaces=";
        ASSERT_EQ(refer_to.substr(0, head.size()), head) << refer_to;
        // The value between the head and the final '>' unescapes to the replaced dialog: its
        // Call-ID, the target's tag as to-tag (the target answered the call) and the engine's From
        // tag as from-tag.
        EXPECT_EQ(Unescaped(refer_to.substr(head.size(), refer_to.size() - head.size() - 1)),
                  replaced.Header("Call-ID") + ";to-tag=" + ScriptedFarEnd::kTag +
                      ";from-tag=" + *peers::HeaderParam(replaced.Header("From"), "tag"));
        transferee.sip.Answer(*refer, 202, "Accepted");
        // A provisional sipfrag NOTIFY with the subscription still active; it must move the second
        // call to transferring.
        ASSERT_TRUE(transferee.Notify(*invites[&transferee], 100, "Trying", false));
        ASSERT_TRUE(Pump([&] { return HasStatus(second, VRX_CALL_STAT_TRANSFERRING); }, 2s));

        if (target_leaves_first) {
            // The target ends the replaced call itself, as its callee.
            const std::optional<peers::SipMessage> bye =
                target.sip.SendAsCallee(*invites[&target], ScriptedFarEnd::kTag, "BYE");
            ASSERT_TRUE(bye && bye->code == 200);
            Pump([] { return false; }, 300ms);
            // The first call must stay up until the transferee's final NOTIFY arrives.
            EXPECT_FALSE(HasStatus(first, VRX_CALL_STAT_ENDED)) << "the first waits for its news";
        }
        // The final NOTIFY (200, subscription terminated) makes the engine end the first call with
        // a BYE.
        ASSERT_TRUE(transferee.Notify(*invites[&transferee], 200, "OK", true));
        const std::optional<peers::ReceivedSip> bye = Next(transferee, "BYE");
        ASSERT_TRUE(bye);
        transferee.sip.Answer(*bye, 200);
        // When the target has not left, the engine itself ends the second call.
        if (!target_leaves_first) {
            const std::optional<peers::ReceivedSip> left = Next(target, "BYE");
            ASSERT_TRUE(left);
            target.sip.Answer(*left, 200);
        }
        for (const int id : {first, second}) {
            ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ENDED); }, 3s));
            // On both calls, transfer complete with code 200 must come before ended.
            EXPECT_TRUE(StatusBefore(id, VRX_CALL_STAT_TRANSFER_COMPLETE, VRX_CALL_STAT_ENDED));
            EXPECT_EQ(CodeWith(id, VRX_CALL_STAT_TRANSFER_COMPLETE), 200);
        }
        // Any requests still queued at the target must include no REFER.
        while (std::optional<peers::ReceivedSip> more = target.sip.NextRequest(1ms, 0)) {
            EXPECT_NE(more->msg.method, "REFER") << "only the first call refers";
        }
        // No call may survive a round, so the next round starts clean.
        EXPECT_EQ(LiveCalls(), 0);
    }
}

}  // namespace
}  // namespace telvane

namespace telvane {
namespace {

// Calls to the engine's registration at Kamailio from a caller of the
// test's own; the listener redirects them (or answers them).
class RedirectTest : public HoldTest {
  protected:
    // Read and written by the listener on the engine's thread.
    static inline peers::SharedList<std::string> destinations;  // tried in turn
    // Statics because the listener is a captureless lambda; it adds to these from the engine's
    // thread.
    static inline peers::SharedList<int> results;
    static inline peers::SharedList<int> offered;

    void BeforeInit() override {
        HoldTest::BeforeInit();
        destinations.Clear();
        results.Clear();
        offered.Clear();
        // Each offered call is recorded. With no destinations it is answered; otherwise every
        // destination is tried in turn and each Redirect result is kept in order.
        listener.OnIncomingCall = [](void*, int id, const VrxIncomingCallEvent*) {
            offered.Add(id);
            if (destinations.Empty()) {
                EXPECT_EQ(Engine::Get().Answer(id), 0);
                return;
            }
            for (const std::string& destination : destinations.Items()) {
                results.Add(Engine::Get().Redirect(id, destination.c_str()));
            }
        };
    }
    // The caller's INVITE through `proxy` to 1001, from another thread
    // while this one delivers the engine's events; its final response.
    std::optional<peers::SipMessage> CallUs(peers::SipProbe& caller, const peers::Kamailio& proxy) {
        // Sent straight to the proxy as 1002, with credentials for the proxy's challenge.
        peers::SipRequest invite;
        invite.method = "INVITE";
        invite.uri = "sip:1001@" + proxy.hostport();
        invite.from_user = "1002";
        invite.password = "secret2";
        invite.content_type = "application/sdp";
        invite.body =
            "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
            "m=audio 40000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
        std::optional<peers::SipMessage> response;
        std::atomic<bool> done = false;
        // Send blocks for up to 5 s waiting for a final response, while this thread must keep
        // calling Pump so the listener runs; the caller therefore sends from another thread.
        std::thread sender([&] {
            response = caller.Send(invite, proxy.ip(), proxy.port(), 5s);
            done = true;
        });
        // Pump allows 6 s, longer than Send's 5 s, so done is normally set before it gives up;
        // join makes `response` safe to read.
        Pump([&] { return done.load(); }, 6s);
        sender.join();
        return response;
    }
};

TEST_F(RedirectTest, RedirectAnswersMovedWithTheDestinationAtOurProxy) {
    peers::Kamailio proxy(Accounts());
    FixedProxy registrar{proxy.ip().c_str(), proxy.port()};
    int registration = 0;
    // The registration must be accepted and then reach registered before the proxy can route calls
    // for 1001 to the engine.
    ASSERT_GT(Engine::Get().Register(&registration, &FixedProxyCallback, &registrar, "1001",
                                     "secret1", 60, nullptr, nullptr, nullptr, nullptr, 0),
              0);
    ASSERT_TRUE(Pump([&] { return HasStatus(registration, VRX_REGISTERED); }, 5s));

    // What could not stand in a Contact is refused before anything goes.
    for (const char* destination :
         {"", "10 03", "1003\r\nX-Extra: 1", "<sip:1003@elsewhere>", "1003>", "1003"})
        destinations.Add(destination);
    peers::SipProbe caller;
    const std::optional<peers::SipMessage> moved = CallUs(caller, proxy);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->code, 302);
    // The 302 carries one Contact: the destination as a user at the proxy's own host and port.
    EXPECT_EQ(moved->Headers("Contact"),
              std::vector<std::string>{"<sip:1003@" + proxy.hostport() + ">"});
    EXPECT_EQ(results.Items(), (std::vector<int>{VRX_FAILED, VRX_FAILED, VRX_FAILED, VRX_FAILED,
                                                 VRX_FAILED, VRX_SUCCESS}));
    ASSERT_EQ(offered.Size(), 1u);
    const int redirected = offered.Items()[0];
    ASSERT_TRUE(Pump([&] { return HasStatus(redirected, VRX_CALL_STAT_ENDED); }, 2s));
    // The redirected call ends with the 302 it sent as its code.
    EXPECT_EQ(CodeWith(redirected, VRX_CALL_STAT_ENDED), 302);

    // An answered call has no INVITE left to redirect, even before its
    // ACK, and it lives on.
    destinations.Clear();
    peers::SipProbe answered;
    const std::optional<peers::SipMessage> ok = CallUs(answered, proxy);
    ASSERT_TRUE(ok);
    ASSERT_EQ(ok->code, 200);
    ASSERT_EQ(offered.Size(), 2u);
    const int taken = offered.Items()[1];
    // The 200 is already out, so redirect is refused even before the ACK arrives.
    EXPECT_EQ(Engine::Get().Redirect(taken, "1003"), VRX_ERR_NOT_SUPPORTED);
    answered.SendInDialog("ACK", *ok);
    Pump([] { return false; }, 200ms);
    const std::optional<peers::SipMessage> bye = answered.SendInDialog("BYE", *ok);
    ASSERT_TRUE(bye);
    EXPECT_EQ(bye->code, 200);
    ASSERT_TRUE(Pump([&] { return HasStatus(taken, VRX_CALL_STAT_ENDED); }, 3s));
    // A call ended by the caller's BYE ends with code 0.
    EXPECT_EQ(CodeWith(taken, VRX_CALL_STAT_ENDED), 0);
}

}  // namespace
}  // namespace telvane

namespace telvane {
namespace {

using namespace std::chrono_literals;

// The program hanging up one call of an attended transfer ends the other
// rather than leaving it held for a transfer that cannot come.
TEST_F(ScriptedTransferTest, HangingUpOneCallOfAnAttendedTransferEndsTheOther) {
    ScriptedFarEnd transferee;
    ScriptedFarEnd target;
    const int first = Connect(transferee);
    const int second = Connect(target);
    EXPECT_EQ(Engine::Get().TransferAttended(first, second), 0);
    ExpectReinvite(transferee, true);
    // The target's hold re-INVITE is read but left unanswered while the first call is hung up.
    const std::optional<peers::ReceivedSip> held = Next(target, "INVITE");
    ASSERT_TRUE(held);
    HangUp(transferee, first);
    // Ending the first call must also end the second, although its re-INVITE is still outstanding.
    ASSERT_TRUE(Pump([&] { return HasStatus(second, VRX_CALL_STAT_ENDED); }, 3s));
    EXPECT_EQ(LiveCalls(), 0);
    // The stack says goodbye once the re-INVITE that was out has its answer.
    target.Answer(*held);
    const std::optional<peers::ReceivedSip> bye = Next(target, "BYE");
    ASSERT_TRUE(bye);
    target.sip.Answer(*bye, 200);
}

}  // namespace
}  // namespace telvane

namespace telvane {
namespace {

using namespace std::chrono_literals;

// A real target: linphonec, reached through Kamailio, takes the
// transferee's INVITE that replaces our second call, leaves that call and
// talks with the transferee.
TEST_F(ScriptedTransferTest, AttendedTransferTargetTakesTheReplacingCall) {
    peers::Kamailio proxy(ThreeAccounts());
    peers::Linphonec target({.password = "secret3",
                             .registrar = proxy.hostport(),
                             .realm = peers::KamailioOptions{}.realm});
    ScriptedFarEnd transferee;
    const int first = Connect(transferee);
    // The second call goes through the proxy to 1003, the account linphonec registered.
    const int second = Dial(proxy, "1003");
    ASSERT_TRUE(Pump([&] { return HasStatus(second, VRX_CALL_STAT_ANSWERED); }, 5s))
        << target.Log();
    EXPECT_EQ(Engine::Get().TransferAttended(first, second), 0);
    ExpectReinvite(transferee, true);
    const std::optional<peers::ReceivedSip> refer = Next(transferee, "REFER");
    ASSERT_TRUE(refer) << target.Log();
    transferee.sip.Answer(*refer, 202, "Accepted");
    ASSERT_TRUE(transferee.Notify(*invites[&transferee], 100, "Trying", false));

    // The transferee calls the Refer-To address with its Replaces.
    const std::string refer_to = refer->msg.Header("Refer-To");
    const std::size_t replaces = refer_to.find("?Replaces=");
    ASSERT_NE(replaces, std::string::npos) << refer_to;
    peers::SipRequest invite{.method = "INVITE",
                             .uri = refer_to.substr(1, replaces - 1),
                             .from_user = "1002",
                             .password = "secret2",
                             .content_type = "application/sdp",
                             .body = transferee.AnswerTo("")};
    invite.headers = {
        {"Replaces", Unescaped(refer_to.substr(replaces + 10, refer_to.size() - replaces - 11))}};
    std::optional<peers::SipMessage> taken;
    std::atomic<bool> done = false;
    // Same reason as in CallUs: Send blocks while Pump must keep the engine's events flowing.
    std::thread caller([&] {
        taken = transferee.sip.Send(invite, proxy.ip(), proxy.port(), 5s);
        done = true;
    });
    Pump([&] { return done.load(); }, 6s);
    caller.join();
    ASSERT_TRUE(taken) << target.Log();
    ASSERT_EQ(taken->code, 200) << target.Log();
    transferee.sip.SendInDialog("ACK", *taken);
    // Once the replacing call is set up, the second call must report transferring within a second.
    ASSERT_TRUE(Pump([&] { return HasStatus(second, VRX_CALL_STAT_TRANSFERRING); }, 1s));
    ASSERT_TRUE(transferee.Notify(*invites[&transferee], 200, "OK", true));
    const std::optional<peers::ReceivedSip> bye = Next(transferee, "BYE");
    ASSERT_TRUE(bye);
    transferee.sip.Answer(*bye, 200);
    for (const int id : {first, second}) {
        ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ENDED); }, 3s)) << target.Log();
        EXPECT_TRUE(StatusBefore(id, VRX_CALL_STAT_TRANSFER_COMPLETE, VRX_CALL_STAT_ENDED));
    }
    // linphonec left our second call itself, and sends its voice to the
    // transferee.
    bool left = false;
    // A BYE the engine received on a Call-ID other than the first call's can only be linphonec
    // leaving the second call.
    for (const Datagram& d : Datagrams()) {
        left |= !d.sent && d.msg.method == "BYE" &&
                d.msg.Header("Call-ID") != refer->msg.Header("Call-ID");
    }
    EXPECT_TRUE(left) << target.Log();
    // The transferee now receives linphonec's RTP on its own socket.
    EXPECT_TRUE(Hears(transferee)) << target.Log();
    // Ends the replacing call between the transferee and linphonec.
    transferee.sip.SendInDialog("BYE", *taken);
}

}  // namespace
}  // namespace telvane
