// Registration against Kamailio with digest authentication, and the checks
// that keep credentials away from servers that are not the configured one.

#include <gtest/gtest.h>

#include <thread>

#include "engine_harness.h"
#include "peers/kamailio.h"
#include "peers/sip_probe.h"

namespace siptest {
namespace {

constexpr int kServerCheckOn = 21;
constexpr int kServerPrefix = 22;
constexpr int kRealmCheckOn = 23;
constexpr int kRealm = 24;

class Registration : public testing::Test {
  protected:
    void SetUp() override {
        SetInt(kServerCheckOn, 1, 1);
        SetText(kServerPrefix, "testproxy");
        SetInt(kRealmCheckOn, 1, 1);
        SetText(kRealm, "telvane.test");
        engine = std::make_unique<EngineUnderTest>();
        ASSERT_EQ(engine->init_result(), 0);
    }
    void TearDown() override {
        engine.reset();
        SetInt(kServerCheckOn, 0, 1);
        SetInt(kRealmCheckOn, 0, 1);
    }

    int RegisterPeer(const peers::Kamailio& proxy, const char* user, const char* password,
                     const char* contact_user = nullptr, const char* contact_host = nullptr,
                     int contact_port = 0) {
        return ENGINE_CALL(engine->api(), 87, proxy.ip().c_str(), static_cast<int>(proxy.port()),
                           user, password, 60, static_cast<const char*>(nullptr),
                           static_cast<const char* const*>(nullptr), contact_user, contact_host,
                           contact_port);
    }

    peers::Kamailio kamailio{{.users = {{"1001", "secret-1001"}}}};
    std::unique_ptr<EngineUnderTest> engine;
};

TEST_F(Registration, RegistersWithTheConfiguredServerAndRemovesItsBindingOnHangup) {
    const int id = RegisterPeer(kamailio, "1001", "secret-1001");
    ASSERT_GT(id, 0);
    ASSERT_TRUE(engine->WaitStatus(id, VRX_REGISTERED));
    const auto events = engine->Events(id);
    EXPECT_EQ(events.back().code, 200);
    const auto contacts = kamailio.Contacts("1001");
    ASSERT_EQ(contacts.size(), 1u);

    EXPECT_EQ(ENGINE_CALL(engine->api(), 11, id), 0);
    ASSERT_TRUE(engine->WaitStatus(id, VRX_CALL_STAT_ENDED));
    EXPECT_EQ(engine->Statuses(id),
              (std::vector<int>{VRX_REGISTERED, VRX_UNREGISTERED, VRX_CALL_STAT_ENDED}));
    EXPECT_TRUE(kamailio.Contacts("1001").empty());
    EXPECT_EQ(ENGINE_CALL(engine->api(), 53, id), VRX_ERR_INVALID_CALL_ID);
}

TEST_F(Registration, WrongPasswordFailsAndEndsTheObject) {
    const int id = RegisterPeer(kamailio, "1001", "not-the-password");
    ASSERT_TRUE(engine->WaitStatus(id, VRX_CALL_STAT_ENDED));
    const auto events = engine->Events(id);
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2].status, VRX_UNREGISTERED);
    EXPECT_EQ(events[events.size() - 2].code, 403);
    EXPECT_TRUE(kamailio.Contacts("1001").empty());
}

TEST_F(Registration, ServerOfAnotherNameGetsNoCredentials) {
    SetText(kServerPrefix, "someoneelse");
    const int id = RegisterPeer(kamailio, "1001", "secret-1001");
    ASSERT_TRUE(engine->WaitStatus(id, VRX_CALL_STAT_ENDED));
    const auto events = engine->Events(id);
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2].status, VRX_UNREGISTERED);
    EXPECT_EQ(events[events.size() - 2].code, 403);
    EXPECT_EQ(events[events.size() - 2].reason, "Bad realm/server");
    EXPECT_TRUE(kamailio.Contacts("1001").empty());
}

