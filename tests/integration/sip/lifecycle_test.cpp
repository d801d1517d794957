// Network checks, the balance query's SUBSCRIBE, slots that always come
// back, and Terminate with a registrar that has gone.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "engine_harness.h"
#include "peers/kamailio.h"
#include "peers/net.h"
#include "peers/netns.h"
#include "peers/service_stub.h"
#include "peers/sip_probe.h"

namespace siptest {
namespace {

// Parameter ids for SetInt and SetText; kSlots is how many objects the engine holds at once, as
// the Slots test shows when one more is refused.
constexpr int kServerCheckOn = 21;
constexpr int kServerPrefix = 22;
// Arguments are host and port; the result is the new object's id or an error value.
constexpr int kSlots = 64;

int CheckNetworkPeer(EngineUnderTest& engine, const std::string& host, int port) {
    return ENGINE_CALL(engine.api(), 89, host.c_str(), port);
}

// Fills the table with checks that wait for their retry, counts them, and
// ends them again.
int FreeSlots(EngineUnderTest& engine) {
    // RetryLater from the callback parks each check in its back-off wait, so it keeps its slot
    // while the table fills.
    ProxyScript later({{ProxyCallback_RetryLater, "127.0.0.1", 9}});
    std::vector<int> ids;
    // One more than kSlots, so an empty table yields exactly kSlots ids and the last attempt is
    // refused.
    for (int i = 0; i < kSlots + 1; ++i) {
        int id = 0;
        const int result =
            ENGINE_CALL(engine.api(), 90, &id, &ProxyScript::Callback, static_cast<void*>(&later));
        // Only positive results are ids; refused attempts are neither counted nor ended.
        if (result > 0) ids.push_back(result);
    }
    // Ending them gives the slots back for whatever runs next.
    for (int id : ids) ENGINE_CALL(engine.api(), 11, id);
    return static_cast<int>(ids.size());
}

TEST(NetworkCheck, KamailioAnswersAndTheCheckSucceeds) {
    peers::Kamailio kamailio({});
    EngineUnderTest engine;
    const int id = CheckNetworkPeer(engine, kamailio.ip(), kamailio.port());
    ASSERT_GT(id, 0);
    ASSERT_TRUE(engine.WaitStatus(id, VRX_CALL_STAT_ENDED));
    // A proxy that answers gives SUCCEEDED with its 200, then ENDED.
    EXPECT_EQ(engine.Statuses(id), (std::vector<int>{VRX_CALL_STAT_SUCEEDED, VRX_CALL_STAT_ENDED}));
    EXPECT_EQ(engine.Events(id).front().code, 200);
}

TEST(NetworkCheck, ClosedPortFailsAfterTheRetransmissions) {
    EngineUnderTest engine;
    const auto start = std::chrono::steady_clock::now();
    // A port just found free has no listener, so nothing answers and the check ends with 408 once
    // its retransmissions run out.
    const int id = CheckNetworkPeer(engine, "127.0.0.1", peers::FreeUdpPort());
    // 60 s leaves room for the retransmission period measured below.
    ASSERT_TRUE(engine.WaitStatus(id, VRX_CALL_STAT_ENDED, 60s));
    const auto events = engine.Events(id);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].status, VRX_CALL_STAT_FAILED);
    EXPECT_EQ(events[0].code, 408);
    // libre gives a request 64 x T1 (T1 = 500 ms) of retransmissions.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30s);
}

