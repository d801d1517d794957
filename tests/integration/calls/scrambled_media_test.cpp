// A call with its RTP scrambled (parameter 59 bit 1) to a far end of the
// test's own that scrambles too: the voice crosses both ways, and what the
// far end's socket receives is no RTP until it is unscrambled.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "engine_call_fixture.h"
#include "peers/rtp_tone.h"
#include "scramble/packet_scrambler.h"

namespace telvane {
namespace {

using namespace std::chrono_literals;

// The tone the far end sends; the engine's loudspeaker recording is checked for it at the end.
constexpr double kFarToneHz = 1000;
constexpr double kMicrophoneHz = 700;  // the fixture's microphone file

// Standard G.711 μ-law expansion to a float in [-1, 1). The byte is inverted, bits 4–6 give the
// exponent and the low four bits the mantissa, and the bias 0x84 is added before the shift and
// removed after it. For example, 0xFF inverts to 0x00, giving magnitude 0x84 and sample 0. 0x00
// inverts to 0xFF, giving (120 + 132) << 7 = 32256 and, with the sign bit set, 132 − 32256 =
// −32124, about −0.98.
float MuLawToFloat(std::uint8_t code) {
    code = static_cast<std::uint8_t>(~code);
    const int exponent = (code >> 4) & 7;
    const int magnitude = (((code & 0x0F) << 3) + 0x84) << exponent;
    const int sample = (code & 0x80) ? 0x84 - magnitude : magnitude - 0x84;
    return static_cast<float>(sample) / 32768.0f;
}

class ScrambledMediaTest : public EngineCallTest {
  protected:
    // Set before the engine starts, so the call is set up with scrambling on.
    void BeforeInit() override { SetInt(VRX_PARAM_SCRAMBLING, 2); }
    // The base tear-down runs first. The setting then goes back to 0 so that later tests in the
    // process do not inherit scrambling, and the far end's socket is closed.
    void TearDown() override {
        EngineCallTest::TearDown();
        SetInt(VRX_PARAM_SCRAMBLING, 0);
        if (rtp >= 0) ::close(rtp);
    }
    std::uint16_t BindRtp() {
        // Port 0 in the zeroed address lets the kernel pick a free loopback port, which
        // getsockname reads back. The socket is non-blocking, so the drain loop in the test stops
        // as soon as nothing is waiting.
        rtp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(rtp, reinterpret_cast<sockaddr*>(&address), length);
        ::getsockname(rtp, reinterpret_cast<sockaddr*>(&address), &length);
        return ntohs(address.sin_port);
    }
    // Reads the far end's requests until one of `method` arrives, dropping the others; returns
    // empty as soon as NextRequest yields nothing.
    std::optional<peers::ReceivedSip> Next(const std::string& method) {
        for (;;) {
            std::optional<peers::ReceivedSip> request = NextRequest(far);
            if (!request || request->msg.method == method) return request;
        }
    }

