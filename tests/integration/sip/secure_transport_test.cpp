// SIP over TCP and TLS against Kamailio's stream listeners: the engine
// registers over the transport it was asked for, checks the TLS server's
// certificate and name, and never falls back to plain UDP. A raw socket on
// the loopback interface shows what went over the wire.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "engine_harness.h"
#include "peers/dns_server.h"
#include "peers/held_relay.h"
#include "peers/kamailio.h"
#include "peers/loopback_capture.h"
#include "peers/net.h"
#include "peers/service_stub.h"
#include "peers/temp_dir.h"
#include "peers/wait.h"
#include "trace_file.h"

namespace siptest {
namespace {

constexpr int kStreamTransport = 35;
constexpr int kSecureTransport = 36;
constexpr int kTlsCaFile = 65;
constexpr int kDnsServers = 48;
constexpr const char* kProxyName = "proxy.sip.test";
// Another name of the same proxy address.
constexpr const char* kOtherName = "other.sip.test";

// A test CA and server certificates made with openssl: `server` for the
// proxy's name from the CA, `expired` the same but no longer valid,
// `other_host` from the CA for another name, `other_ca` for the proxy's
// name from a CA nobody trusts, `both_names` from the CA for the proxy's
// name and the other name of its address.
class Certificates {
  public:
    Certificates() {
        Run("openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2"
            " -subj /CN=SipTestCA -addext basicConstraints=critical,CA:TRUE");
        Run("openssl req -x509 -newkey rsa:2048 -nodes -keyout other-ca.key -out other-ca.pem"
            " -days 2 -subj /CN=OtherCA -addext basicConstraints=critical,CA:TRUE");
        Leaf("server", "ca", "DNS:proxy.sip.test", 2);
        Leaf("expired", "ca", "DNS:proxy.sip.test", -1);
        Leaf("other_host", "ca", "DNS:elsewhere.test", 2);
        Leaf("other_ca", "other-ca", "DNS:proxy.sip.test", 2);
        Leaf("both_names", "ca", "DNS:proxy.sip.test,DNS:other.sip.test", 2);
    }
    std::string ca() const { return (m_dir.path() / "ca.pem").string(); }
    std::string cert(const std::string& name) const {
        return (m_dir.path() / (name + ".pem")).string();
    }
    std::string key(const std::string& name) const {
        return (m_dir.path() / (name + ".key")).string();
    }

  private:
    void Leaf(const std::string& name, const std::string& ca, const std::string& alt, int days) {
        peers::WriteFile(m_dir.path() / (name + ".ext"), "subjectAltName=" + alt + "\n");
        Run("openssl req -newkey rsa:2048 -nodes -keyout " + name + ".key -out " + name +
            ".csr -subj /CN=" + name);
        Run("openssl x509 -req -in " + name + ".csr -CA " + ca + ".pem -CAkey " + ca +
            ".key -CAcreateserial -out " + name + ".pem -days " + std::to_string(days) +
            " -extfile " + name + ".ext");
    }
    void Run(const std::string& command) {
        const std::string line =
            "cd '" + m_dir.path().string() + "' && " + command + " 2>/dev/null";
        if (std::system(line.c_str()) != 0) throw std::runtime_error("failed: " + command);
    }
    peers::TempDir m_dir{"sip-certs"};
};

const Certificates& TestCertificates() {
    static Certificates certificates;
    return certificates;
}

peers::KamailioOptions StreamProxy(const std::string& certificate) {
    const Certificates& certs = TestCertificates();
    return {.users = {{"1001", "secret-1001"}},
            .tcp_port = peers::FreeTcpPort(),
            .tls_port = peers::FreeTcpPort(),
            .tls_certificate = certs.cert(certificate),
            .tls_key = certs.key(certificate)};
}

// The proxy is asked for by name: a DNS server of the test's own on
// 127.0.x.2, x chosen per process so that parallel runs do not meet, maps
// it to Kamailio's address.
class SecureTransport : public testing::Test {
  protected:
    static std::string DnsIp() { return "127.0." + std::to_string(100 + getpid() % 150) + ".2"; }

