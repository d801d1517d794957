#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine_call_fixture.h"
#include "peers/baresip.h"
#include "peers/kamailio.h"
#include "peers/net.h"
#include "peers/shared_list.h"
#include "peers/sip_probe.h"
#include "peers/temp_dir.h"
#include "peers/wav.h"

namespace telvane {
namespace {

using namespace std::chrono_literals;

constexpr double kOurToneHz = 700;

// The engine itself with the real kit on its file device, taking calls
// from baresip on its SIP port.
class EngineIncomingTest : public EngineCallTest {
  protected:
    // A call the listener was offered.
    struct Offer {
        int id;
        std::string caller;
        int registration;
    };
    // Read by the listener on the engine's thread.
    static inline std::atomic<bool> answer = false;
    // Rung and then rejected with this code by the listener, when not 0.
    static inline std::atomic<int> ring_then_reject = 0;
    static inline peers::SharedList<Offer> offered;

    void BeforeInit() override {
        answer = false;
        ring_then_reject = 0;
        offered.Clear();
        listener.OnIncomingCall = [](void*, int id, const VrxIncomingCallEvent* event) {
            offered.Add({id, event->caller_id ? event->caller_id : "", event->registration_id});
            if (answer) {
                EXPECT_EQ(Engine::Get().Answer(id), 0);
            }
            if (ring_then_reject) {
                EXPECT_EQ(Engine::Get().Ring(id), 0);
                EXPECT_EQ(Engine::Get().Reject(id, ring_then_reject), 0);
            }
        };
        sip_port = peers::FreeUdpPort();
        SetInt(VRX_PARAM_SIP_PORT_MIN, sip_port);
        SetInt(VRX_PARAM_SIP_PORT_MAX, sip_port);
    }
    std::string EngineUri() const { return "sip:1001@127.0.0.1:" + std::to_string(sip_port); }
    // An INVITE to us offering PCMU.
    peers::SipRequest OfferFrom(const std::string& user) const {
        peers::SipRequest invite;
        invite.method = "INVITE";
        invite.uri = EngineUri();
        invite.from_user = user;
        invite.content_type = "application/sdp";
        invite.body =
            "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
            "m=audio 40000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
        return invite;
    }

    // An INVITE written by hand, from `probe` to us, offering PCMU: `from` is
    // the whole From value, `contact` the Contact value (none when empty).
    std::string HandInvite(const peers::SipProbe& probe, const std::string& from,
                           const std::string& contact, const std::string& call_id) const {
        const std::string body = OfferFrom("").body;
        return "INVITE sip:1001@127.0.0.1:" + std::to_string(sip_port) +
               " SIP/2.0\r\n"
               "Via: SIP/2.0/UDP 127.0.0.1:" +
               std::to_string(probe.port()) + ";branch=z9hG4bK-" + call_id +
               "\r\n"
               "Max-Forwards: 70\r\n"
               "From: " +
               from +
               "\r\n"
               "To: <sip:1001@127.0.0.1>\r\n"
               "Call-ID: " +
               call_id +
               "\r\n"
               "CSeq: 1 INVITE\r\n" +
               (contact.empty() ? "" : "Contact: " + contact + "\r\n") +
               "Content-Type: application/sdp\r\n"
               "Content-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
    }

    // The codes of the responses `probe` receives, up to the first final one.
    static std::vector<int> ResponsesUpToFinal(peers::SipProbe& probe) {
        std::vector<int> codes;
        Pump(
            [&] {
                if (std::optional<peers::ReceivedSip> in = probe.Receive(10ms);
                    in && !in->msg.is_request)
                    codes.push_back(in->msg.code);
                return !codes.empty() && codes.back() >= 200;
            },
            3s);
        return codes;
    }

    int sip_port = 0;
};

TEST_F(EngineIncomingTest, AnsweredCallCarriesVoiceAndDigitsAndEndsOnTheFarHangup) {
    answer = true;
    peers::BaresipOptions options;
    options.user = "2002";
    peers::Baresip far(options);
    far.Dial(EngineUri());
    ASSERT_TRUE(Pump([] { return !offered.Empty(); }, 5s)) << far.Log();
    const int id = offered.Items().front().id;
    EXPECT_EQ(offered.Items().front().caller, "2002");
    ASSERT_TRUE(far.WaitEvent("CALL_ESTABLISHED", 5s)) << far.Log();
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_CONNECTED); }, 2s));
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(Engine::Get().TouchTone(id, '7'), 0);
    const std::optional<std::string> digit = far.WaitEvent("CALL_DTMF_START", 3s);
    ASSERT_TRUE(digit) << far.Log();
    EXPECT_EQ(peers::JsonField(*digit, "param"), "7");
    far.Hangup();
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ENDED); }, 5s));
    EXPECT_EQ(LiveCalls(), 0);

    const std::optional<peers::WavData> received = far.Received();
    ASSERT_TRUE(received);
    EXPECT_GT(peers::SteadyToneShare(*received, kOurToneHz), 0.5);
}

