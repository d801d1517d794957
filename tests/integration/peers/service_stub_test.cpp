/*
 * Tests the service stub, a SIP peer that challenges subscribers for per-account PINs and can fail
 * on demand. It answers SUBSCRIBE for account summary, message summary, p-ucf and call detail
 * events with NOTIFY bodies built from its StubAccount. StubOnly talks to the stub directly from
 * one probe. StubInCallPath puts the stub in front of a Kamailio with a baresip far end. A call
 * through that path gains a rate header and, once ended, a call-detail NOTIFY on an earlier
 * subscription.
 */
#include <gtest/gtest.h>

#include <thread>

#include "peers/baresip.h"
#include "peers/kamailio.h"
#include "peers/service_stub.h"
#include "peers/sip_probe.h"

namespace {

using namespace std::chrono_literals;
using peers::HeaderParam;
using peers::HeaderValueHead;

// Account 1001 has PIN 4321 and balance 1234; the message counts, caller name and rate values
// reappear in the bodies and headers checked below.
peers::ServiceStubOptions StubOptions() {
    peers::ServiceStubOptions o;
    o.realm = "stub.test";
    peers::StubAccount a;
    a.pin = "4321";
    a.balance = 1234;
    a.caller_name = "Demo User";
    a.caller_id = "15551230001";
    a.messages_waiting = true;
    a.new_messages = 2;
    a.old_messages = 8;
    a.ucf = true;
    o.accounts["1001"] = a;
    o.rate.time_left = "MAX";
    o.rate.init_rate = 0.02;
    return o;
}

// The PIN travels as the digest password.
peers::SipRequest Subscribe(const peers::ServiceStub& stub, const std::string& event,
                            const std::string& expires, const std::string& pin,
                            const std::string& user = "1001") {
    return {.method = "SUBSCRIBE",
            .uri = "sip:" + user + "@" + stub.hostport(),
            .from_user = user,
            .password = pin,
            .headers = {{"Event", event}, {"Expires", expires}}};
}

// Body lines as a map (each name once in these bodies).
std::map<std::string, std::string> Lines(const std::string& body) {
    // A name seen twice would keep only its last value.
    std::map<std::string, std::string> out;
    for (const auto& [n, v] : peers::BodyLines(body)) out[n] = v;
    return out;
}

// Each test gets a fresh stub and probe.
struct StubOnly : ::testing::Test {
    peers::ServiceStub stub{StubOptions()};
    peers::SipProbe probe;

