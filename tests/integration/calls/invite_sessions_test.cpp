/*
 * Drives InviteSessions against a real baresip peer over loopback, both for calls it places and
 * for calls it takes. Each test opens the sessions on a LibreLoop's SIP stack, with a Recorder
 * collecting the session events. Every call into the sessions or the Recorder from the test thread
 * goes through loop->Run, so it holds the loop's mutex. The test picks the id passed to Connect or
 * Take and uses it in every later call. It polls the Recorder with WaitFor and reads the far end's
 * side through WaitEvent. For taken calls, on_incoming is installed before the peer dials.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/libre.h"
#include "libre_loop.h"
#include "peers/baresip.h"
#include "sdp/local_description.h"
#include "sdp/sdp_text.h"
#include "session/invite_sessions.h"

namespace telvane::session {
namespace {

using namespace std::chrono_literals;

std::string LocalOffer(int rtp_port) {
    sdp::LocalSide local;
    local.local_address = "127.0.0.1";
    local.rtp_port = rtp_port;
    local.codecs = {{0, "PCMU", 8000, 160}, {101, "telephone-event", 8000, 160}};
    return sdp::ToText(sdp::BuildOffer(local));
}

// Keeps what the sessions report, as the engine would act on it.
class Recorder : public InviteEvents {
  public:
    // Status codes of the progress messages, in arrival order; the tests check only that at least
    // one came.
    std::vector<int> progress_codes;
    std::vector<std::string> descriptions;
    bool established = false;
    bool closed = false;
    int close_code = 0;
    // The error given to OnClosed; the test of a taken call expects ECONNRESET when the peer's BYE
    // ended it.
    int close_error = 0;
    int incoming = 0;
    // Installed by a test under loop->Run; it runs inside OnIncoming on the loop's thread, so it
    // calls the sessions without Run.
    std::function<void(const sip_msg&)> on_incoming;

    void OnProgress(int, const sip_msg& msg, const std::string&) override {
        progress_codes.push_back(msg.scode);
    }
    // The parse result goes back to the sessions, and every description is kept even when it does
    // not parse.
    bool OnPeerDescription(int, const std::string& sdp, bool) override {
        descriptions.push_back(sdp);
        return sdp::Parse(sdp).has_value();
    }
    // Every id gets the same offer at port 40000.
    std::string LocalDescription(int) override { return LocalOffer(40000); }
    void OnEstablished(int, const sip_msg&) override { established = true; }
    // msg may be null; close_code then keeps its previous value.
    void OnClosed(int, int error, const sip_msg* msg) override {
        closed = true;
        close_error = error;
        if (msg) close_code = msg->scode;
    }
    void OnIncoming(const sip_msg& msg) override {
        ++incoming;
        if (on_incoming) on_incoming(msg);
    }
};

class InviteSessionsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        loop = std::make_unique<testing::LibreLoop>();
        // A failing ASSERT here returns only from the lambda, not from SetUp.
        loop->Run([&] { ASSERT_EQ(sessions.Open(loop->stack(), &events), 0); });
    }
    void TearDown() override {
        // The sessions are closed while the loop's thread and SIP stack still exist; reset then
        // stops that thread.
        loop->Run([&] { sessions.Close(); });
        loop.reset();
    }
    OutgoingInvite InviteTo(const peers::Baresip& far) {
        OutgoingInvite invite;
        invite.target_uri = far.contact_uri();
        invite.from_uri = "sip:1001@127.0.0.1:" + std::to_string(loop->port());
        invite.from_name = "Caller";
        invite.contact_user = "1001";
        invite.sdp_offer = LocalOffer(40000);
        invite.headers = "Alert-Info: <http://127.0.0.1/Bellcore-dr2>\r\n";
        return invite;
    }
    std::string OurUri() const { return "sip:1001@127.0.0.1:" + std::to_string(loop->port()); }

    Recorder events;
    InviteSessions sessions;
    std::unique_ptr<testing::LibreLoop> loop;
};

TEST_F(InviteSessionsTest, OutgoingCallIsAnsweredAndHungUp) {
    peers::Baresip far(peers::BaresipOptions{});
    // 0x101 names this session in the later CallId and End calls.
    loop->Run([&] { ASSERT_EQ(sessions.Connect(0x101, InviteTo(far)), 0); });
    ASSERT_TRUE(loop->WaitFor([&] { return events.established; }, 5s)) << far.Log();
    loop->Run([&] {
        EXPECT_FALSE(events.descriptions.empty());
        EXPECT_NE(events.descriptions.back().find("PCMU"), std::string::npos);
        EXPECT_FALSE(sessions.CallId(0x101).empty());
    });
    ASSERT_TRUE(far.WaitEvent("CALL_ESTABLISHED", 3s));
    loop->Run([&] { sessions.End(0x101); });
    EXPECT_TRUE(far.WaitEvent("CALL_CLOSED", 3s)) << far.Log();
    // A hangup of our own must not be reported back through OnClosed.
    loop->Run([&] { EXPECT_FALSE(events.closed) << "no news after our own end"; });
}

TEST_F(InviteSessionsTest, BusyFarEndClosesWith486) {
    peers::BaresipOptions options;
    options.answer_mode = "manual";
    peers::Baresip far(options);
    loop->Run([&] { ASSERT_EQ(sessions.Connect(0x102, InviteTo(far)), 0); });
    ASSERT_TRUE(far.WaitEvent("CALL_INCOMING", 3s)) << far.Log();
    // At least one provisional response must arrive before the far end declines the call.
    ASSERT_TRUE(loop->WaitFor([&] { return !events.progress_codes.empty(); }, 3s));
    // The unanswered call is declined from the far end, and the test expects 486 as the close
    // code.
    far.Hangup();
    ASSERT_TRUE(loop->WaitFor([&] { return events.closed; }, 5s));
    loop->Run([&] {
        EXPECT_EQ(events.close_code, 486);
        EXPECT_FALSE(sessions.Has(0x102));
    });
}

TEST_F(InviteSessionsTest, CancelBeforeAnswer) {
    peers::BaresipOptions options;
    options.answer_mode = "manual";
    peers::Baresip far(options);
    loop->Run([&] { ASSERT_EQ(sessions.Connect(0x103, InviteTo(far)), 0); });
    ASSERT_TRUE(far.WaitEvent("CALL_INCOMING", 3s));
    ASSERT_TRUE(loop->WaitFor([&] { return !events.progress_codes.empty(); }, 3s));
    // Ends the call after a provisional response and before any final one, and the far end must
    // report it closed.
    loop->Run([&] { sessions.End(0x103); });
    EXPECT_TRUE(far.WaitEvent("CALL_CLOSED", 5s)) << far.Log();
}

TEST_F(InviteSessionsTest, IncomingCallRungAnsweredAndEndedByThePeer) {
    // Under the loop's mutex: the loop's thread calls it.
    loop->Run([&] {
        // Take binds the INVITE to 0x201 first, because Ring and Answer name the call by that id;
        // the answer uses port 40002.
        events.on_incoming = [&](const sip_msg& msg) {
            ASSERT_EQ(sessions.Take(0x201, msg), 0);
            EXPECT_TRUE(events.OnPeerDescription(0x201, InviteSessions::Body(msg), true));
            EXPECT_EQ(sessions.Ring(0x201), 0);
            EXPECT_EQ(sessions.Answer(0x201, LocalOffer(40002)), 0);
        };
    });
    peers::Baresip far(peers::BaresipOptions{});
    far.Dial(OurUri());
    ASSERT_TRUE(far.WaitEvent("CALL_ESTABLISHED", 5s)) << far.Log();
    ASSERT_TRUE(loop->WaitFor([&] { return events.established; }, 3s));
    far.Hangup();
    ASSERT_TRUE(loop->WaitFor([&] { return events.closed; }, 5s));
    loop->Run([&] {
        EXPECT_EQ(events.close_error, ECONNRESET) << "ended by the peer's BYE";
        EXPECT_FALSE(sessions.Has(0x201));
    });
}

TEST_F(InviteSessionsTest, IncomingCallNobodyTakesIsRefused) {
    loop->Run([&] {
        events.on_incoming = [&](const sip_msg& msg) {
            // Refuses the INVITE without taking a session; the far end's CALL_CLOSED text must
            // carry 503.
            EXPECT_EQ(sessions.Refuse(msg, 503, "Service Unavailable"), 0);
        };
    });
    peers::Baresip far(peers::BaresipOptions{});
    far.Dial(OurUri());
    const std::optional<std::string> closed = far.WaitEvent("CALL_CLOSED", 5s);
    ASSERT_TRUE(closed) << far.Log();
    EXPECT_NE(closed->find("503"), std::string::npos) << *closed;
}

}  // namespace
}  // namespace telvane::session