TEST(BalanceQuery, SendsOneSubscribeWithExpiresZero) {
    EngineUnderTest engine;
    peers::SipProbe service;
    // The id is the call's return value, not written through an argument.
    const int id = ENGINE_CALL(engine.api(), 91, service.ip().c_str(),
                               static_cast<int>(service.port()), "5550100", "1234", 0, -1);
    ASSERT_GT(id, 0);
    auto subscribe = service.NextRequest(3s, 200);
    ASSERT_TRUE(subscribe);
    EXPECT_EQ(subscribe->msg.method, "SUBSCRIBE");
    EXPECT_EQ(subscribe->msg.Header("Event"), "x-account-summary");
    EXPECT_EQ(subscribe->msg.Header("Expires"), "0");
    EXPECT_EQ(subscribe->msg.Header("Accept"), "application/x-simple-account-summary");
    // From names the engine's own address and SIP port, as its Via does.
    const std::string via = subscribe->msg.Header("Via");
    const std::size_t sent_by = via.find(' ') + 1;
    const std::string from = subscribe->msg.Header("From");
    EXPECT_EQ(from.rfind("<sip:5550100@" + via.substr(sent_by, via.find(';') - sent_by) +
                             ";transport=udp>;tag=",
                         0),
              0u)
        << from << " / " << via;
    // No second request within 300 ms: the 200 leaves no retransmission, and Expires 0 asks for no
    // refresh.
    EXPECT_FALSE(service.NextRequest(300ms, 200));
    ENGINE_CALL(engine.api(), 11, id);
    ASSERT_TRUE(engine.WaitStatus(id, VRX_CALL_STAT_ENDED));
}

TEST(BalanceQuery, AnswersTheServiceChallengeAndEndsAfterTheNotify) {
    peers::ServiceStub stub({.accounts = {{"5550100", {.pin = "1234", .balance = 1250}}}});
    // Switched on with width 1. With the check on, the stub is accepted under the prefix
    // "servicestub" and refused with 403 under any other, as the two blocks show.
    SetInt(kServerCheckOn, 1, 1);
    SetText(kServerPrefix, "servicestub");
    {
        EngineUnderTest engine;
        const int id = ENGINE_CALL(engine.api(), 91, stub.ip().c_str(),
                                   static_cast<int>(stub.port()), "5550100", "1234", 0, -1);
        // 15 s covers the stub's challenge, the answered SUBSCRIBE and the NOTIFY that ends it.
        ASSERT_TRUE(engine.WaitStatus(id, VRX_CALL_STAT_ENDED, 15s));
        const auto events = engine.Events(id);
        EXPECT_EQ(events.back().reason, "timeout") << "the NOTIFY's Subscription-State reason";
        // The stub's 1250 for this account arrives through the balance callback, paired with the
        // query id.
        EXPECT_EQ(engine.Balances(), (std::vector<std::pair<int, int>>{{id, 1250}}));
    }
    SetText(kServerPrefix, "someoneelse");
    {
        EngineUnderTest engine;
        const int id = ENGINE_CALL(engine.api(), 91, stub.ip().c_str(),
                                   static_cast<int>(stub.port()), "5550100", "1234", 0, -1);
        ASSERT_TRUE(engine.WaitStatus(id, VRX_CALL_STAT_ENDED, 15s));
        const auto events = engine.Events(id);
        EXPECT_EQ(events.back().code, 403);
        EXPECT_EQ(events.back().reason, "Bad realm/server");
    }
    // Switched off again, as the parameter outlives this test's engines.
    SetInt(kServerCheckOn, 0, 1);
}

