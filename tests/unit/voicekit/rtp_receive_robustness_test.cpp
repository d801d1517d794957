#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "audio/frame.h"
#include "channel/channel.h"
#include "rtp/rtp_packet.h"

namespace voicekit {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Rtp(std::uint8_t first, std::uint8_t second, std::uint16_t seq, std::size_t payload,
          std::uint32_t ssrc = 0x11223344, std::uint8_t fill = 0xD5) {
    Bytes packet = {first,
                    second,
                    static_cast<std::uint8_t>(seq >> 8),
                    static_cast<std::uint8_t>(seq),
                    0,
                    0,
                    0,
                    160,
                    static_cast<std::uint8_t>(ssrc >> 24),
                    static_cast<std::uint8_t>(ssrc >> 16),
                    static_cast<std::uint8_t>(ssrc >> 8),
                    static_cast<std::uint8_t>(ssrc)};
    packet.resize(packet.size() + payload, fill);
    return packet;
}

// A channel that listens and plays, fed straight from the table; the audio
// side is pulled as the device would, so that whatever the network side
// stored is decoded too.
class ReceivePath : public ::testing::Test {
  protected:
    ReceivePath() : channel(0, hooks, encryption) {
        channel.SetListening(true);
        channel.SetPlaying(true);
        channel.SetSendDestination(4000, "127.0.0.1", 4001);
    }
    void Feed(const Bytes& datagram, bool rtcp = false, const char* ip = "127.0.0.1",
              int port = 4000) {
        sockaddr_in source{};
        source.sin_family = AF_INET;
        source.sin_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET, ip, &source.sin_addr);
        channel.OnDatagram(rtcp, datagram.data(), datagram.size(), source);
        std::int16_t frame[kFrameSamples];
        channel.ProducePlayout(frame);
    }

    DatagramSocket::HookSlot hooks{nullptr};
    DatagramSocket::EncryptionSlot encryption{nullptr};
    Channel channel;
};

TEST_F(ReceivePath, MalformedDatagramsAreDropped) {
    Bytes with_csrc = Rtp(0x8F, 0, 1, 0);  // 15 CSRCs announced, none present
    Bytes bad_extension = Rtp(0x90, 0, 2, 4);
    bad_extension[12] = 0xBE;
    bad_extension[14] = 0xFF;  // extension length far beyond the datagram
    bad_extension[15] = 0xFF;
    Bytes bad_padding = Rtp(0xA0, 0, 3, 4);
    bad_padding.back() = 200;  // more padding than payload
    Bytes zero_padding = Rtp(0xA0, 0, 4, 4);
    zero_padding.back() = 0;
    const std::vector<std::pair<const char*, Bytes>> table = {
        {"empty", {}},
        {"one byte", {0x80}},
        {"short header", {0x80, 0x00, 0x00, 0x01, 0, 0, 0}},
        {"version 0", Rtp(0x00, 0, 5, 160)},
        {"version 1", Rtp(0x40, 0, 6, 160)},
        {"missing CSRCs", with_csrc},
        {"extension past the end", bad_extension},
        {"padding longer than payload", bad_padding},
        {"padding count zero", zero_padding},
        {"unknown payload type", Rtp(0x80, 99, 7, 160)},
        {"RTCP type on the RTP port", Rtp(0x80, 200, 8, 20)},
        {"RTCP garbage", Bytes(40, 0xFF)},
    };
    for (const auto& [name, datagram] : table) {
        SCOPED_TRACE(name);
        Feed(datagram);
        Feed(datagram, true);
    }
    EXPECT_EQ(channel.Statistics().packets_received, 0);

    // Well-formed RTP with odd payloads: taken as packets, harmless.
    const std::vector<std::pair<const char*, Bytes>> odd = {
        {"telephone event too short", Rtp(0x80, 101, 20, 2)},
        {"comfort noise without level", Rtp(0x80, 13, 21, 0)},
        {"header only", Rtp(0x80, 0, 22, 0)},
        {"oversized payload", Rtp(0x80, 0, 23, 1400)},
    };
    for (const auto& [name, datagram] : odd) {
        SCOPED_TRACE(name);
        Feed(datagram);
    }
    EXPECT_EQ(channel.Statistics().packets_received, 3);
}

TEST_F(ReceivePath, SequenceJumpsAndWrapAroundKeepTheAudioFlowing) {
    std::uint16_t seq = 65530;
    for (int i = 0; i < 20; ++i) Feed(Rtp(0x80, 0, seq++, 160));
    // The sender restarts far away; the receiver follows after two packets.
    seq = 20000;
    for (int i = 0; i < 20; ++i) Feed(Rtp(0x80, 0, seq++, 160));
    const CallStatistics statistics = channel.Statistics();
    EXPECT_GE(statistics.packets_received, 35);
    EXPECT_EQ(statistics.extended_max, 20019u);
    EXPECT_GT(channel.PlayoutCounters().frames_played, 30u);
}