    // Subscribes, then expects a 200 with Expires echoed and a NOTIFY within two seconds. An empty
    // message is returned when either does not come, so the caller's own checks fail instead of
    // reading an absent value.
    peers::SipMessage SubscribeAndNotify(const std::string& event, const std::string& expires,
                                         const std::string& pin = "4321") {
        auto answer = probe.Send(Subscribe(stub, event, expires, pin), stub.ip(), stub.port());
        EXPECT_TRUE(answer);
        if (!answer) return {};
        EXPECT_EQ(answer->code, 200);
        EXPECT_EQ(answer->Header("Expires"), expires);
        auto notify = probe.NextRequest(2s);
        EXPECT_TRUE(notify);
        if (!notify) return {};
        EXPECT_EQ(notify->msg.method, "NOTIFY");
        EXPECT_EQ(notify->msg.Header("Event"), event);
        // The NOTIFY must sit in the SUBSCRIBE's dialog: it has the same Call-ID, and the stub's
        // tag from the 200's To header now appears in From.
        EXPECT_EQ(notify->msg.Header("Call-ID"), answer->Header("Call-ID"));
        EXPECT_EQ(HeaderParam(notify->msg.Header("From"), "tag"),
                  HeaderParam(answer->Header("To"), "tag"));
        return notify->msg;
    }
};

TEST_F(StubOnly, BalanceQueryIsAnsweredWithTheAccountSummary) {
    // With Expires 0 there is one NOTIFY and a terminated subscription.
    auto notify = SubscribeAndNotify("x-account-summary", "0");
    EXPECT_EQ(notify.Header("Content-Type"), "application/x-simple-account-summary");
    EXPECT_EQ(HeaderValueHead(notify.Header("Subscription-State")), "terminated");
    auto lines = Lines(notify.body);
    const auto& status = lines["X-Account-Status"];
    EXPECT_EQ(HeaderValueHead(status), "active");
    EXPECT_EQ(HeaderParam(status, "x-account"), "1001");
    // Parameter values arrive percent-encoded, so the space becomes %20.
    EXPECT_EQ(HeaderParam(status, "x-caller-name"), "Demo%20User");
    EXPECT_EQ(HeaderParam(status, "x-caller-id"), "15551230001");
    const auto& plan = lines["X-Account-Plan"];
    EXPECT_EQ(HeaderValueHead(plan), "1234");
    EXPECT_EQ(HeaderParam(plan, "x-type"), "cash");
    EXPECT_EQ(HeaderParam(plan, "x-currency"), "USD");
    EXPECT_EQ(HeaderParam(plan, "x-displaymask"), "%23%2C%23%230.00");
}

TEST_F(StubOnly, ChallengesWithItsRealmAndRefusesBadPinsAndStrangers) {
    // An empty PIN draws the 401 challenge with the stub's realm and Server.
    auto challenge =
        probe.Send(Subscribe(stub, "x-account-summary", "0", ""), stub.ip(), stub.port());
    ASSERT_TRUE(challenge);
    EXPECT_EQ(challenge->code, 401);
    EXPECT_EQ(challenge->Header("Server"), "ServiceStub/1.0");
    EXPECT_NE(challenge->Header("WWW-Authenticate").find("realm=\"stub.test\""), std::string::npos);
    // A wrong PIN for a known account, then the right PIN for an unknown one.
    for (auto [user, pin] : {std::pair{"1001", "0000"}, std::pair{"9999", "4321"}}) {
        auto r = probe.Send(Subscribe(stub, "x-account-summary", "0", pin, user), stub.ip(),
                            stub.port());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->code, 403) << user;
    }
    // Refused subscriptions must produce no NOTIFY at all.
    EXPECT_FALSE(probe.NextRequest(200ms));
}

TEST_F(StubOnly, ServiceEventsHaveTheirBodies) {
    // Expires 600 keeps the subscription active; "2/8" comes from the new and old counts.
    auto mwi = SubscribeAndNotify("message-summary", "600");
    EXPECT_EQ(mwi.Header("Content-Type"), "application/simple-message-summary");
    EXPECT_EQ(HeaderValueHead(mwi.Header("Subscription-State")), "active");
    EXPECT_EQ(Lines(mwi.body)["Messages-Waiting"], "yes");
    EXPECT_EQ(Lines(mwi.body)["Voice-Message"], "2/8");

    auto ucf = SubscribeAndNotify("p-ucf", "600");
    EXPECT_EQ(ucf.Header("Content-Type"), "application/p-ucf");
    EXPECT_EQ(Lines(ucf.body)["UCF-Enabled"], "true");

    auto cdr = SubscribeAndNotify("x-call-detail", "600");
    EXPECT_TRUE(cdr.body.empty()) << "no call has ended yet";

    // Later state changes reach the live subscription.
    EXPECT_EQ(stub.Notify("1001", "p-ucf"), 1);
    // The Notify call above is expected to reach exactly one live p-ucf subscription for 1001, and
    // its NOTIFY arrives on the same probe.
    auto again = probe.NextRequest(2s);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->msg.Header("Event"), "p-ucf");
}

TEST_F(StubOnly, UnknownEventIsRefused) {
    auto r = probe.Send(Subscribe(stub, "presence", "600", "4321"), stub.ip(), stub.port());
    ASSERT_TRUE(r);
    // 489 is SIP's Bad Event.
    EXPECT_EQ(r->code, 489);
}

TEST_F(StubOnly, FailuresByMethod) {
    // Each SetFailure replaces the last. The sequence is 503 for SUBSCRIBE only, then 408 for any
    // method, then silence. Finally "" restores normal answers for the last exchange.
    stub.SetFailure("503", {"SUBSCRIBE"});
    auto r = probe.Send(Subscribe(stub, "x-account-summary", "0", "4321"), stub.ip(), stub.port());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->code, 503);
    stub.SetFailure("408");
    EXPECT_EQ(probe.Send(Subscribe(stub, "p-ucf", "60", "4321"), stub.ip(), stub.port())->code,
              408);
    stub.SetFailure("silence");
    // Silence means no answer within 300 milliseconds.
    EXPECT_FALSE(probe.Send(Subscribe(stub, "p-ucf", "60", "4321"), stub.ip(), stub.port(), 300ms));
    stub.SetFailure("");
    SubscribeAndNotify("x-account-summary", "0");
}