    void SetUp() override {
        peers::DnsOptions options{.ip = DnsIp(), .port = 53};
        options.a_records.emplace(kProxyName, "127.0.0.1");
        options.a_records.emplace(kOtherName, "127.0.0.1");
        dns = std::make_unique<peers::DnsServer>(options);
        SetText(kDnsServers, dns->ip());
    }
    void StartEngine(bool stream, bool secure,
                     EngineUnderTest::Start start = EngineUnderTest::Start::kMustWork) {
        SetInt(kStreamTransport, stream ? 1 : 0, 1);
        SetInt(kSecureTransport, secure ? 1 : 0, 1);
        SetText(kTlsCaFile, TestCertificates().ca());
        engine = std::make_unique<EngineUnderTest>(start);
    }
    void TearDown() override {
        engine.reset();
        SetInt(kStreamTransport, 0, 1);
        SetInt(kSecureTransport, 0, 1);
        SetText(kTlsCaFile, "");
        SetText(kDnsServers, "");
    }
    int Register(const peers::Kamailio& proxy, std::uint16_t port,
                 const char* proxy_name = kProxyName) {
        (void)proxy;
        return ENGINE_CALL(engine->api(), 87, proxy_name, static_cast<int>(port), "1001",
                           "secret-1001", 60, static_cast<const char*>(nullptr),
                           static_cast<const char* const*>(nullptr),
                           static_cast<const char*>(nullptr), static_cast<const char*>(nullptr), 0);
    }

    int RegisterAs(const char* proxy_name, const std::string& user, std::uint16_t port) {
        const std::string password = "secret-" + user;
        return ENGINE_CALL(engine->api(), 87, proxy_name, static_cast<int>(port), user.c_str(),
                           password.c_str(), 60, static_cast<const char*>(nullptr),
                           static_cast<const char* const*>(nullptr),
                           static_cast<const char*>(nullptr), static_cast<const char*>(nullptr), 0);
    }
    // A request that failed is told as the stack tells a failure of its
    // kind: `failure` (none for a balance query) with the code and reason,
    // then the end with them.
    void ExpectFailureTold(int id, int failure, int code, const std::string& reason) {
        const auto events = engine->Events(id);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().status, VRX_CALL_STAT_ENDED);
        EXPECT_EQ(events.back().code, code);
        EXPECT_EQ(events.back().reason, reason);
        if (failure == 0) return;
        ASSERT_GE(events.size(), 2u);
        const StatusEvent& told = events[events.size() - 2];
        EXPECT_EQ(told.status, failure);
        EXPECT_EQ(told.code, code);
        EXPECT_EQ(told.reason, reason);
    }
    struct Refused {
        const char* name;
        int id;
        int failure;  // the status that reports the failure before the end
    };
    // Each request ends refused with 503 and reason, told as above.
    void ExpectEachRefused(std::initializer_list<Refused> requests, const std::string& reason) {
        for (const Refused& r : requests) {
            SCOPED_TRACE(r.name);
            ASSERT_GT(r.id, 0);
            ASSERT_TRUE(engine->WaitStatus(r.id, VRX_CALL_STAT_ENDED, 10s));
            ExpectFailureTold(r.id, r.failure, 503, reason);
        }
    }

