// Proxy selection: the callback's answers, the retry back-off, and moving
// through the addresses of a proxy name on 408 and 503.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include "engine_harness.h"
#include "peers/dns_server.h"
#include "peers/kamailio.h"
#include "peers/net.h"
#include "peers/sip_probe.h"

namespace siptest {
namespace {

// Parameter ids for SetInt and SetText; the two back-off values are set with width 8.
constexpr int kFirstBackOff = 28;
constexpr int kLargestBackOff = 29;
constexpr int kDnsServers = 48;

// Registers through the proxy callback with the script as its context, an expiry of 60 and every
// optional argument null; the result must equal the id written through the first argument.
int Register(EngineUnderTest& engine, ProxyScript& script, const char* user = "1001",
             const char* password = "secret-1001") {
    int id = 0;
    const int result = ENGINE_CALL(
        engine.api(), 88, &id, &ProxyScript::Callback, static_cast<void*>(&script), user, password,
        60, static_cast<const char*>(nullptr), static_cast<const char* const*>(nullptr),
        static_cast<const char*>(nullptr), static_cast<const char*>(nullptr), 0);
    EXPECT_EQ(result, id);
    return result;
}

// REGISTER requests a Kamailio has taken in, from its own statistics.
int RequestsReceived(peers::Kamailio& proxy) {
    const std::string out = proxy.Rpc({"stats.get_statistics", "rcv_requests_register"});
    // The reply is read after its first '=', e.g. "...rcv_requests_register = 3" gives 3; a reply
    // without '=' gives -1, so the caller's check fails instead of reading 0.
    const std::size_t equals = out.find('=');
    return equals == std::string::npos ? -1 : std::atoi(out.c_str() + equals + 1);
}

// What the callback is told of a proxy name that gave no address.
void ExpectNoAddress(const ProxyScript::Asked& asked) {
    EXPECT_EQ(asked.last_code, 503);
    EXPECT_EQ(asked.reason, "Service Unavailable");
    EXPECT_EQ(asked.warning_code, 499);
    // gethostname gets one byte less than the zero-filled buffer, so the name stays terminated
    // even if it is cut short.
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    EXPECT_EQ(asked.warning_host, host);
    EXPECT_EQ(asked.warning_text, "No other DNS entries to try");
}

// An empty script has no answer for the first question, which is asked before anything is sent,
// hence last_code 0; the id is still returned, only ENDED follows, and the id is then unknown to a
// later call.
TEST(ProxyCallback, FailedAtOnceStillGivesTheIdThenEndsIt) {
    EngineUnderTest engine;
    ProxyScript script({});
    const int id = Register(engine, script);
    ASSERT_GT(id, 0);
    EXPECT_EQ(engine.Statuses(id), std::vector<int>{VRX_CALL_STAT_ENDED});
    EXPECT_EQ(ENGINE_CALL(engine.api(), 53, id), VRX_ERR_INVALID_CALL_ID);
    ASSERT_EQ(script.asked().size(), 1u);
    EXPECT_EQ(script.asked()[0].last_code, 0);
}

// A host the engine will not send to reaches the callback as a name that
// does not resolve, and the callback's next proxy takes the request.
TEST(ProxyCallback, RefusedHostGoesBackToTheCallbackAsUnresolved) {
    peers::Kamailio backup({.users = {{"1001", "secret-1001"}}});
    EngineUnderTest engine;
    // Each refused form is followed in the script by the backup's real address, so a second
    // question must come, and it must report the refused host like a name without addresses.
    for (const char* refused : {"proxy_1.example", "127.0.0.1 ", "a;b"}) {
        SCOPED_TRACE(refused);
        ProxyScript script({{ProxyCallback_OK, refused, backup.port()},
                            {ProxyCallback_OK, backup.ip(), backup.port()}});
        const int id = Register(engine, script);
        ASSERT_TRUE(engine.WaitStatus(id, VRX_REGISTERED, 5s));
        const auto asked = script.asked();
        ASSERT_EQ(asked.size(), 2u);
        ExpectNoAddress(asked[1]);
        // Ends this registration before the next refused host, so every round starts with a fresh
        // object and a fresh script.
        ENGINE_CALL(engine.api(), 11, id);
        ASSERT_TRUE(engine.WaitStatus(id, VRX_CALL_STAT_ENDED, 5s));
    }
}

// The port of a Via's sent-by or of a URI's host part ("...@host:port;...").
int PortOf(const std::string& value, char before_host) {
    const std::size_t host = value.find(before_host);
    const std::size_t colon = value.find(':', host == std::string::npos ? 0 : host + 1);
    return colon == std::string::npos ? 0 : std::atoi(value.c_str() + colon + 1);
}

// The local SIP port the callback asks for is the one each kind of request
// leaves from and names in Via, Contact and From, later requests of the
// object included.
TEST(ProxyCallback, LocalPortItAsksForIsWhereRequestsLeaveFrom) {
    EngineUnderTest engine;
    peers::SipProbe peer;
    const int own = peers::FreeUdpPort();
    // The fourth field of the answer is the local port the callback asks for; FreeUdpPort picks
    // one that no socket holds.
    ProxyScript script({{ProxyCallback_OK, peer.ip(), peer.port(), own}});
    void* const context = &script;
    const char* const none = nullptr;
    const char* const* const no_list = nullptr;
    auto callback = &ProxyScript::Callback;
    // Each case creates one kind of object through its own ordinal, all with the same callback and
    // context, and gives the code the probe answers with; only INVITE is refused, with 486.
    const struct {
        const char* method;
        std::function<int(int*)> create;
        int answer;
    } cases[] = {
        {"REGISTER",
         [&](int* id) {
             return ENGINE_CALL(engine.api(), 88, id, callback, context, "1001", none, 60, none,
                                no_list, none, none, 0);
         },
         200},
        {"SUBSCRIBE",
         [&](int* id) {
             return ENGINE_CALL(engine.api(), 86, id, callback, context, "1001", none, "p-ucf",
                                "application", "p-ucf", 600, 0);
         },
         200},
        {"OPTIONS", [&](int* id) { return ENGINE_CALL(engine.api(), 90, id, callback, context); },
         200},
        {"INVITE",
         [&](int* id) {
             return ENGINE_CALL(engine.api(), 81, id, "1002", callback, context, "1001", none, none,
                                no_list);
         },
         486},
    };
    auto expect_own_port = [&](const peers::ReceivedSip& request) {
        const peers::SipMessage& m = request.msg;
        EXPECT_EQ(request.port, own) << m.method;
        EXPECT_EQ(PortOf(m.Header("Via"), ' '), own) << m.Header("Via");
        if (m.Has("Contact")) {
            EXPECT_EQ(PortOf(m.Header("Contact"), '@'), own) << m.Header("Contact");
        }
        // REGISTER is left out of the From check, as its From carries the user's address of record
        // rather than the local address.
        if (m.method != "REGISTER") {
            EXPECT_EQ(PortOf(m.Header("From"), '@'), own) << m.Header("From");
        }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        int id = 0;
        ASSERT_GT(c.create(&id), 0);
        const auto request = peer.NextRequest(3s, c.answer);
        ASSERT_TRUE(request);
        ASSERT_EQ(request->msg.method, c.method);
        expect_own_port(*request);
        // For a registration the call with -1 must answer 0 and bring a second REGISTER, which
        // must leave from the same port as the first.
        if (std::string(c.method) == "REGISTER") {
            ASSERT_TRUE(engine.WaitStatus(id, VRX_REGISTERED));
            EXPECT_EQ(ENGINE_CALL(engine.api(), 59, id, -1), 0);
            const auto refresh = peer.NextRequest(3s, 200);
            ASSERT_TRUE(refresh);
            expect_own_port(*refresh);
        }
        ENGINE_CALL(engine.api(), 11, id);
        // Whatever the object sends while it ends is answered 200 until 300 ms pass with nothing,
        // and each such request must use the same port.
        while (const auto later = peer.NextRequest(300ms, 200)) {
            expect_own_port(*later);
        }
        ASSERT_TRUE(engine.WaitStatus(id, VRX_CALL_STAT_ENDED, 5s));
    }
}

TEST(ProxyCallback, RetryLaterWaitsDoublingUpToTheLargestWait) {
    // 40 ms first and 160 ms at most, so four retries wait 40, 80, 160 and 160 ms.
    SetInt(kFirstBackOff, 40, 8);
    SetInt(kLargestBackOff, 160, 8);
    peers::Kamailio refusing({.fail_code = 500, .fail_reason = "Server Internal Error"});
    {
        EngineUnderTest engine;
        const ProxyScript::Answer again{ProxyCallback_RetryLater, refusing.ip(), refusing.port()};
        // Five answers for six questions: the first sends the REGISTER to the refusing proxy, four
        // retries follow its 500s, and the sixth finds the script empty, which ends the
        // registration as in the empty-script test.
        ProxyScript script(
            {{ProxyCallback_OK, refusing.ip(), refusing.port()}, again, again, again, again});
        const int id = Register(engine, script);
        ASSERT_TRUE(engine.WaitStatus(id, VRX_CALL_STAT_ENDED, 5s));
        const auto asked = script.asked();
        ASSERT_EQ(asked.size(), 6u);
        const int expected_ms[] = {40, 80, 160, 160};
        // Wait i is the gap between questions i+1 and i+2, e.g. i = 0 runs from the question after
        // the first 500 to the next one, expected 40 ms.
        for (int i = 0; i < 4; ++i) {
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                asked[static_cast<std::size_t>(i + 2)].at -
                asked[static_cast<std::size_t>(i + 1)].at);
            // libre's timers count whole milliseconds from a truncated now.
            EXPECT_GE(waited.count(), expected_ms[i] - 1) << "wait " << i;
            // The upper bound leaves 100 ms for scheduling and the round trip to the proxy.
            EXPECT_LT(waited.count(), expected_ms[i] + 100) << "wait " << i;
            EXPECT_EQ(asked[static_cast<std::size_t>(i + 1)].last_code, 500);
        }
    }
    // Restored because the parameters live in the shared library and would otherwise carry into
    // tests that run later in the process.
    SetInt(kFirstBackOff, 15000, 8);
    SetInt(kLargestBackOff, 120000, 8);
}

// Three proxies behind one name on 127.0.x.11-13 and a DNS server on
// 127.0.x.2, x chosen per process so that parallel runs do not meet.
class ProxyName : public testing::Test {
  protected:
    // getpid() % 150 puts x in 100 to 249, e.g. pid 1234 gives 1234 % 150 = 34, so the net is
    // 127.0.134.
    static std::string Net() { return "127.0." + std::to_string(100 + getpid() % 150) + "."; }

