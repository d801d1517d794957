// The media keep-alive against a far end scripted by hand, whose RTP port is
// a socket of the test: RTP flows, the call goes on hold, the keep-alive
// comes from the call's own RTP socket at every second tick, and stops with
// the call. The tick is shortened through the engine's test setting.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/nat_traversal.h"
#include "engine_call_fixture.h"
#include "nat/media_keepalive.h"
#include "peers/rtp_tone.h"

namespace telvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A keep-alive at every second tick means one each second (2 × 500 ms).
constexpr auto kTick = 500ms;
// Timers and the test's reading both run late on a busy machine.
constexpr auto kSlack = kTick / 2;

// The far end's RTP port: every datagram with the time it was taken.
class FarRtp {
  public:
    // One received datagram, with the time Take read it and the port it came from.
    struct Datagram {
        Clock::time_point at;
        std::string bytes;
        std::uint16_t source_port;
    };
    // Binds a nonblocking socket to a free loopback port and reads that port back with
    // getsockname.
    FarRtp() {
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~FarRtp() { close(m_fd); }
    std::uint16_t port() const { return m_port; }
    void Take() {
        char buffer[2048];
        sockaddr_in source{};
        socklen_t length = sizeof source;
        // Drains the datagrams queued now; recvfrom returns -1 once the queue is empty, and length
        // is reset before each read because recvfrom overwrites it.
        for (ssize_t n; (n = recvfrom(m_fd, buffer, sizeof buffer, 0,
                                      reinterpret_cast<sockaddr*>(&source), &length)) >= 0;
             length = sizeof source) {
            got.push_back({Clock::now(), std::string(buffer, n), ntohs(source.sin_port)});
        }
    }
    // A datagram is a keep-alive only when all its bytes equal nat::kMediaKeepAlive; every other
    // datagram counts as RTP.
    static bool IsKeepAlive(const Datagram& d) {
        return d.bytes == std::string(reinterpret_cast<const char*>(nat::kMediaKeepAlive),
                                      sizeof nat::kMediaKeepAlive);
    }
    std::vector<Datagram> KeepAlives() const {
        std::vector<Datagram> out;
        for (const Datagram& d : got) {
            if (IsKeepAlive(d)) out.push_back(d);
        }
        return out;
    }
    std::size_t RtpCount() const { return got.size() - KeepAlives().size(); }
    std::optional<Clock::time_point> LastRtp() const {
        std::optional<Clock::time_point> last;
        for (const Datagram& d : got) {
            if (!IsKeepAlive(d)) last = d.at;
        }
        return last;
    }

    std::vector<Datagram> got;

  private:
    int m_fd;
    std::uint16_t m_port = 0;
};

// One audio line for PCMU at the given port with the given direction, so the engine's media goes
// to FarRtp.
std::string Description(std::uint16_t port, const char* direction) {
    return "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
           "m=audio " +
           std::to_string(port) + " RTP/AVP 0\r\na=" + direction + "\r\n";
}

class MediaKeepAliveTest : public EngineCallTest {
  protected:
    // TearDown sets the tick back to 0ms after the engine's own teardown, so later tests do not
    // keep the short tick.
    void BeforeInit() override { NatTraversal::SetTickForTests(kTick); }
    void TearDown() override {
        EngineCallTest::TearDown();
        NatTraversal::SetTickForTests(0ms);
    }
    // Answer parts with the fixed to-tag "quiet1", a Contact at the probe, and media aimed at
    // FarRtp.
    peers::AnswerParts Dialog(const char* direction) const {
        peers::AnswerParts parts;
        parts.to_tag = "quiet1";
        parts.headers = {
            {"Contact", "<sip:1002@" + far.ip() + ":" + std::to_string(far.port()) + ">"}};
        parts.content_type = "application/sdp";
        parts.body = Description(rtp.port(), direction);
        return parts;
    }
    // The next request of `method` the engine sends, unanswered.
    std::optional<peers::ReceivedSip> Await(const std::string& method) {
        // Each poll drains RTP first, so datagram times stay close to their arrival. A request of
        // another method is overwritten by the next one, and after 3 s the result is nullopt.
        std::optional<peers::ReceivedSip> request;
        Pump(
            [&] {
                rtp.Take();
                request = far.NextRequest(10ms, 0);
                return request && request->msg.method == method;
            },
            3s);
        if (!request || request->msg.method != method) return std::nullopt;
        return request;
    }
    // The predicate is always false, so this pumps for the full time while it keeps draining RTP.
    void Run(std::chrono::milliseconds time) {
        Pump(
            [&] {
                rtp.Take();
                return false;
            },
            time);
    }