    std::unique_ptr<peers::DnsServer> dns;
    std::unique_ptr<EngineUnderTest> engine;
};

TEST_F(SecureTransport, RegistersOverTcpAndTheBindingNamesTcp) {
    peers::Kamailio kamailio{StreamProxy("server")};
    StartEngine(true, false);
    ASSERT_EQ(engine->init_result(), 0);
    peers::LoopbackCapture capture;
    ASSERT_TRUE(capture.ok());
    const int id = Register(kamailio, kamailio.options().tcp_port);
    ASSERT_TRUE(engine->WaitStatus(id, VRX_REGISTERED));
    const auto contacts = kamailio.Contacts("1001");
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_NE(contacts[0].find("transport=tcp"), std::string::npos) << contacts[0];
    EXPECT_NE(capture.BytesOfPort(kamailio.options().tcp_port).find("REGISTER sip:"),
              std::string::npos);
    // Nothing of it went to the proxy's UDP port.
    EXPECT_EQ(capture.BytesOfPort(kamailio.port()).find("REGISTER"), std::string::npos);

    EXPECT_EQ(ENGINE_CALL(engine->api(), 11, id), 0);
    ASSERT_TRUE(engine->WaitStatus(id, VRX_CALL_STAT_ENDED));
    EXPECT_TRUE(kamailio.Contacts("1001").empty());
}

TEST_F(SecureTransport, RegistersOverTlsAndNoSipTextCrossesTheWire) {
    peers::Kamailio kamailio{StreamProxy("server")};
    StartEngine(true, true);
    ASSERT_EQ(engine->init_result(), 0);
    peers::LoopbackCapture capture;
    ASSERT_TRUE(capture.ok());
    const int id = Register(kamailio, kamailio.options().tls_port);
    ASSERT_TRUE(engine->WaitStatus(id, VRX_REGISTERED));
    const auto contacts = kamailio.Contacts("1001");
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_NE(contacts[0].find("transport=tls"), std::string::npos) << contacts[0];

    const std::string wire = capture.BytesOfPort(kamailio.options().tls_port);
    EXPECT_GT(wire.size(), 1000u);
    for (const char* text : {"REGISTER", "SIP/2.0", "secret-1001", "1001@", "Digest"}) {
        EXPECT_EQ(wire.find(text), std::string::npos) << text;
    }
    EXPECT_FALSE(capture.AnyContains("REGISTER sip:"));

    EXPECT_EQ(ENGINE_CALL(engine->api(), 11, id), 0);
    ASSERT_TRUE(engine->WaitStatus(id, VRX_CALL_STAT_ENDED));
    EXPECT_TRUE(kamailio.Contacts("1001").empty());
}

// The balance query goes to the service itself, which listens on TCP and
// TLS as well: its challenge, answer and NOTIFY come back over the
// connection the engine opened.
TEST_F(SecureTransport, BalanceQueryOverTcpAndTls) {
    const Certificates& certs = TestCertificates();
    for (const bool secure : {false, true}) {
        SCOPED_TRACE(secure ? "tls" : "tcp");
        peers::ServiceStub stub({.accounts = {{"1001", {.pin = "1234", .balance = 1250}}},
                                 .tcp_port = peers::FreeTcpPort(),
                                 .tls_port = peers::FreeTcpPort(),
                                 .tls_certificate = certs.cert("server"),
                                 .tls_key = certs.key("server")});
        const std::uint16_t port = secure ? stub.options().tls_port : stub.options().tcp_port;
        StartEngine(true, secure);
        ASSERT_EQ(engine->init_result(), 0);
        peers::LoopbackCapture capture;
        ASSERT_TRUE(capture.ok());
        const int id = ENGINE_CALL(engine->api(), 91, kProxyName, static_cast<int>(port), "1001",
                                   "1234", 0, -1);
        ASSERT_TRUE(engine->WaitStatus(id, VRX_CALL_STAT_ENDED, 15s));
        EXPECT_EQ(engine->Events(id).back().reason, "timeout") << "the NOTIFY's reason";
        EXPECT_EQ(engine->Balances(), (std::vector<std::pair<int, int>>{{id, 1250}}));

        const std::string wire = capture.BytesOfPort(port);
        if (secure) {
            for (const char* text : {"SUBSCRIBE", "NOTIFY", "SIP/2.0", "1001@"}) {
                EXPECT_EQ(wire.find(text), std::string::npos) << text;
            }
        } else {
            EXPECT_NE(wire.find("SUBSCRIBE sip:1001@"), std::string::npos);
            EXPECT_NE(wire.find("NOTIFY sip:1001@"), std::string::npos);
        }
        EXPECT_EQ(capture.TcpPeersOf(port).size(), 1u);
        EXPECT_TRUE(capture.BytesOfPort(stub.port()).empty()) << "nothing over UDP";
        engine.reset();
    }
}

struct RefusedCase {
    const char* name;
    const char* certificate;
    const char* reason;  // OpenSSL's words after the engine's prefix
};

class RefusedCertificate : public SecureTransport,
                           public testing::WithParamInterface<RefusedCase> {};

// What the program sends at log-in and when dialling, all at once toward a
// proxy whose certificate does not pass: each request fails with the
// reason, none falls back to another transport.
TEST_P(RefusedCertificate, FailsEveryRequestAndSendsNothingInTheClear) {
    const RefusedCase& c = GetParam();
    peers::Kamailio kamailio{StreamProxy(c.certificate)};
    StartEngine(true, true);
    ASSERT_EQ(engine->init_result(), 0);
    peers::LoopbackCapture capture;
    ASSERT_TRUE(capture.ok());
    const int port = kamailio.options().tls_port;
    const int registration = Register(kamailio, kamailio.options().tls_port);
    const int query =
        ENGINE_CALL(engine->api(), 91, kProxyName, port, "1001", "secret-1001", 0, -1);
    const int call =
        ENGINE_CALL(engine->api(), 80, "1002", kProxyName, port, "1001", "secret-1001",
                    static_cast<const char*>(nullptr), static_cast<const char* const*>(nullptr));
    const std::string reason = std::string(VRX_REASON_CERTIFICATE_REFUSED) + ": " + c.reason;
    ExpectEachRefused({{"register", registration, VRX_UNREGISTERED},
                       {"balance", query, 0},
                       {"call", call, VRX_CALL_STAT_FAILED}},
                      reason);
    EXPECT_TRUE(kamailio.Contacts("1001").empty());
    // The handshake happened, but no SIP on any port: no fallback.
    EXPECT_FALSE(capture.BytesOfPort(kamailio.options().tls_port).empty());
    for (const char* text : {"REGISTER", "SUBSCRIBE", "INVITE", "SIP/2.0 ", "secret-1001"}) {
        EXPECT_FALSE(capture.AnyContains(text)) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedCertificate,
    testing::Values(RefusedCase{"OtherCa", "other_ca", "unable to get local issuer certificate"},
                    RefusedCase{"Expired", "expired", "certificate has expired"},
                    RefusedCase{"OtherHost", "other_host", "hostname mismatch"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

// When the second name's request comes, measured against the handshake of
// the connection the first name's request opened.
enum class Moment {
    kBeforeHandshake,  // the first request handed over, the proxy not yet heard
    kDuringHandshake,  // the proxy's answer to the client's hello held back
    kAfterHandshake,   // the first request's handshake over, its end known
};

struct SecondNameCase {
    const char* name;
    const char* certificate;
    const char* first;  // opens the connection
    const char* second;
    Moment moment;
    bool first_carried;  // the certificate names it
    bool second_carried;
};

// The proxy is reached through a relay that can hold its answers back, and
// the engine's trace tells when a request has been handed over.
class HeldHandshake : public SecureTransport {
  protected:
    void SetUp() override {
        SecureTransport::SetUp();
        SetInt(VRX_PARAM_TRACE_FILE_ON, 1, 1);
        SetText(VRX_PARAM_TRACE_FILE_PATH, trace_path);
        SetInt(VRX_PARAM_TRACE_FILE_MASK, VRX_TRACE_ESSENTIAL);
    }
    void TearDown() override {
        SecureTransport::TearDown();
        SetInt(VRX_PARAM_TRACE_FILE_ON, 0, 1);
    }
    // The request for `proxy_name` has its address; the engine hands it
    // over in the same turn of its thread, before it reads the connection
    // again.
    bool WaitHandedOver(const char* proxy_name) {
        const std::string ending = std::string(" for ") + proxy_name;
        return peers::WaitUntil(
            [&] {
                std::istringstream trace(test_trace::DecipherFile(trace_path));
                for (std::string line; std::getline(trace, line);) {
                    // Lines are padded to whole cipher blocks.
                    line.erase(line.find_last_not_of(" \r") + 1);
                    if (line.find("DNS returns ") != std::string::npos && line.ends_with(ending))
                        return true;
                }
                return false;
            },
            10s);
    }

    // The object's status events, for a failure's message.
    std::string StatusText(int id) {
        std::string text;
        for (const StatusEvent& e : engine->Events(id)) {
            text += " status " + std::to_string(e.status) + " " + std::to_string(e.code) + " " +
                    e.reason + ";";
        }
        return text;
    }

    peers::TempDir folder{"tls-trace"};
    std::string trace_path = (folder.path() / "engine.vrx").string();
};

class SecondName : public HeldHandshake, public testing::WithParamInterface<SecondNameCase> {};

// Two proxy names with one address: the connection verified for one name
// carries the other name's requests only when its certificate names that
// one too. A name it does not carry fails its own requests alone, whichever
// name came first and whenever the second came.
TEST_P(SecondName, ANameTheCertificateLacksFailsOnlyItsOwnRequests) {
    const SecondNameCase& c = GetParam();
    peers::KamailioOptions options = StreamProxy(c.certificate);
    options.users.emplace("1002", "secret-1002");
    peers::Kamailio kamailio{options};
    peers::HeldRelay relay("127.0.0.1", kamailio.options().tls_port,
                           c.moment != Moment::kAfterHandshake);
    StartEngine(true, true);
    ASSERT_EQ(engine->init_result(), 0);
    peers::LoopbackCapture capture;
    ASSERT_TRUE(capture.ok());

    const int first = RegisterAs(c.first, "1001", relay.port());
    ASSERT_GT(first, 0);
    switch (c.moment) {
        case Moment::kBeforeHandshake:
            ASSERT_TRUE(WaitHandedOver(c.first));
            break;
        case Moment::kDuringHandshake:
            ASSERT_TRUE(peers::WaitUntil([&] { return relay.HeldBytes() > 0; }, 10s));
            break;
        case Moment::kAfterHandshake:
            ASSERT_TRUE(engine->WaitStatus(
                first, c.first_carried ? VRX_REGISTERED : VRX_CALL_STAT_ENDED, 10s));
            break;
    }
    const int second = RegisterAs(c.second, "1002", relay.port());
    ASSERT_GT(second, 0);
    if (c.moment != Moment::kAfterHandshake) {
        ASSERT_TRUE(WaitHandedOver(c.second));
        relay.Release();
    }

    struct Request {
        const char* proxy_name;
        int id;
        const char* user;
        bool carried;
    };
    for (const Request& r : {Request{c.first, first, "1001", c.first_carried},
                             Request{c.second, second, "1002", c.second_carried}}) {
        SCOPED_TRACE(r.proxy_name);
        if (r.carried) {
            ASSERT_TRUE(engine->WaitStatus(r.id, VRX_REGISTERED, 10s)) << StatusText(r.id);
            EXPECT_EQ(kamailio.Contacts(r.user).size(), 1u);
            continue;
        }
        ASSERT_TRUE(engine->WaitStatus(r.id, VRX_CALL_STAT_ENDED, 10s));
        for (const StatusEvent& event : engine->Events(r.id)) {
            EXPECT_NE(event.status, VRX_REGISTERED);
        }
        ExpectFailureTold(r.id, VRX_UNREGISTERED, 503,
                          std::string(VRX_REASON_CERTIFICATE_REFUSED) + ": hostname mismatch");
        EXPECT_TRUE(kamailio.Contacts(r.user).empty());
    }
    // The names the certificate carries share one connection; a refused
    // first name's connection was given up and a carried name opened its own.
    EXPECT_EQ(capture.TcpPeersOf(relay.port()).size(), c.first_carried ? 1u : 2u);
    for (const Request& r : {Request{c.first, first, "1001", c.first_carried},
                             Request{c.second, second, "1002", c.second_carried}}) {
        if (r.carried) {
            EXPECT_EQ(ENGINE_CALL(engine->api(), 53, r.id), VRX_REGISTERED) << r.user;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SecondName,
    testing::Values(SecondNameCase{"OneNameAfter", "server", kProxyName, kOtherName,
                                   Moment::kAfterHandshake, true, false},
                    SecondNameCase{"OneNameBefore", "server", kProxyName, kOtherName,
                                   Moment::kBeforeHandshake, true, false},
                    SecondNameCase{"OneNameDuring", "server", kProxyName, kOtherName,
                                   Moment::kDuringHandshake, true, false},
                    SecondNameCase{"UncarriedFirstAfter", "server", kOtherName, kProxyName,
                                   Moment::kAfterHandshake, false, true},
                    SecondNameCase{"UncarriedFirstBefore", "server", kOtherName, kProxyName,
                                   Moment::kBeforeHandshake, false, true},
                    SecondNameCase{"UncarriedFirstDuring", "server", kOtherName, kProxyName,
                                   Moment::kDuringHandshake, false, true},
                    SecondNameCase{"BothNamesAfter", "both_names", kProxyName, kOtherName,
                                   Moment::kAfterHandshake, true, true},
                    SecondNameCase{"BothNamesBefore", "both_names", kProxyName, kOtherName,
                                   Moment::kBeforeHandshake, true, true},
                    SecondNameCase{"BothNamesDuring", "both_names", kProxyName, kOtherName,
                                   Moment::kDuringHandshake, true, true}),
    [](const testing::TestParamInfo<SecondNameCase>& info) { return info.param.name; });

// A proxy that never finishes the handshake: the second name's request
// waits no longer than the first's, which the stack gives up on, however
// many handshakes with other proxies end meanwhile; both are told as a
// registration the stack gave up on.
TEST_F(HeldHandshake, ASecondNameWaitsNoLongerThanARequestIsGiven) {
    peers::KamailioOptions options = StreamProxy("both_names");
    for (const char* user : {"1002", "1003", "1004"}) {
        options.users.emplace(user, std::string("secret-") + user);
    }
    peers::Kamailio kamailio{options};
    peers::HeldRelay relay("127.0.0.1", kamailio.options().tls_port);
    StartEngine(true, true);
    ASSERT_EQ(engine->init_result(), 0);
    const int first = RegisterAs(kProxyName, "1001", relay.port());
    ASSERT_TRUE(WaitHandedOver(kProxyName));
    const auto began = std::chrono::steady_clock::now();
    const int second = RegisterAs(kOtherName, "1002", relay.port());
    ASSERT_TRUE(WaitHandedOver(kOtherName));
    // Other accounts, each through a relay of its own that holds nothing
    // back: each handshake that ends hands the waiting request over again.
    std::vector<std::unique_ptr<peers::HeldRelay>> open;
    for (const auto& [at, user] : {std::pair{10s, "1003"}, std::pair{25s, "1004"}}) {
        std::this_thread::sleep_until(began + at);
        open.push_back(
            std::make_unique<peers::HeldRelay>("127.0.0.1", kamailio.options().tls_port, false));
        const int other = RegisterAs(kProxyName, user, open.back()->port());
        ASSERT_TRUE(engine->WaitStatus(other, VRX_REGISTERED, 5s)) << user;
    }
    for (const int id : {first, second}) {
        const auto left = began + 60s - std::chrono::steady_clock::now();
        ASSERT_TRUE(engine->WaitStatus(id, VRX_CALL_STAT_ENDED,
                                       std::chrono::duration_cast<std::chrono::milliseconds>(left)))
            << id << StatusText(id);
        const auto waited = std::chrono::steady_clock::now() - began;
        EXPECT_GE(waited, 31s) << id;
        EXPECT_LE(waited, 36s) << id;
        ExpectFailureTold(id, VRX_UNREGISTERED, 408, "Request Timeout");
    }
}

// A connection verified for one name, then each kind of request for a name
// its certificate lacks: refused before a byte of it goes, and told as the
// stack's failure of that kind is told.
TEST_F(SecureTransport, EachRequestForANameTheConnectionLacksIsToldAsRefused) {
    peers::KamailioOptions options = StreamProxy("server");
    options.users.emplace("1002", "secret-1002");
    peers::Kamailio kamailio{options};
    StartEngine(true, true);
    ASSERT_EQ(engine->init_result(), 0);
    const int port = kamailio.options().tls_port;
    const int first = RegisterAs(kProxyName, "1001", static_cast<std::uint16_t>(port));
    ASSERT_TRUE(engine->WaitStatus(first, VRX_REGISTERED, 10s));

    const int registration = RegisterAs(kOtherName, "1002", static_cast<std::uint16_t>(port));
    const int query =
        ENGINE_CALL(engine->api(), 91, kOtherName, port, "1002", "secret-1002", 0, -1);
    const int call =
        ENGINE_CALL(engine->api(), 80, "1001", kOtherName, port, "1002", "secret-1002",
                    static_cast<const char*>(nullptr), static_cast<const char* const*>(nullptr));
    const int check = ENGINE_CALL(engine->api(), 89, kOtherName, port);
    const std::string reason = std::string(VRX_REASON_CERTIFICATE_REFUSED) + ": hostname mismatch";
    ExpectEachRefused({{"register", registration, VRX_UNREGISTERED},
                       {"balance", query, 0},
                       {"call", call, VRX_CALL_STAT_FAILED},
                       {"check", check, VRX_CALL_STAT_FAILED}},
                      reason);
    EXPECT_TRUE(kamailio.Contacts("1002").empty());
    EXPECT_EQ(ENGINE_CALL(engine->api(), 53, first), VRX_REGISTERED);
}

TEST_F(SecureTransport, DtlsAloneRefusesToStartInsteadOfSpeakingUdp) {
    StartEngine(false, true, EngineUnderTest::Start::kMayFail);
    EXPECT_EQ(engine->init_result(), VRX_ERR_NOT_SUPPORTED);
    engine.reset();
    // Nothing was left half started: the next Init works.
    SetInt(kSecureTransport, 0, 1);
    StartEngine(false, false);
    EXPECT_EQ(engine->init_result(), 0);
}

TEST_F(SecureTransport, UnreadableCaFileRefusesToStart) {
    SetInt(kStreamTransport, 1, 1);
    SetInt(kSecureTransport, 1, 1);
    SetText(kTlsCaFile, "/nonexistent/ca.pem");
    engine = std::make_unique<EngineUnderTest>(EngineUnderTest::Start::kMayFail);
    EXPECT_EQ(engine->init_result(), VRX_FAILED);
}

}  // namespace
}  // namespace siptest