    // Every address becomes an A record of the one name. Each test calls this before making its
    // engine, so the start already sees the DNS server set here.
    void StartDns(const std::vector<std::string>& addresses) {
        peers::DnsOptions options{.ip = Net() + "2", .port = 53};
        for (const std::string& address : addresses) {
            options.a_records.emplace("proxy.sip.test", address);
        }
        dns = std::make_unique<peers::DnsServer>(options);
        SetText(kDnsServers, dns->ip());
    }
    // Clearing the server setting keeps it from reaching tests that run later in the same process.
    void TearDown() override { SetText(kDnsServers, ""); }

    std::vector<std::string> ips{Net() + "11", Net() + "12", Net() + "13"};
    // A single port that is free on all three addresses, so the one port in the callback's answer
    // fits whichever address is tried.
    std::uint16_t port = peers::FreeCommonUdpPort(ips);
    std::unique_ptr<peers::DnsServer> dns;
};

// 408 and 503 each move the REGISTER on to the next address, so each proxy sees exactly one, and
// only the failure at the end of the list goes back to the callback.
TEST_F(ProxyName, TimeoutAndUnavailableMoveThroughEveryAddressBeforeTheCallback) {
    peers::Kamailio a(
        {.ip = ips[0], .port = port, .fail_code = 408, .fail_reason = "Request Timeout"});
    peers::Kamailio b({.ip = ips[1], .port = port, .fail_code = 503});
    peers::Kamailio c({.ip = ips[2], .port = port, .fail_code = 503});
    StartDns(ips);
    EngineUnderTest engine;
    ProxyScript script({{ProxyCallback_OK, "proxy.sip.test", port}});
    const int id = Register(engine, script);
    ASSERT_TRUE(engine.WaitStatus(id, VRX_CALL_STAT_ENDED, 10s));
    for (peers::Kamailio* proxy : {&a, &b, &c}) {
        EXPECT_EQ(RequestsReceived(*proxy), 1) << proxy->hostport();
    }
    EXPECT_EQ(engine.Statuses(id), (std::vector<int>{VRX_UNREGISTERED, VRX_CALL_STAT_ENDED}));
    const auto asked = script.asked();
    ASSERT_EQ(asked.size(), 2u);
    // Which address comes last depends on the record order DNS gave, so either code may be the one
    // reported.
    EXPECT_TRUE(asked[1].last_code == 408 || asked[1].last_code == 503) << asked[1].last_code;
}

// Two proxies fail, and the registration alive on the good one must steer each new registration of
// the name there first.
TEST_F(ProxyName, NewRequestsGoFirstWhereALiveRegistrationGoes) {
    peers::Kamailio a(
        {.ip = ips[0], .port = port, .fail_code = 408, .fail_reason = "Request Timeout"});
    peers::Kamailio b({.ip = ips[1], .port = port, .fail_code = 503});
    peers::Kamailio good({.ip = ips[2], .port = port, .users = {{"1001", "pw1"}, {"1002", "pw2"}}});
    StartDns(ips);
    EngineUnderTest engine;
    ProxyScript first({{ProxyCallback_OK, "proxy.sip.test", port}});
    const int live = Register(engine, first, "1001", "pw1");
    ASSERT_TRUE(engine.WaitStatus(live, VRX_REGISTERED, 10s));
    // dnsmasq turns the order of the three records round from one answer to
    // the next; each new registration must still find the good one first.
    for (int round = 0; round < 3; ++round) {
        ProxyScript next({{ProxyCallback_OK, "proxy.sip.test", port}});
        const int id = Register(engine, next, "1002", "pw2");
        ASSERT_TRUE(engine.WaitStatus(id, VRX_REGISTERED, 10s));
        // Only REGISTERED, and no failure status before it, shows the request did not first try a
        // failing address.
        EXPECT_EQ(engine.Statuses(id), std::vector<int>{VRX_REGISTERED}) << "round " << round;
        ENGINE_CALL(engine.api(), 11, id);
        ASSERT_TRUE(engine.WaitStatus(id, VRX_CALL_STAT_ENDED, 5s));
    }
}

// A name with no records costs one more question, told as in ExpectNoAddress, before the
// registration ends.
TEST_F(ProxyName, NameWithoutAddressesReachesTheCallbackAsUnavailable) {
    StartDns(ips);
    EngineUnderTest engine;
    ProxyScript script({{ProxyCallback_OK, "nowhere.sip.test", port}});
    const int id = Register(engine, script);
    ASSERT_TRUE(engine.WaitStatus(id, VRX_CALL_STAT_ENDED, 10s));
    const auto asked = script.asked();
    ASSERT_EQ(asked.size(), 2u);
    ExpectNoAddress(asked[1]);
}

}  // namespace
}  // namespace siptest
