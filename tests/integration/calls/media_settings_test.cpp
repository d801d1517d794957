// What the codec, packet-time, annex and RTCP settings do to calls, seen
// from far ends scripted by hand: the descriptions on the wire and the RTP
// and RTCP that reach the far end's sockets.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine_call_fixture.h"
#include "peers/net.h"
#include "peers/sip_probe.h"
#include "peers/wav.h"

namespace telvane {
namespace {

using namespace std::chrono_literals;

// A far end's RTP and RTCP sockets on two neighbouring loopback ports.
class MediaSink {
  public:
    MediaSink() {
        for (int attempt = 0; attempt < 50 && m_rtcp < 0; ++attempt) {
            Close();
            m_rtp = Bind(0);
            if (m_rtp >= 0 && m_port % 2 == 0) m_rtcp = Bind(m_port + 1);
        }
        if (m_rtcp < 0) throw std::runtime_error("no RTP and RTCP ports for the far end");
    }
    ~MediaSink() { Close(); }
    MediaSink(const MediaSink&) = delete;
    MediaSink& operator=(const MediaSink&) = delete;

    std::uint16_t port() const { return m_port; }

    // The payload sizes of the RTP packets of `payload_type` that came
    // since the last look.
    std::vector<std::size_t> TakePayloadSizes(int payload_type) {
        std::vector<std::size_t> sizes;
        unsigned char packet[2048];
        ssize_t length;
        while ((length = ::recv(m_rtp, packet, sizeof packet, 0)) > 0) {
            const std::size_t header = 12 + 4 * static_cast<std::size_t>(packet[0] & 0x0F);
            if (static_cast<std::size_t>(length) <= header || (packet[1] & 0x7F) != payload_type) {
                continue;
            }
            sizes.push_back(static_cast<std::size_t>(length) - header);
        }
        return sizes;
    }
    // RTCP datagrams that came since the last look.
    int TakeRtcp() {
        int count = 0;
        char packet[2048];
        while (::recv(m_rtcp, packet, sizeof packet, 0) > 0) ++count;
        return count;
    }

  private:
    int Bind(int port) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        socklen_t length = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            if (fd >= 0) ::close(fd);
            return -1;
        }
        if (port == 0) m_port = ntohs(address.sin_port);
        return fd;
    }
    void Close() {
        if (m_rtp >= 0) ::close(m_rtp);
        if (m_rtcp >= 0) ::close(m_rtcp);
        m_rtp = m_rtcp = -1;
    }

    int m_rtp = -1;
    int m_rtcp = -1;
    std::uint16_t m_port = 0;
};

// A description of one audio line with the formats given, their rtpmap
// and fmtp lines, and any further attribute lines.
std::string Description(std::uint16_t port, const std::string& formats,
                        const std::string& attributes) {
    return "v=0\r\no=far 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
           "m=audio " +
           std::to_string(port) + " RTP/AVP " + formats + "\r\n" + attributes + "a=sendrecv\r\n";
}

// The payload types of a description's audio line, in order.
std::vector<int> AudioFormats(const std::string& sdp) {
    std::vector<int> formats;
    const std::size_t at = sdp.find("m=audio ");
    if (at == std::string::npos) return formats;
    std::istringstream words(sdp.substr(at, sdp.find("\r\n", at) - at));
    std::string word;
    for (int skip = 0; skip < 3 && words >> word; ++skip) {
    }
    int format = 0;
    while (words >> format) formats.push_back(format);
    return formats;
}

// The text after "a=<attribute>:<payload type> " in a description; empty
// when the line is not there.
std::string AttributeOf(const std::string& sdp, const std::string& attribute, int payload_type) {
    const std::string head = "a=" + attribute + ":" + std::to_string(payload_type) + " ";
    const std::size_t at = sdp.find(head);
    if (at == std::string::npos) return {};
    const std::size_t from = at + head.size();
    return sdp.substr(from, sdp.find("\r\n", from) - from);
}

class MediaSettingsTest : public EngineCallTest {
  protected:
    void BeforeInit() override {
        // A silent microphone: what is sent is the codec's silence.
        peers::WriteToneWav(dir.path() / "microphone.wav", 700, 30, 16000, 0.0);
        listener.OnIncomingCall = [](void*, int id, const VrxIncomingCallEvent*) {
            EXPECT_EQ(Engine::Get().Answer(id), 0);
        };
        sip_port = peers::FreeUdpPort();
        SetInt(VRX_PARAM_SIP_PORT_MIN, sip_port);
        SetInt(VRX_PARAM_SIP_PORT_MAX, sip_port);
    }

