// The real library's SIP datagram path: the tunnel endpoint, scrambling
// switched on after Init, and what the trace and the SIP message records show.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "engine_harness.h"
#include "peers/net.h"
#include "peers/netns.h"
#include "peers/temp_dir.h"
#include "trace_file.h"
#include "udp_peer.h"

namespace siptest {
namespace {

// One record from the SIP message callback: direction (1 for received), the text, and the source
// port in host order.
struct Record {
    int direction;
    std::string text;
    int from_port;
};
// The callback can run on the engine's thread while a test reads, so the records are only touched
// under this mutex.
std::mutex g_records_mutex;
std::vector<Record> g_records;

void OnSipMessage(const VrxSipMessageEvent* message) {
    std::lock_guard guard(g_records_mutex);
    sockaddr_in from{};
    std::memcpy(&from, message->source_address, sizeof from);
    g_records.push_back({message->direction, message->text, ntohs(from.sin_port)});
}

std::vector<Record> Records() {
    std::lock_guard guard(g_records_mutex);
    return g_records;
}

// Counts overlapping matches, because each search starts one past the last hit: "aa" occurs twice
// in "aaa".
int Count(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class DatagramPath : public ::testing::Test {
  protected:
    void SetUp() override {
        {
            std::lock_guard guard(g_records_mutex);
            g_records.clear();
        }
        // Tracing goes to a file in this test's temporary folder and records SIP in both
        // directions.
        SetInt(VRX_PARAM_TRACE_FILE_ON, 1, 1);
        SetText(VRX_PARAM_TRACE_FILE_PATH, trace_path);
        SetInt(VRX_PARAM_TRACE_FILE_MASK, VRX_TRACE_SIP_SENT | VRX_TRACE_SIP_RECEIVED);
    }
    void TearDown() override {
        // These settings outlive the engine, since tests set them before one exists, so each test
        // resets them for the next one.
        SetInt(VRX_PARAM_TUNNEL, 0, 1);
        SetInt(VRX_PARAM_SCRAMBLING, 0);
        SetInt(VRX_PARAM_COMPACT_HEADERS, 0, 1);
        SetInt(VRX_PARAM_TRACE_FILE_ON, 0, 1);
    }
    // The trace file as written so far, deciphered.
    std::string Trace() const { return test_trace::DecipherFile(trace_path); }
    int CheckNetwork(EngineUnderTest& engine) {
        // Call 89 toward the plain peer's port; the result is the check's id, which one test later
        // waits on.
        return ENGINE_CALL(engine.api(), 89, "127.0.0.1", static_cast<int>(peer.port()));
    }

    peers::TempDir folder;
    // Built from `folder`, which is declared earlier and so already exists here.
    std::string trace_path = (folder.path() / "engine.vrx").string();
    Peer peer;
};

TEST_F(DatagramPath, TunnelSetBeforeInitSendsEveryDatagramToTheEndpoint) {
    SetInt(VRX_PARAM_TUNNEL, 1, 1);
    auto engine = std::make_unique<EngineUnderTest>();
    ASSERT_EQ(engine->init_result(), 0);
    ASSERT_EQ(ENGINE_CALL(engine->api(), 93, &OnSipMessage), 0);
    CheckNetwork(*engine);
    // OPTIONS and its retransmissions (0, 0.5 and 1.5 s) go to the endpoint,
    // none to the peer; Terminate comes a second after the last.
    EXPECT_FALSE(peer.Receive(2500ms));
    ASSERT_TRUE(PumpUntil(
        *engine, [] { return Records().size() >= 2; }, 5s));
    const auto start = std::chrono::steady_clock::now();
    // Destroying the engine must take under 2 s even though a retransmission is due.
    engine.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << "Terminate waits for nothing";

    const auto records = Records();
    const std::string trace = Trace();
    const int sent = Count(trace, "TX to 127.0.0.1:" + std::to_string(peer.port()) + " OPTIONS ");
    EXPECT_GE(sent, 2);
    // One line per frame, naming the engine's SIP socket as the sender.
    EXPECT_EQ(Count(trace, "SIP message from "), sent) << trace;
    // The engine's SIP port, taken from the first record's source port, followed by a space so
    // that a longer port cannot match.
    const std::string sender = ":" + std::to_string(records[0].from_port) + " ";
    EXPECT_EQ(Count(trace, sender), sent) << trace;
    for (const Record& record : records) EXPECT_EQ(record.text.rfind("OPTIONS ", 0), 0u);
}

// An endpoint whose sockets cannot be bound (no 127.0.0.1 in this
// namespace: its loopback carries only 10.88.0.1) still takes the frames:
// they are lost, never sent scrambled straight to their destination.
TEST_F(DatagramPath, TunnelEndpointThatFailedToSetUpLosesTheFrames) {
    // Skipped without root, since a network namespace cannot be made.
    if (geteuid() != 0) GTEST_SKIP() << "needs root for a network namespace";
    peers::TestNamespaces namespaces;
    const std::string ns = namespaces.Add("tunnel");
    ASSERT_FALSE(ns.empty());
    ASSERT_TRUE(peers::TestNamespaces::Ip(ns, "addr del 127.0.0.1/8 dev lo"));
    ASSERT_TRUE(peers::TestNamespaces::Ip(ns, "addr add 10.88.0.1/32 dev lo"));
    peers::InNamespace inside(ns);
    ASSERT_TRUE(inside.entered());
    Peer far("10.88.0.1");
    SetInt(VRX_PARAM_TUNNEL, 1, 1);
    {
        // Scoped, so the engine is destroyed and its trace closed before the trace is read.
        EngineUnderTest engine;
        ASSERT_EQ(engine.init_result(), 0);
        const int check = ENGINE_CALL(engine.api(), 89, "10.88.0.1", static_cast<int>(far.port()));
        ASSERT_GT(check, 0);
        EXPECT_FALSE(far.Receive(1500ms)) << "sent past the tunnel";
        // The endpoint's address takes nothing: the check fails at once.
        EXPECT_TRUE(engine.WaitStatus(check, VRX_CALL_STAT_ENDED, 1s));
    }
    EXPECT_EQ(Count(Trace(), "Tunnel endpoint not set up"), 1) << Trace();
}

TEST_F(DatagramPath, TunnelSetAfterInitScramblesAndSendsDirect) {
    EngineUnderTest engine;
    ASSERT_EQ(engine.init_result(), 0);
    // Set only after Init, so no endpoint exists: datagrams are scrambled but still sent straight
    // to their destination.
    SetInt(VRX_PARAM_TUNNEL, 1, 1);
    CheckNetwork(engine);
    const auto datagram = peer.Receive();
    ASSERT_TRUE(datagram);
    EXPECT_EQ(datagram->bytes.find("OPTIONS"), std::string::npos);
    EXPECT_EQ(Unscrambled(datagram->bytes).rfind("OPTIONS sip:", 0), 0u);
}

TEST_F(DatagramPath, LongReceivedMessageGivesItsRecordButNoTraceLine) {
    auto owner = std::make_unique<EngineUnderTest>();
    EngineUnderTest& engine = *owner;
    ASSERT_EQ(engine.init_result(), 0);
    ASSERT_EQ(ENGINE_CALL(engine.api(), 93, &OnSipMessage), 0);
    // The engine's port, from a request of its own.
    CheckNetwork(engine);
    const auto check = peer.Receive();
    ASSERT_TRUE(check);
    const std::uint16_t sip_port = ntohs(check->from.sin_port);

    const std::string request =
        "OPTIONS sip:probe@127.0.0.1:" + std::to_string(sip_port) +
        " SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:" + std::to_string(peer.port()) +
        ";branch=z9hG4bK-long\r\nFrom: <sip:test@127.0.0.1>;tag=1\r\n"
        "To: <sip:probe@127.0.0.1>\r\nCall-ID: long@127.0.0.1\r\nCSeq: 1 OPTIONS\r\n"
        "Max-Forwards: 70\r\nX-Filler: " +
        std::string(4200, 'x') + "\r\nContent-Length: 0\r\n\r\n";
    peer.SendTo(sip_port, request);
    std::optional<Peer::Datagram> answer;
    // Skips the check's repeated OPTIONS until the first datagram that begins with a response
    // line.
    do {
        answer = peer.Receive();  // past the check's retransmissions
    } while (answer && answer->bytes.rfind("SIP/2.0 ", 0) != 0);
    ASSERT_TRUE(answer);
    ASSERT_TRUE(PumpUntil(
        engine,
        [&] {
            for (const Record& record : Records())
                if (record.direction == 1 && record.text == request) return true;
            return false;
        },
        5s));
    // The callback is cleared and the engine destroyed before the trace is read, so the file is
    // complete.
    ENGINE_CALL(engine.api(), 93, nullptr);
    owner.reset();

    const std::string trace = Trace();
    EXPECT_EQ(Count(trace, "RX from "), 0) << "4096 bytes or more: no line";
    // The answer to the long request is traced once, though the request itself has no line.
    EXPECT_EQ(Count(trace, "TX to 127.0.0.1:" + std::to_string(peer.port()) + " SIP/2.0 "), 1);
}

TEST_F(DatagramPath, SipScramblingTalksOnlyToAPeerThatScrambles) {
    SetInt(VRX_PARAM_SCRAMBLING, 1);
    EngineUnderTest engine;
    ASSERT_EQ(engine.init_result(), 0);
    // The engine's own request reaches a plain peer as garbage.
    CheckNetwork(engine);
    const auto check = peer.Receive();
    ASSERT_TRUE(check);
    EXPECT_EQ(check->bytes.find("OPTIONS"), std::string::npos);
    EXPECT_EQ(Unscrambled(check->bytes).rfind("OPTIONS sip:", 0), 0u);

    // The engine's SIP port comes from the source of its own check.
    const std::uint16_t sip_port = ntohs(check->from.sin_port);
    Peer other;
    const std::string request =
        "OPTIONS sip:probe@127.0.0.1:" + std::to_string(sip_port) +
        " SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:" + std::to_string(other.port()) +
        ";branch=z9hG4bK-scrambled\r\nFrom: <sip:test@127.0.0.1>;tag=1\r\n"
        "To: <sip:probe@127.0.0.1>\r\nCall-ID: scrambled@127.0.0.1\r\nCSeq: 1 OPTIONS\r\n"
        "Max-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
    // A plain request goes unanswered; a scrambled one gets a scrambled answer.
    other.SendTo(sip_port, request);
    // A plain request gets no reply within 500 ms.
    EXPECT_FALSE(other.Receive(500ms));
    other.SendTo(sip_port, Scrambled(request));
    const auto answer = other.Receive();
    ASSERT_TRUE(answer);
    EXPECT_EQ(Unscrambled(answer->bytes).rfind("SIP/2.0 ", 0), 0u);
}

TEST_F(DatagramPath, CompactFormsOnTheWireFullNamesInTheRecords) {
    SetInt(VRX_PARAM_COMPACT_HEADERS, 1, 1);
    EngineUnderTest engine;
    ASSERT_EQ(engine.init_result(), 0);
    ASSERT_EQ(ENGINE_CALL(engine.api(), 93, &OnSipMessage), 0);
    CheckNetwork(engine);
    const auto check = peer.Receive();
    // Cleared at once, before the asserts, so a failure below does not leave compact headers
    // switched on.
    SetInt(VRX_PARAM_COMPACT_HEADERS, 0, 1);
    ASSERT_TRUE(check);
    EXPECT_EQ(check->bytes.rfind("OPTIONS sip:", 0), 0u);
    EXPECT_NE(check->bytes.find("\r\nv: SIP/2.0/UDP "), std::string::npos) << check->bytes;
    EXPECT_EQ(check->bytes.find("\r\nVia:"), std::string::npos) << check->bytes;
    ASSERT_TRUE(PumpUntil(
        engine, [] { return !Records().empty(); }, 5s));
    EXPECT_NE(Records()[0].text.find("\r\nVia: SIP/2.0/UDP "), std::string::npos);
    ENGINE_CALL(engine.api(), 93, nullptr);
}

}  // namespace
}  // namespace siptest