// A subscription's NOTIFYs are taken with bodies of the type it named or
// of the service's own types; any other body is refused with 415.
TEST(Subscription, NotifyBodiesOfTheSubscribedTypeAreTaken) {
    EngineUnderTest engine;
    peers::SipProbe notifier;
    const char* const none = nullptr;
    const char* const ip = notifier.ip().c_str();
    const int port = notifier.port();
    // With the body subtype null the subscription is refused outright.
    EXPECT_EQ(
        ENGINE_CALL(engine.api(), 85, ip, port, "1001", none, "x-foo", "application", none, 600, 0),
        VRX_FAILED);
    // "X-Foo-Body" is taken below by a NOTIFY of type "application/x-foo-body", so the type
    // matches without regard to case.
    const int id = ENGINE_CALL(engine.api(), 85, ip, port, "1001", none, "x-foo", "application",
                               "X-Foo-Body", 600, 0);
    ASSERT_GT(id, 0);
    // Code 0 leaves the SUBSCRIBE unanswered here, so the probe can answer it next with its own
    // to-tag and Contact.
    auto subscribe = notifier.NextRequest(3s, 0);
    ASSERT_TRUE(subscribe);
    const std::string contact = "<sip:probe@" + notifier.ip() + ":" + std::to_string(port) + ">";
    // The to-tag n1 and the Contact set up the dialog the NOTIFYs below are sent in.
    notifier.Answer(*subscribe, 200, "OK",
                    {.to_tag = "n1", .headers = {{"Expires", "600"}, {"Contact", contact}}});
    const std::vector<std::pair<std::string, std::string>> headers = {
        {"Event", "x-foo"}, {"Subscription-State", "active;expires=600"}};
    const struct {
        const char* type;
        const char* body;
        int code;
    } cases[] = {
        {"application/x-foo-body", "one", 200},
        {"text/plain", "two", 415},
        {"application/simple-message-summary", "Messages-Waiting: no\r\n", 200},
    };
    for (const auto& c : cases) {
        // Sent as callee in the dialog with tag n1, so the engine matches each NOTIFY to this
        // subscription.
        auto answer = notifier.SendAsCallee(*subscribe, "n1", "NOTIFY", headers, c.type, c.body);
        ASSERT_TRUE(answer) << c.type;
        EXPECT_EQ(answer->code, c.code) << c.type;
        // The 415 must carry the subscribed type in Accept.
        if (c.code == 415) {
            EXPECT_NE(answer->Header("Accept").find("application/x-foo-body"), std::string::npos)
                << answer->Header("Accept");
        }
    }
    EXPECT_EQ(ENGINE_CALL(engine.api(), 11, id), 0);
    ASSERT_TRUE(engine.WaitStatus(id, VRX_CALL_STAT_ENDED));
}

// atoi stops at the space, e.g. "42 SUBSCRIBE" gives 42.
int CSeqNumber(const peers::SipMessage& message) {
    return std::atoi(message.Header("CSeq").c_str());
}

// Hanging up a subscription whose SUBSCRIBE has no answer withdraws it at
// once with a copy (Expires 0, the next CSeq); the object ends with the
// answer to the copy.
TEST(Subscription, HangupWithdrawsAnUnansweredSubscribeAtOnce) {
    EngineUnderTest engine;
    peers::SipProbe notifier;
    const char* const none = nullptr;
    const int id =
        ENGINE_CALL(engine.api(), 85, notifier.ip().c_str(), static_cast<int>(notifier.port()),
                    "1001", none, "p-ucf", "application", "p-ucf", 600, 0);
    ASSERT_GT(id, 0);
    // Code 0 leaves the first SUBSCRIBE unanswered, so its transaction is still running when the
    // object is ended.
    const auto original = notifier.NextRequest(3s, 0);
    ASSERT_TRUE(original);
    EXPECT_EQ(ENGINE_CALL(engine.api(), 11, id), 0);
    // Retransmissions of the first come too; the copy comes before its first.
    std::optional<peers::ReceivedSip> copy;
    // Retransmissions keep their CSeq and are skipped; the loop stops at the first request with
    // another CSeq, or at 400 ms without one.
    while ((copy = notifier.NextRequest(400ms, 0)) &&
           copy->msg.Header("CSeq") == original->msg.Header("CSeq")) {
    }
    ASSERT_TRUE(copy);
    const peers::SipMessage& m = copy->msg;
    EXPECT_EQ(m.method, "SUBSCRIBE");
    EXPECT_EQ(m.Header("Expires"), "0");
    EXPECT_EQ(m.Header("Event"), "p-ucf");
    EXPECT_EQ(m.Header("Call-ID"), original->msg.Header("Call-ID"));
    EXPECT_EQ(m.Header("From"), original->msg.Header("From"));
    EXPECT_EQ(m.Header("To"), original->msg.Header("To"));
    EXPECT_EQ(CSeqNumber(m), CSeqNumber(original->msg) + 1);
    EXPECT_EQ(m.CSeqMethod(), "SUBSCRIBE");
    engine.Pump();
    // No status yet: the object lives on until its withdrawal is answered.
    EXPECT_TRUE(engine.Statuses(id).empty()) << "ended before the stack ended it";
    // The 202 ends it, and this code is the one reported with ENDED.
    notifier.Answer(*copy, 202, "Accepted");
    ASSERT_TRUE(engine.WaitStatus(id, VRX_CALL_STAT_ENDED));
    EXPECT_EQ(engine.Events(id).back().code, 202);
}

