/*
 * Exercises the Kamailio test peer as registrar and proxy by sending it hand-built SIP requests
 * from SipProbe sockets. Each test starts its own Kamailio from the Registrar options, altered
 * where needed. Outcomes are read from response codes, headers and the contacts the registrar
 * holds.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "peers/kamailio.h"
#include "peers/net.h"
#include "peers/sip_probe.h"

namespace {

using namespace std::chrono_literals;

// Two users with their passwords; the realm and Server header come back in the challenge.
peers::KamailioOptions Registrar() {
    peers::KamailioOptions o;
    o.realm = "realm.test";
    o.server = "TestProxy/1.0";
    o.users = {{"1001", "1234"}, {"1002", "5678"}};
    return o;
}

// A REGISTER for user at the proxy's host and port; Expires "0" asks for the binding to be
// removed.
peers::SipRequest Register(const peers::Kamailio& k, const std::string& user,
                           const std::string& password, const std::string& expires = "60") {
    return {.method = "REGISTER",
            .uri = "sip:" + k.hostport(),
            .to_uri = "sip:" + user + "@" + k.hostport(),
            .from_user = user,
            .password = password,
            .headers = {{"Expires", expires}}};
}

TEST(KamailioPeer, ChallengesWithRealmAndServerThenBindsAndUnbinds) {
    peers::Kamailio k(Registrar());
    peers::SipProbe probe;

    // With no password, the first answer must be the 401 challenge carrying the realm and Server.
    auto challenge = probe.Send(Register(k, "1001", ""), k.ip(), k.port());
    ASSERT_TRUE(challenge);
    EXPECT_EQ(challenge->code, 401);
    EXPECT_EQ(challenge->Header("Server"), "TestProxy/1.0");
    EXPECT_NE(challenge->Header("WWW-Authenticate").find("realm=\"realm.test\""),
              std::string::npos);

    // With the right password one Send is expected to end in 200, so the probe answers the
    // challenge itself.
    auto ok = probe.Send(Register(k, "1001", "1234"), k.ip(), k.port());
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->code, 200);
    auto contacts = k.Contacts("1001");
    ASSERT_EQ(contacts.size(), 1u);
    // The stored contact must point at the probe's own port.
    EXPECT_NE(contacts[0].find(std::to_string(probe.port())), std::string::npos) << contacts[0];

    auto removed = probe.Send(Register(k, "1001", "1234", "0"), k.ip(), k.port());
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->code, 200);
    EXPECT_TRUE(k.Contacts("1001").empty());
}

TEST(KamailioPeer, WrongPasswordIsForbidden) {
    peers::Kamailio k(Registrar());
    peers::SipProbe probe;
    auto r = probe.Send(Register(k, "1002", "wrong"), k.ip(), k.port());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->code, 403);
    EXPECT_TRUE(k.Contacts("1002").empty());
}

TEST(KamailioPeer, AnswersOptionsWithoutChallenge) {
    peers::Kamailio k(Registrar());
    peers::SipProbe probe;
    auto r = probe.Send({.method = "OPTIONS", .uri = "sip:" + k.hostport(), .from_user = "x"},
                        k.ip(), k.port());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->code, 200);
}

TEST(KamailioPeer, ProxiesToRegisteredUserAfterProxyChallenge) {
    peers::Kamailio k(Registrar());
    peers::SipProbe callee, caller;
    ASSERT_EQ(callee.Send(Register(k, "1002", "5678"), k.ip(), k.port())->code, 200);

    peers::SipRequest message{.method = "MESSAGE",
                              .uri = "sip:1002@" + k.hostport(),
                              .from_user = "1001",
                              .password = "1234",
                              .content_type = "text/plain",
                              .body = "hello"};
    std::optional<peers::SipMessage> answer;
    // Send blocks until the final answer, which only comes once the callee has received the
    // MESSAGE. The caller therefore runs on its own thread while the callee waits here.
    std::thread send([&] { answer = caller.Send(message, k.ip(), k.port()); });
    auto arrived = callee.NextRequest(3s);
    // Joined before any ASSERT, since a failing ASSERT returns and destroying a joinable thread
    // terminates the program.
    send.join();
    ASSERT_TRUE(arrived);
    EXPECT_EQ(arrived->msg.method, "MESSAGE");
    EXPECT_EQ(arrived->msg.body, "hello");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->code, 200);
}

TEST(KamailioPeer, FailingProxyAnswersEveryRequestWithItsCode) {
    // A fresh proxy per code; even a correctly authenticated REGISTER gets that code and reason.
    for (int code : {408, 503}) {
        auto o = Registrar();
        o.fail_code = code;
        o.fail_reason = code == 408 ? "Request Timeout" : "Service Unavailable";
        peers::Kamailio k(o);
        peers::SipProbe probe;
        auto r = probe.Send(Register(k, "1001", "1234"), k.ip(), k.port());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->code, code);
        EXPECT_EQ(r->reason, o.fail_reason);
    }
}

TEST(KamailioPeer, SeveralProxiesShareOnePortOnTheirOwnAddresses) {
    std::vector<std::string> ips = {"127.0.0.11", "127.0.0.12", "127.0.0.13"};
    // A UDP port free on all three addresses, so each proxy can bind it.
    uint16_t port = peers::FreeCommonUdpPort(ips);
    std::vector<std::unique_ptr<peers::Kamailio>> proxies;
    for (const auto& ip : ips) {
        auto o = Registrar();
        o.ip = ip;
        o.port = port;
        // Only the last proxy works and the others answer 503, so each code shows which address
        // took the request.
        o.fail_code = ip == ips.back() ? 0 : 503;
        proxies.push_back(std::make_unique<peers::Kamailio>(o));
    }
    peers::SipProbe probe;
    for (const auto& k : proxies) {
        auto r = probe.Send(Register(*k, "1001", "1234"), k->ip(), port);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->code, k->ip() == ips.back() ? 200 : 503) << k->ip();
    }
}

TEST(KamailioPeer, ClosedAndSilentPortsGiveNoAnswer) {
    peers::SipProbe probe;
    peers::SilentUdpSocket silent;
    // A free port nothing binds, beside a socket that reads but never answers; both must give no
    // response.
    uint16_t closed = peers::FreeUdpPort();
    for (uint16_t port : {closed, silent.port()}) {
        // A short timeout keeps the two waits brief.
        auto r = probe.Send({.method = "OPTIONS", .uri = "sip:127.0.0.1", .from_user = "x"},
                            "127.0.0.1", port, 300ms);
        EXPECT_FALSE(r);
    }
}

}  // namespace