    static void SetText(int id, const std::string& text) {
        Engine::Get().SetConfig(id, text.c_str(), static_cast<int>(text.size()) + 1);
    }

    // Places a call with credentials to the probe, which answers it with
    // `answer`; the call's id, 0 on failure. `offer` receives the engine's
    // offer.
    int PlaceAndAnswer(const std::string& answer, std::string* offer = nullptr) {
        const int id = Dial(probe.ip(), probe.port(), "1002", "secret");
        const std::optional<peers::ReceivedSip> invite = NextRequest(probe);
        if (!invite || invite->msg.method != "INVITE") return 0;
        if (offer) *offer = invite->msg.body;
        peers::AnswerParts parts;
        parts.to_tag = "far" + std::to_string(id);
        parts.headers = {
            {"Contact", "<sip:1002@" + probe.ip() + ":" + std::to_string(probe.port()) + ">"}};
        parts.content_type = "application/sdp";
        parts.body = answer;
        probe.Answer(*invite, 200, "OK", parts);
        if (!Pump([&] { return HasStatus(id, VRX_CALL_STAT_ANSWERED); }, 3s)) return 0;
        return id;
    }
    // Hangs the call up, the probe answering its BYE.
    void End(int id) {
        EXPECT_EQ(Engine::Get().Hangup(id), 0);
        EXPECT_TRUE(AllCallsEnd(probe));
    }

    int sip_port = 0;
    peers::SipProbe probe;
};

// A call taken is answered with the first codec of the preference list
// that the offer has, and G.723.1 and G.729 carry the annex settings.
TEST_F(MediaSettingsTest, TakenCallAnswersFromThePreferencesWithTheAnnexSettings) {
    struct Case {
        std::string preferences;
        int annex;  // parameters 61 and 62
        std::string offer_formats;
        int answer_format;
        std::string fmtp;
    };
    const std::string attributes =
        "a=rtpmap:0 PCMU/8000\r\na=rtpmap:8 PCMA/8000\r\na=rtpmap:18 G729/8000\r\n"
        "a=fmtp:18 annexb=no\r\na=rtpmap:4 G723/8000\r\n";
    for (const Case& c :
         {Case{"PCMA", 2, "0 8", 8, ""}, Case{"G729 PCMU", 1, "0 18", 18, "annexb=yes"},
          Case{"G729 PCMU", 0, "0 18", 18, "annexb=no"},
          Case{"G723 PCMU", 2, "0 4", 4, "annexa=yes"},
          Case{"G723 PCMU", 0, "0 4", 4, "annexa=no"}}) {
        SCOPED_TRACE(c.preferences + " " + std::to_string(c.annex));
        SetText(VRX_PARAM_CODEC_PREFERENCES, c.preferences);
        SetInt(VRX_PARAM_ANNEX_A, c.annex);
        SetInt(VRX_PARAM_ANNEX_B, c.annex);
        peers::SipProbe caller;
        peers::SipRequest invite;
        invite.method = "INVITE";
        invite.uri = "sip:1001@127.0.0.1:" + std::to_string(sip_port);
        invite.from_user = "2008";
        invite.content_type = "application/sdp";
        invite.body = Description(40000, c.offer_formats, attributes);
        const std::optional<peers::SipMessage> answer = caller.Send(invite, "127.0.0.1", sip_port);
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->code, 200);
        const std::vector<int> formats = AudioFormats(answer->body);
        ASSERT_FALSE(formats.empty()) << answer->body;
        EXPECT_EQ(formats.front(), c.answer_format) << answer->body;
        EXPECT_EQ(AttributeOf(answer->body, "fmtp", c.answer_format), c.fmtp) << answer->body;
        caller.SendInDialog("ACK", *answer);
        caller.SendInDialog("BYE", *answer);
        ASSERT_TRUE(Pump([] { return LiveCalls() == 0; }, 2s));
    }
}