TEST(Slots, EveryWayOfEndingGivesTheSlotBack) {
    peers::Kamailio kamailio({.users = {{"1001", "pw"}}});
    EngineUnderTest engine;
    std::vector<int> ids;
    // Network checks that end by themselves.
    for (int i = 0; i < kSlots; ++i)
        ids.push_back(CheckNetworkPeer(engine, kamailio.ip(), kamailio.port()));
    // The checks end by themselves after the proxy's 200, so every slot is free for the next
    // phase.
    for (int id : ids) ASSERT_TRUE(engine.WaitStatus(id, VRX_CALL_STAT_ENDED)) << id;
    // Registrations ended by Hangup once they are in place.
    ids.clear();
    // All kSlots registrations share one user; while they hold the table, one more object of
    // another kind is refused with TOO_MANY_CALLS.
    for (int i = 0; i < kSlots; ++i) {
        ids.push_back(ENGINE_CALL(engine.api(), 56, kamailio.ip().c_str(),
                                  static_cast<int>(kamailio.port()), "1001", "pw", 60));
    }
    EXPECT_EQ(CheckNetworkPeer(engine, kamailio.ip(), kamailio.port()), VRX_ERR_TOO_MANY_CALLS);
    for (int id : ids) ASSERT_TRUE(engine.WaitStatus(id, VRX_REGISTERED)) << id;
    for (int id : ids) EXPECT_EQ(ENGINE_CALL(engine.api(), 11, id), 0);
    for (int id : ids) ASSERT_TRUE(engine.WaitStatus(id, VRX_CALL_STAT_ENDED)) << id;
    // No contact left on the registrar shows that every ended registration took its binding away.
    EXPECT_TRUE(kamailio.Contacts("1001").empty());
    // Registrations ended while their REGISTER is on its way.
    ids.clear();
    // Each registration is ended right after it is created, while its first REGISTER is still
    // outstanding.
    for (int i = 0; i < kSlots; ++i) {
        const int id = ENGINE_CALL(engine.api(), 56, kamailio.ip().c_str(),
                                   static_cast<int>(kamailio.port()), "1001", "pw", 60);
        ENGINE_CALL(engine.api(), 11, id);
        ids.push_back(id);
    }
    for (int id : ids) ASSERT_TRUE(engine.WaitStatus(id, VRX_CALL_STAT_ENDED)) << id;
    // A full table again shows that none of the three phases left a slot taken.
    EXPECT_EQ(FreeSlots(engine), kSlots);
}

TEST(Terminate, RegistrarGoneReleasesTheRegistrationInTime) {
    // The registrar goes before the engine, so nothing answers what the engine sends while it
    // terminates; Terminate must still return within 6 s, far below the 30 s or more the
    // closed-port test measures for a request's retransmissions.
    auto kamailio =
        std::make_unique<peers::Kamailio>(peers::KamailioOptions{.users = {{"1001", "pw"}}});
    auto engine = std::make_unique<EngineUnderTest>();
    const int id = ENGINE_CALL(engine->api(), 56, kamailio->ip().c_str(),
                               static_cast<int>(kamailio->port()), "1001", "pw", 60);
    ASSERT_TRUE(engine->WaitStatus(id, VRX_REGISTERED));
    kamailio.reset();
    const auto start = std::chrono::steady_clock::now();
    engine.reset();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, 6s);
}

}  // namespace
}  // namespace siptest