// A call that reaches us through our registration names it; one that
// comes straight from a peer names none.
TEST_F(EngineIncomingTest, CallThroughOurRegistrationNamesIt) {
    peers::Kamailio proxy(Accounts());
    const int registration = RegisterAt(proxy.ip(), proxy.port());
    ASSERT_GT(registration, 0);

    peers::Baresip far(FarEnd(proxy, "manual"));
    far.Dial("sip:1001@" + proxy.hostport());
    ASSERT_TRUE(Pump([] { return !offered.Empty(); }, 5s)) << far.Log();
    EXPECT_EQ(offered.Items().front().registration, registration);
    ASSERT_TRUE(far.WaitEvent("CALL_CLOSED", 5s)) << far.Log();  // nobody took it

    peers::Baresip direct(peers::BaresipOptions{});
    direct.Dial(EngineUri());
    ASSERT_TRUE(Pump([] { return offered.Size() == 2; }, 5s)) << direct.Log();
    EXPECT_EQ(offered.Items().back().registration, 0);
}

TEST_F(EngineIncomingTest, CallNobodyTakesIsRefusedWith503) {
    peers::Baresip far(peers::BaresipOptions{});
    far.Dial(EngineUri());
    ASSERT_TRUE(Pump([] { return !offered.Empty(); }, 5s)) << far.Log();
    const int id = offered.Items().front().id;
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ENDED); }, 3s));
    const std::optional<std::string> closed = far.WaitEvent("CALL_CLOSED", 5s);
    ASSERT_TRUE(closed) << far.Log();
    EXPECT_NE(closed->find("503"), std::string::npos) << *closed;
    EXPECT_EQ(LiveCalls(), 0);
}

// The caller hears ringing only when the program rings: an INVITE nobody
// takes gets 100 and then 503, one that is rung gets 180 before its end.
TEST_F(EngineIncomingTest, RingingGoesOutOnlyWhenTheProgramRings) {
    struct Case {
        int ring_then_reject;
        std::vector<int> provisional;
        int final_code;
    };
    for (const Case& c : {Case{0, {100}, 503}, Case{603, {100, 180}, 603}}) {
        SCOPED_TRACE(c.final_code);
        ring_then_reject = c.ring_then_reject;
        peers::SipProbe probe;
        const peers::SipRequest invite = OfferFrom("2004");
        const std::optional<peers::SipMessage> response = probe.Send(invite, "127.0.0.1", sip_port);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->code, c.final_code);
        std::vector<int> provisional;
        for (const peers::SipMessage& m : probe.provisional()) provisional.push_back(m.code);
        EXPECT_EQ(provisional, c.provisional);
        ASSERT_TRUE(Pump([] { return LiveCalls() == 0; }, 2s));
    }
}

// Only failure codes turn a call down. Any other code is refused and
// sends nothing: the call, still untaken, ends as one nobody took.
TEST_F(EngineIncomingTest, RejectTakesOnlyFailureCodes) {
    static std::atomic<int> code{0};
    static std::atomic<int> result{0};
    {
        // The running engine reads its listeners under its lock.
        std::lock_guard guard(Engine::Get().lock());
        listener.OnIncomingCall = [](void*, int id, const VrxIncomingCallEvent*) {
            result = Engine::Get().Reject(id, code);
        };
    }
    struct Case {
        int code;
        int result;
        int final_code;
    };
    for (const Case& c : {Case{200, VRX_FAILED, 503}, Case{0, VRX_FAILED, 503},
                          Case{70000, VRX_FAILED, 503}, Case{299, VRX_FAILED, 503},
                          Case{700, VRX_FAILED, 503}, Case{300, 0, 300}, Case{699, 0, 699}}) {
        SCOPED_TRACE(c.code);
        code = c.code;
        result = 1;
        peers::SipProbe probe;
        const peers::SipRequest invite = OfferFrom("2006");
        const std::optional<peers::SipMessage> response = probe.Send(invite, "127.0.0.1", sip_port);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->code, c.final_code);
        // The answer may cross the operation's return.
        ASSERT_TRUE(Pump([] { return result != 1 && LiveCalls() == 0; }, 2s));
        EXPECT_EQ(result, c.result);
    }
}

TEST_F(EngineIncomingTest, InviteWithoutDescriptionGets488) {
    answer = true;
    peers::SipProbe probe;
    peers::SipRequest invite;
    invite.method = "INVITE";
    invite.uri = EngineUri();
    invite.from_user = "2003";
    const std::optional<peers::SipMessage> response = probe.Send(invite, "127.0.0.1", sip_port);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->code, 488);
    Pump([] { return false; }, 100ms);
    EXPECT_TRUE(offered.Empty());
    EXPECT_EQ(LiveCalls(), 0);
}