// A far end is heard from the address its description gives, at any port:
// one behind a NAT, or one that does not send from the port it receives on,
// sends from another. Another host never takes over the call's audio; a far
// end on this machine is heard from the machine's other addresses only at
// the ports it negotiated (the kernel picks the source address).
TEST_F(ReceivePath, OnlyTheFarEndsAddressIsHeard) {
    const struct {
        const char* far_end;
        const char* ip;
        int port;
        bool rtcp;
        bool taken;
    } sources[] = {
        {"10.1.2.3", "10.1.2.3", 4000, false, true},
        {"10.1.2.3", "10.1.2.3", 31337, false, true},
        {"10.1.2.3", "10.1.2.4", 4000, false, false},
        {"10.1.2.3", "127.0.0.1", 4000, false, false},
        {"10.1.2.3", "10.9.9.9", 4001, true, false},
        {"10.1.2.3", "0.0.0.0", 4000, false, false},
        {"127.0.0.1", "127.0.0.1", 31337, false, true},
        {"127.0.0.1", "127.0.0.1", 4001, true, true},
        {"127.0.0.1", "127.0.0.1", 5001, true, true},
        {"127.0.0.1", "127.0.0.2", 4000, false, true},
        {"127.0.0.1", "127.0.0.9", 4001, true, true},
        {"127.0.0.1", "127.0.0.2", 31337, false, false},
        {"127.0.0.1", "127.0.0.9", 5001, true, false},
        {"127.0.0.1", "10.1.2.3", 4000, false, false},
    };
    std::uint16_t seq = 1;
    for (const auto& s : sources) {
        SCOPED_TRACE(std::string(s.far_end) + " <- " + s.ip + ":" + std::to_string(s.port));
        channel.SetSendDestination(4000, s.far_end, 4001);
        // The far end's first packet only announces its source.
        if (seq == 1) Feed(Rtp(0x80, 0, seq++, 160), false, s.far_end, 4000);
        const int received = channel.Statistics().packets_received;
        const std::uint32_t refused = channel.RefusedPackets();
        Feed(s.rtcp ? Bytes(8, 0x81) : Rtp(0x80, 0, seq++, 160), s.rtcp, s.ip, s.port);
        if (!s.rtcp) {
            EXPECT_EQ(channel.Statistics().packets_received, received + (s.taken ? 1 : 0));
        }
        EXPECT_EQ(channel.RefusedPackets(), refused + (s.taken ? 0 : 1));
    }

    // Before the far end is known nothing is heard.
    Channel fresh(1, hooks, encryption);
    fresh.SetListening(true);
    sockaddr_in source{};
    source.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &source.sin_addr);
    const Bytes packet = Rtp(0x80, 0, 1, 160);
    fresh.OnDatagram(false, packet.data(), packet.size(), source);
    EXPECT_EQ(fresh.Statistics().packets_received, 0);
    EXPECT_EQ(fresh.RefusedPackets(), 1u);
}

// The call's first packet is played as soon as it came, not once its
// second has confirmed the source; a candidate that is not confirmed leaves
// nothing of its own in the buffer.
TEST_F(ReceivePath, FirstPacketOfTheCallIsPlayedWithoutWaitingForTheSecond) {
    constexpr std::uint8_t kLoud = 0x10;  // in mu-law
    constexpr std::uint8_t kQuiet = 0xFF;
    const struct {
        const char* name;
        std::vector<Bytes> datagrams;
        bool heard;  // the loud packet
        int received;
    } cases[] = {
        {"first packet alone", {Rtp(0x80, 0, 100, 160, 0x1111, kLoud)}, true, 0},
        {"confirmed by its second",
         {Rtp(0x80, 0, 100, 160, 0x1111, kLoud), Rtp(0x80, 0, 101, 160, 0x1111, kQuiet)},
         true,
         1},
        {"another source confirmed instead",
         {Rtp(0x80, 0, 100, 160, 0x2222, kLoud), Rtp(0x80, 0, 5000, 160, 0x3333, kQuiet),
          Rtp(0x80, 0, 5001, 160, 0x3333, kQuiet)},
         false,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Channel fresh(1, hooks, encryption);
        fresh.SetListening(true);
        fresh.SetPlaying(true);
        fresh.SetSendDestination(4000, "127.0.0.1", 4001);
        sockaddr_in source{};
        source.sin_family = AF_INET;
        source.sin_port = htons(4000);
        inet_pton(AF_INET, "127.0.0.1", &source.sin_addr);
        for (const Bytes& datagram : c.datagrams) {
            fresh.OnDatagram(false, datagram.data(), datagram.size(), source);
        }
        // Past the buffer's guard between an arrival and the pull.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        int loud = 0;
        for (int i = 0; i < 6; ++i) {
            std::int16_t frame[kFrameSamples];
            fresh.ProducePlayout(frame);
            loud += std::any_of(frame, frame + kFrameSamples,
                                [](std::int16_t s) { return std::abs(s) > 3000; });
        }
        EXPECT_EQ(loud > 0, c.heard);
        EXPECT_EQ(fresh.Statistics().packets_received, c.received);
    }
}

TEST_F(ReceivePath, RandomDatagramsCrashNothing) {
    std::mt19937 random(20261212);
    const Bytes valid = Rtp(0x80, 0, 100, 160);
    for (int round = 0; round < 20000; ++round) {
        Bytes datagram;
        switch (round % 3) {
            case 0: {  // a valid packet with a few bytes changed
                datagram = valid;
                const int flips = 1 + static_cast<int>(random() % 8);
                for (int i = 0; i < flips; ++i) {
                    datagram[random() % datagram.size()] = static_cast<std::uint8_t>(random());
                }
                break;
            }
            case 1:  // a valid packet cut short
                datagram.assign(valid.begin(), valid.begin() + random() % valid.size());
                break;
            default:  // noise of any length
                datagram.resize(random() % 300);
                for (auto& byte : datagram) byte = static_cast<std::uint8_t>(random());
                if (!datagram.empty()) datagram[0] = 0x80 | (datagram[0] & 0x3F);
                break;
        }
        Feed(datagram, round % 5 == 0);
    }
    SUCCEED();
}

}  // namespace
}  // namespace voicekit