namespace siptest {
namespace {

TEST(CallerTexts, LineBreaksAndUriBreakersAreRefusedAndNothingIsSent) {
    EngineUnderTest engine;
    peers::SipProbe proxy;
    const char* host = proxy.ip().c_str();
    const int port = proxy.port();
    const char* const none = nullptr;
    const char* const* no_list = nullptr;
    // Each call puts one bad text in a different argument: a CR LF in the user, a CR LF in a later
    // text, a '>' and a ';'. Each must be refused before anything is sent.
    EXPECT_EQ(ENGINE_CALL(engine.api(), 87, host, port, "1001\r\nVia: x", none, 60, none, no_list,
                          none, none, 0),
              VRX_FAILED);
    EXPECT_EQ(ENGINE_CALL(engine.api(), 87, host, port, "1001", none, 60, "Bob\r\n", no_list, none,
                          none, 0),
              VRX_FAILED);
    EXPECT_EQ(ENGINE_CALL(engine.api(), 87, host, port, "1001", none, 60, none, no_list, "front>",
                          none, 0),
              VRX_FAILED);
    EXPECT_EQ(ENGINE_CALL(engine.api(), 87, host, port, "1001", none, 60, none, no_list, none,
                          "10.0.0.1;x=y", 0),
              VRX_FAILED);
    EXPECT_EQ(ENGINE_CALL(engine.api(), 85, host, port, "1001", none, "x-account\r\nsummary",
                          "application", "x", 0, -1),
              VRX_FAILED);
    // An '@' inside the user part is refused too.
    EXPECT_EQ(ENGINE_CALL(engine.api(), 85, host, port, "1001@evil", none, "x-account-summary",
                          "application", "x", 0, -1),
              VRX_FAILED);
    // Nothing reaches the probe within 300 ms, so none of the refused calls sent anything.
    EXPECT_FALSE(proxy.Receive(300ms));
    int ids[1];
    EXPECT_EQ(ENGINE_CALL(engine.api(), 52, ids, 1), 0);
}

}  // namespace
}  // namespace siptest