    peers::SipProbe far;
    int rtp = -1;
};

TEST_F(ScrambledMediaTest, VoiceCrossesBothWaysScrambledOnTheWire) {
    const std::uint16_t far_rtp = BindRtp();
    const int id = Dial(far.ip(), far.port(), "1002");
    const auto invite = Next("INVITE");
    ASSERT_TRUE(invite);
    const peers::SdpAudio engine_audio = peers::SdpAudioOf(invite->msg.body);
    ASSERT_NE(engine_audio.port, 0);
    far.Answer(
        *invite, 200, "OK",
        {.to_tag = "far1",
         .headers = {{"Contact", "<sip:1002@" + far.ip() + ":" + std::to_string(far.port()) + ">"}},
         .content_type = "application/sdp",
         .body = "v=0\r\no=far 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\n"
                 "t=0 0\r\nm=audio " +
                 std::to_string(far_rtp) + " RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=sendrecv\r\n"});
    ASSERT_TRUE(Next("ACK"));
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ANSWERED); }, 3s));

    // Three seconds of the far end's tone, scrambled, one packet each 20 ms;
    // meanwhile what the engine sends is kept.
    std::vector<std::int16_t> tone(8000 * 3);
    // 24000 samples at 8000 Hz and amplitude 9000, exactly the 150 packets × 160 samples sent
    // below.
    for (std::size_t i = 0; i < tone.size(); ++i) {
        tone[i] = static_cast<std::int16_t>(9000 * std::sin(2 * M_PI * kFarToneHz * i / 8000.0));
    }
    const std::vector<std::uint8_t> payload = peers::EncodeMuLaw(tone);
    sockaddr_in engine{};
    engine.sin_family = AF_INET;
    engine.sin_port = htons(engine_audio.port);
    inet_pton(AF_INET, engine_audio.ip.c_str(), &engine.sin_addr);
    std::vector<std::string> received;
    std::uint32_t counter = 3;
    for (int packet = 0; packet < 150; ++packet) {
        // A 12-byte RTP header (first byte 0x80 for version 2, second byte 0 for payload type 0,
        // PCMU, with no marker) followed by 160 payload bytes, so 12 + 160 = 172.
        std::uint8_t plain[172] = {0x80, 0};
        plain[2] = static_cast<std::uint8_t>(packet >> 8);
        plain[3] = static_cast<std::uint8_t>(packet);
        // The timestamp advances 160 per packet, the sample count of 20 ms at 8000 Hz; packet 3
        // carries timestamp 480 and payload bytes 480–639.
        const std::uint32_t timestamp = htonl(static_cast<std::uint32_t>(packet * 160));
        const std::uint32_t ssrc = htonl(0x5eed);
        std::memcpy(plain + 4, &timestamp, 4);
        std::memcpy(plain + 8, &ssrc, 4);
        std::memcpy(plain + 12, payload.data() + packet * 160, 160);
        std::uint8_t scrambled[200];
        // The engine receives only the scrambled form, so the far tone in its loudspeaker shows
        // that it unscrambles what arrives.
        const int length = scramble::ScramblePacket(plain, scrambled, counter);
        ::sendto(rtp, scrambled, static_cast<std::size_t>(length), 0,
                 reinterpret_cast<const sockaddr*>(&engine), sizeof engine);
        char buffer[2048];
        // Drains every datagram the engine has sent so far; recv on the non-blocking socket
        // returns -1 once it is empty.
        for (ssize_t got; (got = ::recv(rtp, buffer, sizeof buffer, 0)) > 0;) {
            received.emplace_back(buffer, static_cast<std::size_t>(got));
        }
        // Delivers the engine's events on this thread between packets, while the sleep paces the
        // packets at real time.
        Engine::Get().ProcessEvents();
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(Engine::Get().Hangup(id), 0);
    if (const auto bye = Next("BYE")) far.Answer(*bye, 200);

    // On the wire: not RTP. Unscrambled: the engine's PCMU with its tone.
    ASSERT_GE(received.size(), 100u);
    int looks_like_rtp = 0;
    std::vector<float> heard_by_far;
    for (const std::string& packet : received) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(packet.data());
        // A packet counts if its first bytes would pass as a version-2 PCMU header; scrambled
        // bytes can match by chance, hence the tolerance checked below.
        if (packet.size() >= 12 && bytes[0] == 0x80 && (bytes[1] & 0x7F) == 0) ++looks_like_rtp;
        std::uint8_t restored[1600];
        const int length =
            scramble::UnscramblePacket({bytes, packet.size()}, {}, std::span(restored));
        // Each packet must unscramble to more than the 12-byte RTP header.
        ASSERT_GT(length, 12);
        if ((restored[1] & 0x7F) != 0) continue;  // RTCP or an event
        EXPECT_EQ(restored[0] & 0xC0, 0x80);
        // The payload starts right after the fixed 12-byte header.
        for (int i = 12; i < length; ++i) heard_by_far.push_back(MuLawToFloat(restored[i]));
    }
    // Fewer than one packet in twenty may look like RTP. With 150 received, 150 / 20 = 7, so at
    // most 6 may match.
    EXPECT_LT(looks_like_rtp, static_cast<int>(received.size()) / 20);
    // The engine's microphone tone must make up more than half of what the far end decodes, as
    // ToneShare measures it.
    EXPECT_GT(peers::ToneShare(heard_by_far, 8000, kMicrophoneHz), 0.5);

    Engine::Get().Terminate();  // the loudspeaker file is complete once the kit stops
    const std::optional<peers::WavData> heard = peers::ReadWav(loudspeaker());
    ASSERT_TRUE(heard);
    // The far end's tone must hold steadily in the engine's loudspeaker recording; it can only be
    // there if the engine unscrambled the packets sent above.
    EXPECT_GT(peers::SteadyToneShare(*heard, kFarToneHz), 0.5);
}

}  // namespace
}  // namespace telvane