TEST_F(Registration, RefreshSendsAnotherRegisterAndContactOverrideIsSent) {
    peers::SipProbe registrar;
    const int id = ENGINE_CALL(
        engine->api(), 87, registrar.ip().c_str(), static_cast<int>(registrar.port()), "1001",
        static_cast<const char*>(nullptr), 60, static_cast<const char*>(nullptr),
        static_cast<const char* const*>(nullptr), "front", "10.1.2.3", 7777);
    ASSERT_GT(id, 0);
    auto first = registrar.NextRequest(3s, 200);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->msg.method, "REGISTER");
    const std::string contact = first->msg.Header("Contact");
    EXPECT_EQ(peers::HeaderValueHead(contact), "<sip:front@10.1.2.3:7777>");
    EXPECT_EQ(peers::HeaderParam(contact, "mobility"), "fixed");
    EXPECT_EQ(peers::HeaderParam(contact, "events"), "x-account-summary,p-ucf,message-summary");
    EXPECT_EQ(peers::HeaderParam(contact, "methods"), "INVITE,ACK,CANCEL,OPTIONS,BYE,NOTIFY");
    EXPECT_EQ(first->msg.Header("Expires"), "60");
    EXPECT_EQ(first->msg.Header("Accept-Language"), "en");
    ASSERT_TRUE(engine->WaitStatus(id, VRX_REGISTERED));

    // A preferred language set while running goes with the next request.
    SetText(37, "fr");
    EXPECT_EQ(ENGINE_CALL(engine->api(), 59, id, -1), 0);
    auto refresh = registrar.NextRequest(3s, 200);
    SetText(37, "en");
    ASSERT_TRUE(refresh);
    EXPECT_EQ(refresh->msg.method, "REGISTER");
    EXPECT_EQ(refresh->msg.Header("Call-ID"), first->msg.Header("Call-ID"));
    EXPECT_EQ(refresh->msg.Header("Accept-Language"), "fr, en");
    EXPECT_EQ(ENGINE_CALL(engine->api(), 59, id, 120), 0);
    auto longer = registrar.NextRequest(3s, 200);
    ASSERT_TRUE(longer);
    EXPECT_EQ(longer->msg.Header("Expires"), "120");

    EXPECT_EQ(ENGINE_CALL(engine->api(), 11, id), 0);
    auto removal = registrar.NextRequest(3s, 200);
    ASSERT_TRUE(removal);
    EXPECT_EQ(removal->msg.Header("Expires"), "0");
    ASSERT_TRUE(engine->WaitStatus(id, VRX_CALL_STAT_ENDED));
}

// A registrar played by hand: its challenge names a server and a realm.
std::string Challenge(const peers::SipMessage& request, const std::string& realm,
                      const std::string& server, const std::string& user_agent) {
    std::string text = "SIP/2.0 401 Unauthorized\r\n";
    for (const std::string& via : request.Headers("Via")) text += "Via: " + via + "\r\n";
    text += "From: " + request.Header("From") + "\r\n";
    text += "To: " + request.Header("To") + ";tag=hand\r\n";
    text += "Call-ID: " + request.Header("Call-ID") + "\r\n";
    text += "CSeq: " + request.Header("CSeq") + "\r\n";
    text += "WWW-Authenticate: Digest realm=\"" + realm + "\", nonce=\"5ca1ab1e\"\r\n";
    if (!server.empty()) text += "Server: " + server + "\r\n";
    if (!user_agent.empty()) text += "User-Agent: " + user_agent + "\r\n";
    return text + "Content-Length: 0\r\n\r\n";
}

struct ChallengeCase {
    const char* name;
    bool checks_on;
    const char* realm;
    const char* server;
    const char* user_agent;
    bool answered;
};

class ChallengeChecks : public testing::TestWithParam<ChallengeCase> {};