TEST_F(StubOnly, OutOfDialogNotifyFromTheStubOrAStranger) {
    // The probe's own address, written as ip:port.
    std::string target = probe.ip() + ":" + std::to_string(probe.port());
    stub.NotifyOutOfDialog("1001", "message-summary", target);
    auto own = probe.NextRequest(2s);
    ASSERT_TRUE(own);
    // Sent from the stub's SIP port, like a NOTIFY from the service.
    EXPECT_EQ(own->port, stub.port());
    EXPECT_EQ(own->msg.Header("Event"), "message-summary");
    EXPECT_EQ(peers::BodyLines(own->msg.body).front().first, "Messages-Waiting");
    stub.NotifyOutOfDialog("1001", "message-summary", target, true);
    auto stranger = probe.NextRequest(2s);
    ASSERT_TRUE(stranger);
    // With the last argument true, the NOTIFY comes from the same address but another port.
    EXPECT_NE(stranger->port, stub.port());
    EXPECT_EQ(stranger->ip, stub.ip());
}

// The stub in the call path: engine side -> stub -> Kamailio -> baresip.
peers::SipRequest InviteVia(const peers::ServiceStub& stub, const peers::SipProbe& probe) {
    // The SDP offers PCMU audio on probe.port() + 2, a port apart from the probe's SIP socket.
    std::string sdp =
        "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
        "m=audio " +
        std::to_string(probe.port() + 2) + " RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
    return {.method = "INVITE",
            .uri = "sip:1002@" + stub.hostport(),
            .from_user = "1001",
            .password = "4321",
            .content_type = "application/sdp",
            .body = sdp};
}

struct StubInCallPath : ::testing::Test {
    // Must stay declared before stub: members initialize in declaration order, and the stub's
    // option lambda reads kamailio's host, port and realm.
    peers::Kamailio kamailio{{.users = {{"1001", "4321"}, {"1002", "5678"}}}};
    peers::ServiceStub stub{[this] {
        auto o = StubOptions();
        o.upstream = kamailio.hostport();
        o.realm = kamailio.options().realm;
        return o;
    }()};
    peers::SipProbe probe;
    // Options for the baresip far end; with "auto" the test gets a 200 without any step of its
    // own.
    peers::BaresipOptions FarEnd(const std::string& answer_mode = "auto") {
        return {.password = "5678", .registrar = kamailio.hostport(), .answer_mode = answer_mode};
    }
};