// Annex B of G.729: the offer says "yes" unless parameter 62 is 0, and
// silence is suppressed when 62 forces it (0 off, 1 on) or, at 2, unless
// the far end's answer says "annexb=no". The microphone is silent, so a
// call without suppression sends a packet every 20 ms and one with it
// hardly any. Annex A of G.723.1 follows parameter 61 alike.
TEST_F(MediaSettingsTest, AnnexSettingsShapeTheOfferAndTheSilenceSent) {
    struct Case {
        int annex;
        std::string far_fmtp;
        std::string offered;
        bool suppressed;
    };
    SetText(VRX_PARAM_CODEC_PREFERENCES, "G729 G723 PCMU");
    for (const Case& c :
         {Case{0, "a=fmtp:18 annexb=yes\r\n", "no", false},
          Case{1, "a=fmtp:18 annexb=no\r\n", "yes", true},
          Case{2, "a=fmtp:18 annexb=no\r\n", "yes", false}, Case{2, "", "yes", true}}) {
        SCOPED_TRACE(std::to_string(c.annex) + " " + c.far_fmtp);
        SetInt(VRX_PARAM_ANNEX_A, c.annex);
        SetInt(VRX_PARAM_ANNEX_B, c.annex);
        MediaSink far;
        std::string offer;
        const int id = PlaceAndAnswer(
            Description(far.port(), "18", "a=rtpmap:18 G729/8000\r\n" + c.far_fmtp), &offer);
        ASSERT_GT(id, 0);
        EXPECT_EQ(AttributeOf(offer, "fmtp", 18), "annexb=" + c.offered) << offer;
        EXPECT_EQ(AttributeOf(offer, "fmtp", 4), "annexa=" + c.offered) << offer;
        Pump([] { return false; }, 500ms);
        far.TakePayloadSizes(18);
        Pump([] { return false; }, 1s);
        const std::size_t packets = far.TakePayloadSizes(18).size();
        if (c.suppressed) {
            EXPECT_LT(packets, 10u);
        } else {
            EXPECT_GT(packets, 35u);
        }
        End(id);
    }
}

// Parameter 39 gives the packet time when the far end's description names
// none; one that names one is followed.
TEST_F(MediaSettingsTest, PacketTimeSettingStandsInForTheFarEndsPtime) {
    struct Case {
        int ptime;  // parameter 39
        std::string far_ptime;
        std::size_t payload_bytes;  // PCMU: 8 a millisecond
    };
    SetText(VRX_PARAM_CODEC_PREFERENCES, "PCMU");
    for (const Case& c : {Case{30, "", 240}, Case{30, "a=ptime:20\r\n", 160}, Case{0, "", 160},
                          Case{40, "", 320}}) {
        SCOPED_TRACE(std::to_string(c.ptime) + " " + c.far_ptime);
        SetInt(VRX_PARAM_PACKET_TIME, c.ptime);
        MediaSink far;
        const int id =
            PlaceAndAnswer(Description(far.port(), "0", "a=rtpmap:0 PCMU/8000\r\n" + c.far_ptime));
        ASSERT_GT(id, 0);
        Pump([] { return false; }, 300ms);
        far.TakePayloadSizes(0);
        Pump([] { return false; }, 500ms);
        const std::vector<std::size_t> sizes = far.TakePayloadSizes(0);
        ASSERT_GT(sizes.size(), 5u);
        EXPECT_EQ(std::set<std::size_t>(sizes.begin(), sizes.end()),
                  std::set<std::size_t>{c.payload_bytes});
        End(id);
    }
}

// Parameter 6 at 0 keeps RTCP off for the whole call, its end included.
TEST_F(MediaSettingsTest, RtcpOnlyWithTheCnameSetting) {
    SetText(VRX_PARAM_CODEC_PREFERENCES, "PCMU");
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        const char flag = on ? 1 : 0;
        Engine::Get().SetConfig(VRX_PARAM_CNAME_FROM_USER, &flag, 1);
        MediaSink far;
        const int id = PlaceAndAnswer(Description(far.port(), "0", "a=rtpmap:0 PCMU/8000\r\n"));
        ASSERT_GT(id, 0);
        int reports = 0;
        // The kit reports within two and a half seconds of the call's start.
        Pump(
            [&] {
                reports += far.TakeRtcp();
                return reports > 0;
            },
            4s);
        End(id);
        Pump([] { return false; }, 200ms);
        reports += far.TakeRtcp();
        if (on) {
            EXPECT_GT(reports, 0);
        } else {
            EXPECT_EQ(reports, 0);
        }
    }
}

}  // namespace
}  // namespace telvane