// An offer naming nowhere the voice kit can send to is refused before the
// program hears of it: it would make a connected call that stays silent.
TEST_F(EngineIncomingTest, OfferThatCannotBeSentToGets488) {
    answer = true;
    struct Case {
        const char* from;
        const char* connection;
        const char* port;
    };
    for (const Case& c : {Case{"2011", "far.example", "40000"}, Case{"2012", "999.1.1.1", "40000"},
                          Case{"2013", "127.0.0.1", "65535"}}) {
        SCOPED_TRACE(std::string(c.connection) + ":" + c.port);
        peers::SipProbe probe;
        peers::SipRequest invite = OfferFrom(c.from);
        invite.body = std::string("v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 ") +
                      c.connection + "\r\nt=0 0\r\nm=audio " + c.port +
                      " RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
        const std::optional<peers::SipMessage> response = probe.Send(invite, "127.0.0.1", sip_port);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->code, 488);
        ASSERT_TRUE(Pump([] { return LiveCalls() == 0; }, 2s));
    }
    EXPECT_TRUE(offered.Empty());
}

TEST_F(EngineIncomingTest, HangupOfAnAnsweredCallEndsItOnBothSides) {
    answer = true;
    peers::Baresip far(peers::BaresipOptions{});
    far.Dial(EngineUri());
    ASSERT_TRUE(Pump([] { return !offered.Empty(); }, 5s)) << far.Log();
    ASSERT_TRUE(far.WaitEvent("CALL_ESTABLISHED", 5s)) << far.Log();
    const int id = offered.Items().front().id;
    EXPECT_EQ(Engine::Get().Hangup(id), 0);
    EXPECT_TRUE(far.WaitEvent("CALL_CLOSED", 5s)) << far.Log();
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ENDED); }, 2s));
    EXPECT_EQ(LiveCalls(), 0);
    EXPECT_EQ(Engine::Get().Answer(id), VRX_ERR_INVALID_CALL_ID);
}

// libre makes no dialog with a caller whose From has no tag (an RFC 2543
// peer): such a call is turned down with 400 at once, and the program
// never hears of it.
TEST_F(EngineIncomingTest, InviteWithoutFromTagIsRefusedBeforeTheProgramHearsOfIt) {
    answer = true;
    int n = 0;
    for (const std::string from :
         {"<sip:2020@127.0.0.1>", "sip:2020@127.0.0.1", "<sip:2020@127.0.0.1>;tag="}) {
        SCOPED_TRACE(from);
        peers::SipProbe probe;
        probe.SendRaw(
            HandInvite(probe, from, "<sip:2020@127.0.0.1:" + std::to_string(probe.port()) + ">",
                       "notag-" + std::to_string(++n)),
            "127.0.0.1", sip_port);
        EXPECT_EQ(ResponsesUpToFinal(probe), std::vector<int>{400});
        EXPECT_EQ(LiveCalls(), 0);
    }
    Pump([] { return false; }, 100ms);
    EXPECT_TRUE(offered.Empty());
    EXPECT_TRUE(statuses.Empty());
}

// An INVITE the stack will not answer, here one whose Contact names no
// address: the operation that answers it says so, the caller gets 500
// rather than nothing after 100 Trying, and the program hears that the call
// ended with it, never that it was answered. What the stack sends (a
// refusal) still goes out.
TEST_F(EngineIncomingTest, AnswerTheStackWillNotSendEndsTheCallWith500) {
    static std::atomic<int> step{0};
    static peers::SharedList<int> results;
    {
        // The running engine reads its listeners under its lock.
        std::lock_guard guard(Engine::Get().lock());
        listener.OnIncomingCall = [](void*, int id, const VrxIncomingCallEvent*) {
            offered.Add({id, "", 0});
            switch (step.load()) {
                case 0:
                    results.Add(Engine::Get().Ring(id));
                    results.Add(Engine::Get().Answer(id));
                    results.Add(Engine::Get().Reject(id, 486));
                    break;
                case 1:
                    results.Add(Engine::Get().Answer(id));
                    break;
                default:
                    results.Add(Engine::Get().Reject(id, 603));
                    break;
            }
        };
    }
    struct Case {
        const char* what;
        std::vector<int> results;
        std::vector<int> responses;
        int ended_with;
    };
    const Case cases[] = {
        {"ring, answer, reject",
         {VRX_FAILED, VRX_ERR_INVALID_CALL_ID, VRX_ERR_INVALID_CALL_ID},
         {100, 500},
         500},
        {"answer", {VRX_FAILED}, {100, 500}, 500},
        {"reject", {0}, {100, 603}, 603},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        step = static_cast<int>(&c - cases);
        results.Clear();
        offered.Clear();
        statuses.Clear();
        peers::SipProbe probe;
        probe.SendRaw(HandInvite(probe, "<sip:2021@127.0.0.1>;tag=t" + std::to_string(step), "*",
                                 "nocontact-" + std::to_string(step)),
                      "127.0.0.1", sip_port);
        EXPECT_EQ(ResponsesUpToFinal(probe), c.responses);
        ASSERT_TRUE(Pump([] { return LiveCalls() == 0 && !offered.Empty(); }, 2s));
        EXPECT_EQ(results.Items(), c.results);
        const int id = offered.Items().front().id;
        EXPECT_EQ(CodeWith(id, VRX_CALL_STAT_ENDED), c.ended_with);
        EXPECT_FALSE(HasStatus(id, VRX_CALL_STAT_CONNECTED));
    }
}

}  // namespace
}  // namespace telvane