    peers::SipProbe far;
    FarRtp rtp;
};

TEST_F(MediaKeepAliveTest, HeldCallSendsKeepAlivesFromItsRtpSocketEverySecondTickUntilItEnds) {
    const int id = Dial(far.ip(), far.port(), "1002");
    std::optional<peers::ReceivedSip> invite = Await("INVITE");
    ASSERT_TRUE(invite);
    // The port of our offer's audio line, where every keep-alive must come from.
    const std::uint16_t our_rtp_port = peers::SdpAudioOf(invite->msg.body).port;
    far.Answer(*invite, 200, "OK", Dialog("sendrecv"));
    ASSERT_TRUE(Await("ACK"));
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ANSWERED); }, 3s));

    // Two seconds of sendrecv media; more than 20 RTP datagrams are expected.
    Run(4 * kTick);
    EXPECT_GT(rtp.RtpCount(), 20u) << "RTP flows";
    EXPECT_TRUE(rtp.KeepAlives().empty()) << "no keep-alive while RTP flows";

    ASSERT_EQ(Engine::Get().Hold(id), 0);
    std::optional<peers::ReceivedSip> reinvite = Await("INVITE");
    ASSERT_TRUE(reinvite);
    far.Answer(*reinvite, 200, "OK", Dialog("recvonly"));
    ASSERT_TRUE(Await("ACK"));
    // Three seconds on hold at one keep-alive per second leaves room for two or three of them.
    Run(6 * kTick);
    const std::optional<Clock::time_point> last_rtp = rtp.LastRtp();
    ASSERT_TRUE(last_rtp);
    const std::vector<FarRtp::Datagram> keepalives = rtp.KeepAlives();
    ASSERT_GE(keepalives.size(), 2u);
    EXPECT_LE(keepalives.size(), 3u) << "one every second tick";
    // The first tick may still see the count move; the one after sends.
    EXPECT_GT(keepalives[0].at, *last_rtp);
    // With kSlack at 250 ms, the first keep-alive must come within 1250 ms of the last RTP.
    EXPECT_LT(keepalives[0].at - *last_rtp, 2 * kTick + kSlack);
    for (std::size_t i = 0; i < keepalives.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(keepalives[i].source_port, our_rtp_port) << "from the call's RTP socket";
        if (i == 0) continue;
        const auto gap = keepalives[i].at - keepalives[i - 1].at;
        // Gaps must fall between 750 ms and 1250 ms.
        EXPECT_GT(gap, 2 * kTick - kSlack);
        EXPECT_LT(gap, 2 * kTick + kSlack);
    }

    // Parameter 27 cleared turns the keep-alive off; set, it comes back.
    SetInt(VRX_PARAM_BEHIND_NAT, 0);
    // The count before the setting is cleared; no keep-alive may be added in the next two seconds.
    std::size_t count = rtp.KeepAlives().size();
    Run(4 * kTick);
    EXPECT_EQ(rtp.KeepAlives().size(), count) << "none while parameter 27 is 0";
    SetInt(VRX_PARAM_BEHIND_NAT, 1);
    // 1.5 s covers at least one full one-second interval, so one more keep-alive is expected.
    Run(3 * kTick);
    EXPECT_GT(rtp.KeepAlives().size(), count);

    ASSERT_EQ(Engine::Get().Hangup(id), 0);
    std::optional<peers::ReceivedSip> bye = Await("BYE");
    ASSERT_TRUE(bye);
    far.Answer(*bye, 200);
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ENDED); }, 3s));
    // Once the call has ended, 2.5 s must pass with no new keep-alive.
    count = rtp.KeepAlives().size();
    Run(5 * kTick);
    EXPECT_EQ(rtp.KeepAlives().size(), count) << "none after the call ended";
}

}  // namespace
}  // namespace telvane