TEST_F(StubInCallPath, CallGetsRateHeaderAndEndsWithCallDetail) {
    peers::Baresip far(FarEnd());
    auto sub = probe.Send(Subscribe(stub, "x-call-detail", "600", "4321"), stub.ip(), stub.port());
    ASSERT_TRUE(sub);
    ASSERT_EQ(sub->code, 200);
    // Taking the initial NOTIFY here leaves the call-detail NOTIFY as the next request.
    ASSERT_TRUE(probe.NextRequest(2s));  // the initial NOTIFY

    auto invite = InviteVia(stub, probe);
    // The INVITE passes from the stub through Kamailio to baresip; five seconds allow for that
    // path.
    auto answer = probe.Send(invite, stub.ip(), stub.port(), 5s);
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->code, 200);
    const std::string rate = answer->Header("X-Rate-Info");
    EXPECT_EQ(HeaderValueHead(rate), "1234");
    EXPECT_EQ(HeaderParam(rate, "x-timeleft"), "MAX");
    EXPECT_EQ(HeaderParam(rate, "x-init-rate"), "0.02");
    EXPECT_EQ(HeaderParam(rate, "x-country"), "United%20States");
    // ACK completes the call, and the far end must report it established before BYE.
    probe.SendInDialog("ACK", *answer);
    ASSERT_TRUE(far.WaitEvent("CALL_ESTABLISHED", 3s));
    auto bye = probe.SendInDialog("BYE", *answer);
    ASSERT_TRUE(bye);
    EXPECT_EQ(bye->code, 200);

    auto cdr = probe.NextRequest(2s);
    ASSERT_TRUE(cdr);
    EXPECT_EQ(cdr->msg.Header("Event"), "x-call-detail");
    EXPECT_EQ(cdr->msg.Header("Call-ID"), sub->Header("Call-ID"));
    EXPECT_EQ(cdr->msg.Header("Content-Type"), "application/x-simple-call-detail");
    auto lines = Lines(cdr->msg.body);
    EXPECT_EQ(HeaderParam(lines["X-Account-Status"], "x-account"), "1001");
    const auto& record = lines["X-Call-Detail-Record"];
    // Worked example: the 1234 balance less a first interval of 2 cents at the 0.02 rate gives
    // 1232, matching x-cost 2.
    EXPECT_EQ(HeaderValueHead(record), "1232") << "balance less the first interval's 2 cents";
    EXPECT_EQ(HeaderParam(record, "x-dn"), "1002");
    EXPECT_EQ(HeaderParam(record, "x-cost"), "2");
    EXPECT_EQ(HeaderParam(record, "x-isocode"), "840");
    std::string call_id = answer->Header("Call-ID");
    // The Call-ID's '@' arrives percent-encoded, so "abc@host" would read "abc%40host".
    EXPECT_EQ(HeaderParam(record, "x-callid"),
              call_id.substr(0, call_id.find('@')) + "%40" + call_id.substr(call_id.find('@') + 1));
}

TEST_F(StubInCallPath, CancelledAndRefusedCallsEndWithoutCallDetail) {
    peers::Baresip manual(FarEnd("manual"));
    // Two calls in turn: one cancelled by the caller, one refused by the far end.
    for (bool cancel : {true, false}) {
        std::optional<peers::SipMessage> answer;
        std::thread call(
            [&] { answer = probe.Send(InviteVia(stub, probe), stub.ip(), stub.port(), 5s); });
        // The INVITE runs on its own thread, so the test can act once baresip reports the call
        // incoming.
        bool incoming = manual.WaitEvent("CALL_INCOMING", 3s).has_value();
        if (cancel)
            probe.Cancel();
        else
            manual.Hangup();
        // Joined before any ASSERT, since returning with a joinable thread ends the program.
        call.join();
        ASSERT_TRUE(incoming);
        ASSERT_TRUE(answer);
        // 487 is expected for the cancelled INVITE and 486 for the refused one.
        EXPECT_EQ(answer->code, cancel ? 487 : 486);
        EXPECT_TRUE(manual.WaitEvent("CALL_CLOSED", 3s));
    }
    // Neither call was established, so the stub logs no call end and no call-detail NOTIFY
    // arrives.
    EXPECT_EQ(stub.Events().find("call_end"), std::string::npos);
    EXPECT_FALSE(probe.NextRequest(200ms));
}

TEST_F(StubInCallPath, RegistrationThroughTheStubRoutesIncomingRequestsBack) {
    peers::Baresip far(FarEnd());
    peers::SipRequest reg{.method = "REGISTER",
                          .uri = "sip:" + stub.hostport(),
                          .to_uri = "sip:1001@" + stub.hostport(),
                          .from_user = "1001",
                          .password = "4321",
                          .headers = {{"Expires", "60"}}};
    auto ok = probe.Send(reg, stub.ip(), stub.port());
    ASSERT_TRUE(ok);
    // The REGISTER passes through the stub and must leave one binding for 1001 at Kamailio.
    ASSERT_EQ(ok->code, 200);
    EXPECT_EQ(kamailio.Contacts("1001").size(), 1u);

    far.Dial("sip:1001@" + kamailio.hostport());
    auto invite = probe.NextRequest(5s, 486);
    ASSERT_TRUE(invite);
    EXPECT_EQ(invite->msg.method, "INVITE");
    EXPECT_EQ(invite->port, stub.port()) << "incoming calls come through the stub";
    EXPECT_TRUE(far.WaitEvent("CALL_CLOSED", 3s));
}

}  // namespace