namespace siptest {
namespace {

constexpr int kKeepAliveSeconds = 46;
constexpr int kDnsServers = 48;

// Global, because the message callback gets no context pointer; atomic because the test reads it
// while the callback may be writing it.
std::atomic<int> g_keepalives{0};

void CountKeepAlives(const VrxSipMessageEvent* message) {
    // Counts messages of direction 0 whose whole text is two CR LF pairs.
    if (message->direction == 0 && std::string(message->text) == "\r\n\r\n") ++g_keepalives;
}

TEST(KeepAlive, RegistrationSendsCrlfToItsRegistrar) {
    peers::Kamailio kamailio({.users = {{"1001", "pw"}}});
    // A one-second interval, so two keep-alives fit easily into the 4 s wait below.
    SetInt(kKeepAliveSeconds, 1);
    {
        EngineUnderTest engine;
        // Reset once this engine has started and before the callback is set, so only this
        // registration's keep-alives count.
        g_keepalives = 0;
        ENGINE_CALL(engine.api(), 93, &CountKeepAlives);
        const int id = ENGINE_CALL(engine.api(), 56, kamailio.ip().c_str(),
                                   static_cast<int>(kamailio.port()), "1001", "pw", 60);
        ASSERT_TRUE(engine.WaitStatus(id, VRX_REGISTERED));
        EXPECT_TRUE(PumpUntil(
            engine, [] { return g_keepalives >= 2; }, 4s));
        // The message callback is cleared before the engine ends, so the engine no longer calls it
        // after this block.
        ENGINE_CALL(engine.api(), 93, static_cast<VrxSipMessageCallback>(nullptr));
    }
    SetInt(kKeepAliveSeconds, 0);
}

TEST(RegisterRefresh, RetryThatIsWaitingRunsAtOnce) {
    EngineUnderTest engine;
    peers::SipProbe registrar;
    // RetryLater on the first question puts the registration into its back-off before any REGISTER
    // is sent.
    ProxyScript script({{ProxyCallback_RetryLater, registrar.ip(), registrar.port()}});
    int id = 0;
    ENGINE_CALL(engine.api(), 88, &id, &ProxyScript::Callback, static_cast<void*>(&script), "1001",
                static_cast<const char*>(nullptr), 60, static_cast<const char*>(nullptr),
                static_cast<const char* const*>(nullptr), static_cast<const char*>(nullptr),
                static_cast<const char*>(nullptr), 0);
    ASSERT_GT(id, 0);
    EXPECT_FALSE(registrar.NextRequest(300ms, 0)) << "the first wait is 15 s";
    // The call with -1 cuts the waiting retry short, so the REGISTER arrives within 2 s instead.
    EXPECT_EQ(ENGINE_CALL(engine.api(), 59, id, -1), 0);
    auto request = registrar.NextRequest(2s, 200);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->msg.method, "REGISTER");
    ASSERT_TRUE(engine.WaitStatus(id, VRX_REGISTERED));
    ENGINE_CALL(engine.api(), 11, id);
    // The request sent on ending is answered 200, and only then is ENDED expected.
    ASSERT_TRUE(registrar.NextRequest(2s, 200));
    ASSERT_TRUE(engine.WaitStatus(id, VRX_CALL_STAT_ENDED));
}

TEST(Hangup, ObjectWaitingForDnsEndsAtOnceAsCancelled) {
    SetText(kDnsServers, "127.0.0.77");  // nothing answers there
    {
        EngineUnderTest engine;
        // The name needs DNS, and the configured server never answers, so the object is still
        // waiting when it is ended.
        const int id = ENGINE_CALL(engine.api(), 56, "proxy.sip.test", 5060, "1001", "pw", 60);
        ASSERT_GT(id, 0);
        EXPECT_EQ(ENGINE_CALL(engine.api(), 11, id), 0);
        // Read with a single pump and no wait, so ENDED with 487 must already have been queued by
        // the time the ending call returned.
        const auto events = engine.Events(id);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].status, VRX_CALL_STAT_ENDED);
        EXPECT_EQ(events[0].code, 487);
        EXPECT_EQ(events[0].reason, "Request Cancelled");
    }
    SetText(kDnsServers, "");
}

}  // namespace
}  // namespace siptest