TEST_P(ChallengeChecks, CredentialsGoOnlyToTheConfiguredServerAndRealm) {
    const ChallengeCase& c = GetParam();
    SetInt(kServerCheckOn, c.checks_on ? 1 : 0, 1);
    SetText(kServerPrefix, "testproxy");
    SetInt(kRealmCheckOn, c.checks_on ? 1 : 0, 1);
    SetText(kRealm, "telvane.test");
    EngineUnderTest engine;
    peers::SipProbe registrar;
    const int id =
        ENGINE_CALL(engine.api(), 87, registrar.ip().c_str(), static_cast<int>(registrar.port()),
                    "1001", "secret-1001", 60, static_cast<const char*>(nullptr),
                    static_cast<const char* const*>(nullptr), static_cast<const char*>(nullptr),
                    static_cast<const char*>(nullptr), 0);
    auto first = registrar.NextRequest(3s, 0);
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->msg.Has("Authorization"));
    registrar.SendRaw(Challenge(first->msg, c.realm, c.server, c.user_agent), first->ip,
                      first->port);
    // An answered challenge is then refused, which ends the registration.
    auto second = registrar.NextRequest(c.answered ? 3000ms : 500ms, 403);
    if (c.answered) {
        ASSERT_TRUE(second);
        const std::string authorization = second->msg.Header("Authorization");
        EXPECT_NE(authorization.find("username=\"1001\""), std::string::npos) << authorization;
        EXPECT_NE(authorization.find(std::string("realm=\"") + c.realm + "\""), std::string::npos);
    } else {
        EXPECT_FALSE(second) << second->msg.Header("Authorization");
        ASSERT_TRUE(engine.WaitStatus(id, VRX_CALL_STAT_ENDED));
        const auto events = engine.Events(id);
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ(events[events.size() - 2].code, 403);
        EXPECT_EQ(events[events.size() - 2].reason, "Bad realm/server");
    }
    SetInt(kServerCheckOn, 0, 1);
    SetInt(kRealmCheckOn, 0, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChallengeChecks,
    testing::Values(
        ChallengeCase{"ServerMatches", true, "telvane.test", "TestProxy/5.6", "", true},
        ChallengeCase{"ServerOtherName", true, "telvane.test", "Other/1.0", "", false},
        ChallengeCase{"NoServerNoAgent", true, "telvane.test", "", "", false},
        ChallengeCase{"UserAgentFirst", true, "telvane.test", "Other/1.0", "TESTPROXY ua", true},
        ChallengeCase{"UserAgentWrong", true, "telvane.test", "TestProxy/5.6", "other", false},
        ChallengeCase{"OtherRealm", true, "elsewhere", "TestProxy/5.6", "", false},
        ChallengeCase{"ChecksOff", false, "elsewhere", "Other/1.0", "", true}),
    [](const testing::TestParamInfo<ChallengeCase>& info) { return info.param.name; });

TEST(RealmCheck, RegistrationAcceptedWithoutChallengeIsRefusedAndRemoved) {
    SetInt(kRealmCheckOn, 1, 1);
    SetText(kRealm, "telvane.test");
    EngineUnderTest engine;
    peers::SipProbe registrar;
    const int id = ENGINE_CALL(engine.api(), 56, registrar.ip().c_str(),
                               static_cast<int>(registrar.port()), "1001", "secret-1001", 60);
    ASSERT_TRUE(registrar.NextRequest(3s, 200));
    auto removal = registrar.NextRequest(3s, 200);
    ASSERT_TRUE(removal);
    EXPECT_EQ(removal->msg.Header("Expires"), "0");
    ASSERT_TRUE(PumpUntil(
        engine, [&] { return ENGINE_CALL(engine.api(), 53, id) < 0; }, 3s));
    const auto events = engine.Events(id);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().status, VRX_UNREGISTERED);
    EXPECT_EQ(events.front().code, 403);
    EXPECT_EQ(events.front().reason, "Bad realm/server");
    SetInt(kRealmCheckOn, 0, 1);
}

}  // namespace
}  // namespace siptest
