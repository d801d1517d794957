// Calls over SIP on TCP and TLS: the engine registers at Kamailio's stream
// listener, calls baresip through it and takes baresip's call, with voice.
// Kamailio relays to baresip over UDP. Between the engine and the proxy
// everything goes over the one connection the engine opened, CRLF
// keep-alives included, and on TLS nothing of SIP crosses in the clear.

#include <gtest/gtest.h>

#include <string>

#include "engine_call_fixture.h"
#include "peers/https_server.h"
#include "peers/loopback_capture.h"
#include "peers/net.h"

namespace telvane {
namespace {

using namespace std::chrono_literals;

constexpr double kOurToneHz = 700;

// The test CA and a server certificate for 127.0.0.1, made once.
const peers::TestCertificates& Certificates() {
    static peers::TempDir dir{"sip-call-certs"};
    static const peers::TestCertificates certificates =
        peers::MakeTestCertificates(dir.path() / "certs");
    return certificates;
}

struct Transport {
    const char* name;
    bool secure;
};

class StreamCallTest : public EngineCallTest, public testing::WithParamInterface<Transport> {
  protected:
    static inline peers::SharedList<int> offered;

    void BeforeInit() override {
        offered.Clear();
        listener.OnIncomingCall = [](void*, int id, const VrxIncomingCallEvent*) {
            offered.Add(id);
            EXPECT_EQ(Engine::Get().Answer(id), 0);
        };
        SetFlag(VRX_PARAM_STREAM_TRANSPORT, 1);
        SetFlag(VRX_PARAM_SECURE_TRANSPORT, GetParam().secure ? 1 : 0);
        SetText(VRX_PARAM_TLS_CA_FILE, Certificates().ca().string());
        // Often enough to be seen within the test.
        SetInt(VRX_PARAM_KEEP_ALIVE_SECONDS, 1);
    }
    void TearDown() override {
        EngineCallTest::TearDown();
        SetFlag(VRX_PARAM_STREAM_TRANSPORT, 0);
        SetFlag(VRX_PARAM_SECURE_TRANSPORT, 0);
        SetText(VRX_PARAM_TLS_CA_FILE, "");
        SetInt(VRX_PARAM_KEEP_ALIVE_SECONDS, 0);
    }
    static void SetFlag(int id, char value) { Engine::Get().SetConfig(id, &value, 1); }
    static void SetText(int id, const std::string& text) {
        Engine::Get().SetConfig(id, text.c_str(), static_cast<int>(text.size()));
    }
    static peers::KamailioOptions StreamProxy() {
        peers::KamailioOptions options = Accounts();
        options.tcp_port = peers::FreeTcpPort();
        options.tls_port = peers::FreeTcpPort();
        options.tls_certificate = Certificates().cert("server").string();
        options.tls_key = Certificates().key("server").string();
        return options;
    }
};

TEST_P(StreamCallTest, CallsBothWaysWithVoiceOverTheOneConnection) {
    peers::Kamailio proxy(StreamProxy());
    const std::uint16_t stream_port =
        GetParam().secure ? proxy.options().tls_port : proxy.options().tcp_port;
    peers::Baresip far(FarEnd(proxy, "auto"));
    peers::LoopbackCapture capture;
    ASSERT_TRUE(capture.ok());

    const int registration = RegisterAt(proxy.ip(), stream_port);
    ASSERT_GT(registration, 0);

    // Out: baresip answers, and its hang-up reaches us through the proxy.
    const int out = Dial(proxy.ip(), stream_port, "1002", "secret1");
    ASSERT_TRUE(far.WaitEvent("CALL_ESTABLISHED", 5s)) << far.Log();
    ASSERT_TRUE(Pump([&] { return HasStatus(out, VRX_CALL_STAT_ANSWERED); }, 5s));
    std::this_thread::sleep_for(2s);
    far.Hangup();
    ASSERT_TRUE(Pump([&] { return HasStatus(out, VRX_CALL_STAT_ENDED); }, 5s));
    const std::optional<peers::WavData> received = far.Received();
    ASSERT_TRUE(received);
    EXPECT_GT(peers::SteadyToneShare(*received, kOurToneHz), 0.5);

    // In: the proxy reaches us through our registration, and our hang-up
    // reaches baresip.
    far.Dial("sip:1001@" + proxy.hostport());
    ASSERT_TRUE(Pump([] { return !offered.Empty(); }, 5s)) << far.Log();
    const int in = offered.Items().front();
    ASSERT_TRUE(far.WaitEvent("CALL_ESTABLISHED", 5s)) << far.Log();
    ASSERT_TRUE(Pump([&] { return HasStatus(in, VRX_CALL_STAT_CONNECTED); }, 2s));
    EXPECT_EQ(Engine::Get().Hangup(in), 0);
    EXPECT_TRUE(far.WaitEvent("CALL_CLOSED", 5s)) << far.Log();
    ASSERT_TRUE(Pump([&] { return HasStatus(in, VRX_CALL_STAT_ENDED); }, 3s));

    // One connection carried it all, both ways: the proxy never opened one
    // of its own toward us.
    const std::vector<std::uint16_t> connections = capture.TcpPeersOf(stream_port);
    ASSERT_EQ(connections.size(), 1u);
    const std::uint16_t listening = Engine::Get().transports().front().port;
    int keep_alives = 0;
    int to_listening_port = 0;
    std::string stream;
    for (const peers::LoopbackCapture::Segment& s : capture.Segments()) {
        if (!s.tcp) {
            // What goes over UDP is the proxy and baresip between them.
            if (s.payload.find("SIP/2.0") != std::string::npos) {
                EXPECT_TRUE(s.source == far.sip_port() || s.destination == far.sip_port())
                    << s.payload.substr(0, 80);
            }
            continue;
        }
        if (s.destination == listening) ++to_listening_port;
        if (s.source != connections[0] && s.destination != connections[0]) continue;
        stream += s.payload;
        if (s.source == connections[0] && s.payload == "\r\n\r\n") ++keep_alives;
    }
    EXPECT_EQ(to_listening_port, 0);
    if (GetParam().secure) {
        for (const char* text : {"SIP/2.0", "INVITE", "REGISTER", "1001@", "Digest"}) {
            EXPECT_EQ(stream.find(text), std::string::npos) << text;
        }
    } else {
        EXPECT_NE(stream.find("INVITE sip:1002@"), std::string::npos);
        EXPECT_NE(stream.find("INVITE sip:1001@"), std::string::npos);
        EXPECT_NE(stream.find("BYE sip:"), std::string::npos);
        // Kept alive every second while the calls went on.
        EXPECT_GE(keep_alives, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, StreamCallTest,
                         testing::Values(Transport{"Tcp", false}, Transport{"Tls", true}),
                         [](const testing::TestParamInfo<Transport>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace telvane