namespace siptest {
namespace {

std::size_t OpenDescriptors() {
    // Each entry of /proc/self/fd is an open descriptor; the one the iterator itself opens is
    // counted each time, so two counts taken this way compare evenly.
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// What a subscription holds goes at Terminate, also while it still waits
// for its final NOTIFY: a balance query answered 200 whose NOTIFY never
// comes, and a subscription hung up whose notifier never sends the
// terminating one. Round after round no descriptor stays open and the SIP
// port is free again.
TEST(Terminate, SubscriptionsAwaitingTheirLastNotifyLeaveNothingBehind) {
    peers::SipProbe service;
    const peers::AnswerParts accepted{
        .headers = {{"Contact", "<sip:service@127.0.0.1:" + std::to_string(service.port()) + ">"},
                    {"Expires", "60"}}};
    // What the library keeps for its whole life is open after a first run.
    { EngineUnderTest first; }
    const std::size_t descriptors_before = OpenDescriptors();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::uint16_t engine_port = 0;
        {
            EngineUnderTest engine;
            ASSERT_EQ(engine.init_result(), 0);
            const int query =
                ENGINE_CALL(engine.api(), 91, service.ip().c_str(),
                            static_cast<int>(service.port()), "5550100", "1234", 0, -1);
            ASSERT_GT(query, 0);
            auto fetch = service.NextRequest(3s, 0);
            ASSERT_TRUE(fetch);
            service.Answer(*fetch, 200, "", accepted);
            // Taken from the port the request came from, so the check that the port is free can
            // run after the engine has gone.
            engine_port = fetch->port;

            const int subscription = ENGINE_CALL(
                engine.api(), 85, service.ip().c_str(), static_cast<int>(service.port()), "5550100",
                "1234", "message-summary", "application", "simple-message-summary", 60, 1);
            ASSERT_GT(subscription, 0);
            auto subscribe = service.NextRequest(3s, 0);
            ASSERT_TRUE(subscribe);
            service.Answer(*subscribe, 200, "", accepted);
            // The pause lets the 200 reach the engine before the next step.
            std::this_thread::sleep_for(100ms);
            EXPECT_EQ(ENGINE_CALL(engine.api(), 11, subscription), 0);
            auto removal = service.NextRequest(3s, 0);
            ASSERT_TRUE(removal);
            EXPECT_EQ(removal->msg.Header("Expires"), "0");
            service.Answer(*removal, 200, "", accepted);
            std::this_thread::sleep_for(100ms);
        }
        // Checked after the block, once Terminate has run for this round.
        EXPECT_FALSE(peers::UdpPortBound("127.0.0.1", engine_port)) << engine_port;
    }
    // Equal counts after three rounds show that no round left a descriptor open.
    EXPECT_EQ(OpenDescriptors(), descriptors_before);
}

// A subscription whose SUBSCRIBE nobody answers is withdrawn at Terminate
// too, and neither the first SUBSCRIBE nor its withdrawal, both still
// unanswered, keeps anything once Terminate returns.
TEST(Terminate, UnansweredSubscriptionLeavesNothingBehind) {
    peers::SipProbe service;
    { EngineUnderTest first; }
    const std::size_t descriptors_before = OpenDescriptors();
    std::uint16_t engine_port = 0;
    {
        EngineUnderTest engine;
        const int id =
            ENGINE_CALL(engine.api(), 85, service.ip().c_str(), static_cast<int>(service.port()),
                        "5550100", "1234", "p-ucf", "application", "p-ucf", 60, 0);
        ASSERT_GT(id, 0);
        auto subscribe = service.NextRequest(3s, 0);
        ASSERT_TRUE(subscribe);
        engine_port = subscribe->port;
    }
    std::optional<peers::ReceivedSip> withdrawal;
    // Retransmissions of the first SUBSCRIBE are skipped; only a request with Expires 0 ends the
    // loop, and it arrives after Terminate has already returned.
    while ((withdrawal = service.NextRequest(100ms, 0)) &&
           withdrawal->msg.Header("Expires") != "0") {
    }
    EXPECT_TRUE(withdrawal) << "withdrawn at Terminate";
    EXPECT_FALSE(peers::UdpPortBound("127.0.0.1", engine_port)) << engine_port;
    EXPECT_EQ(OpenDescriptors(), descriptors_before);
}

// The SIP port the system chooses is probed free, then bound. With four
// ports to choose from, the sockets the start opens on its own (the DNS
// client's first) would often take the probed port before the bind.
TEST(Init, SystemChosenSipPortIsOneItsOwnSocketsLeftFree) {
    // Making a network namespace and setting its sysctl needs root.
    if (geteuid() != 0) GTEST_SKIP() << "needs root for a network namespace";
    peers::TestNamespaces namespaces;
    const std::string ns = namespaces.Add("ports");
    ASSERT_FALSE(ns.empty());
    // Only four local ports, 40000 to 40003, so a clash between the SIP port and the engine's own
    // sockets shows within a few starts.
    ASSERT_TRUE(peers::TestNamespaces::Sysctl(ns, "net/ipv4/ip_local_port_range", "40000 40003"));
    peers::InNamespace inside(ns);
    ASSERT_TRUE(inside.entered());
    // Twenty starts make it likely that a clash would show at least once.
    for (int start = 0; start < 20; ++start) {
        EngineUnderTest engine;
        ASSERT_EQ(engine.init_result(), 0) << "start " << start;
    }
}

}  // namespace
}  // namespace siptest
