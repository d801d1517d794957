#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "kit_instance.h"
#include "kit_test_support.h"
#include "peers/wait.h"

namespace voicekit::testing {
namespace {

using namespace std::chrono_literals;

// Two kits on file devices, each sending its own tone to the other.
class TwoKits : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteToneWav(dir.Path("a_in.wav"), 1000, 16000, 1.0);
        WriteToneWav(dir.Path("b_in.wav"), 600, 8000, 1.0);
        ASSERT_EQ(a.hardware->SetAudioDevice(AudioDeviceKind::kFile, dir.Path("a_in.wav").c_str(),
                                             dir.Path("a_out.wav").c_str()),
                  0);
        ASSERT_EQ(b.hardware->SetAudioDevice(AudioDeviceKind::kFile, dir.Path("b_in.wav").c_str(),
                                             dir.Path("b_out.wav").c_str()),
                  0);
        ASSERT_EQ(a.base->Init(), 0);
        ASSERT_EQ(b.base->Init(), 0);
        a_port = FreePortPair();
        b_port = FreePortPair();
    }

    // Runs the call, ends both kits and answers the last second each side
    // played out.
    void RunAndCollect(std::chrono::milliseconds length) {
        std::this_thread::sleep_for(length);
        a.base->Terminate();
        b.base->Terminate();
        a_out = ReadWav(dir.Path("a_out.wav"));
        b_out = ReadWav(dir.Path("b_out.wav"));
    }

    static std::vector<std::int16_t> LastSecond(const std::vector<std::int16_t>& samples) {
        const std::size_t second = 16000;
        if (samples.size() < second) return samples;
        return {samples.end() - second, samples.end()};
    }

    ScratchDir dir;
    KitInstance a;
    KitInstance b;
    int a_port = 0;
    int b_port = 0;
    std::vector<std::int16_t> a_out;
    std::vector<std::int16_t> b_out;
};

struct CodecCase {
    const char* codec;
    double floor_db;  // the least tone-to-rest ratio the codec keeps
    bool vad;
    double level_tolerance;  // of the received tone's amplitude
    int packet_samples = 0;  // 0: the codec's own
};

class TwoKitsPerCodec : public TwoKits, public ::testing::WithParamInterface<CodecCase> {};

TEST_P(TwoKitsPerCodec, EachSideHearsTheOthersTone) {
    const CodecCase& c = GetParam();
    const int a_channel = OpenCall(a, a_port, b_port, c.codec, c.packet_samples);
    const int b_channel = OpenCall(b, b_port, a_port, c.codec, c.packet_samples);
    ASSERT_GE(a_channel, 0);
    ASSERT_GE(b_channel, 0);
    ASSERT_EQ(a.codec->SetVADStatus(a_channel, c.vad), 0);
    ASSERT_EQ(b.codec->SetVADStatus(b_channel, c.vad), 0);
    RunAndCollect(1500ms);
    const auto heard_by_b = LastSecond(b_out);
    const auto heard_by_a = LastSecond(a_out);
    ASSERT_EQ(heard_by_b.size(), 16000u);
    ASSERT_EQ(heard_by_a.size(), 16000u);
    const double b_db = MedianToneToRestDb(heard_by_b.data(), heard_by_b.size(), 1000, 16000);
    const double a_db = MedianToneToRestDb(heard_by_a.data(), heard_by_a.size(), 600, 16000);
    const std::string packets =
        c.packet_samples ? " in " + std::to_string(c.packet_samples / 8) + " ms packets" : "";
    std::printf("%s%s%s: tone to rest %.1f dB (1000 Hz), %.1f dB (600 Hz)\n", c.codec,
                c.vad ? " with its silence handling" : "", packets.c_str(), b_db, a_db);
    EXPECT_GT(b_db, c.floor_db);
    EXPECT_GT(a_db, c.floor_db);
    // The tone arrives at about the level it was sent with (amplitude 8000).
    EXPECT_NEAR(std::sqrt(2 * MeanPower(heard_by_b.data(), heard_by_b.size())), 8000,
                c.level_tolerance);
}

// G.711 keeps a tone some 35 dB above its quantisation noise; the speech
// codecs model a voice, not a sine: they keep less, and their postfilters
// take some of its level. G.729 with Annex B must still take the steady
// tone for speech. iLBC (our encoder on one side, libavcodec's decoder on
// the other) in either frame length.
INSTANTIATE_TEST_SUITE_P(
    Codecs, TwoKitsPerCodec,
    ::testing::Values(CodecCase{"PCMU", 25, false, 1200}, CodecCase{"PCMA", 25, false, 1200},
                      CodecCase{"G729", 15, false, 3500}, CodecCase{"G729", 15, true, 3500},
                      CodecCase{"G723", 15, false, 3500}, CodecCase{"iLBC", 15, false, 1600, 160},
                      CodecCase{"iLBC", 15, false, 1600, 240}));

TEST_F(TwoKits, MutedMicrophoneSendsSilence) {
    const int channel = OpenCall(a, a_port, b_port, "PCMU");
    ASSERT_GE(channel, 0);
    ASSERT_GE(OpenCall(b, b_port, a_port, "PCMU"), 0);
    ASSERT_EQ(a.volume->SetInputMute(channel, true), 0);
    bool muted = false;
    EXPECT_EQ(a.volume->GetInputMute(channel, muted), 0);
    EXPECT_TRUE(muted);
    RunAndCollect(1200ms);
    const auto heard_by_b = LastSecond(b_out);
    ASSERT_FALSE(heard_by_b.empty());
    EXPECT_LT(MeanPower(heard_by_b.data(), heard_by_b.size()), 100.0);
    // The other direction still carries its tone.
    const auto heard_by_a = LastSecond(a_out);
    EXPECT_GT(MedianToneToRestDb(heard_by_a.data(), heard_by_a.size(), 600, 16000), 25.0);
}

// The sound devices chosen by number do not displace the file device a test
// chose: the call goes on through it.
TEST_F(TwoKits, SoundDeviceChoiceLeavesATestDeviceInPlace) {
    ASSERT_GE(OpenCall(a, a_port, b_port, "PCMU"), 0);
    ASSERT_GE(OpenCall(b, b_port, a_port, "PCMU"), 0);
    EXPECT_EQ(a.hardware->SetSoundDevices(-1, -1), 0);
    EXPECT_LT(a.hardware->SetSoundDevices(-1, 1 << 20), 0);
    EXPECT_EQ(a.base->LastError(), kInvalidArgument);
    RunAndCollect(1200ms);
    const auto heard_by_a = LastSecond(a_out);
    EXPECT_GT(MedianToneToRestDb(heard_by_a.data(), heard_by_a.size(), 600, 16000), 25.0);
}

TEST_F(TwoKits, RtcpStatisticsCountWhatFlowed) {
    const int channel = OpenCall(a, a_port, b_port, "PCMA");
    ASSERT_GE(channel, 0);
    ASSERT_GE(OpenCall(b, b_port, a_port, "PCMA"), 0);
    ASSERT_EQ(a.rtp->SetRTCP_CNAME(channel, "alice@127.0.0.1"), 0);
    std::this_thread::sleep_for(1000ms);
    CallStatistics statistics{};
    ASSERT_EQ(a.rtp->GetRTCPStatistics(channel, statistics), 0);
    // 20 ms packets for about a second each way.
    EXPECT_GT(statistics.packets_sent, 35);
    EXPECT_GT(statistics.packets_received, 35);
    EXPECT_EQ(statistics.bytes_sent, statistics.packets_sent * 160);
    EXPECT_EQ(statistics.cumulative_lost, 0u);
    EXPECT_GT(statistics.extended_max, 0u);
}

// Sends well-formed PCMU packets from ip (any port) to 127.0.0.1:port.
void SendPcmuFrom(const char* ip, int source_port, int port, std::uint32_t ssrc, int count) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<std::uint16_t>(source_port));
    inet_pton(AF_INET, ip, &local.sin_addr);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0) << ip;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    for (int i = 0; i < count; ++i) {
        std::uint8_t packet[12 + 160];
        std::memset(packet, 0xD5, sizeof packet);
        packet[0] = 0x80;
        packet[1] = 0;
        packet[2] = static_cast<std::uint8_t>(i >> 8);
        packet[3] = static_cast<std::uint8_t>(i);
        const std::uint32_t ts = static_cast<std::uint32_t>(i) * 160;
        const std::uint32_t fields[] = {htonl(ts), htonl(ssrc)};
        std::memcpy(packet + 4, fields, sizeof fields);
        sendto(fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        std::this_thread::sleep_for(5ms);
    }
    close(fd);
}

// The far end named in the call is this machine, at 127.0.0.1: its packets
// count from any port of that address, as the network thread hands them
// over with their source, and from the machine's other addresses only at
// the port it negotiated.
TEST_F(TwoKits, FarEndIsHeardFromAnyPortOfItsAddressOrItsPortOfThisMachine) {
    const int stranger_port = FreePortPair();
    const struct {
        const char* ip;
        int port;
        bool heard;
    } sources[] = {
        {"127.0.0.1", b_port, true},
        {"127.0.0.1", stranger_port, true},
        {"127.0.0.2", b_port, true},
        {"127.0.0.3", stranger_port, false},
    };
    for (const auto& source : sources) {
        SCOPED_TRACE(std::string(source.ip) + ":" + std::to_string(source.port));
        const int channel = OpenCall(a, a_port, b_port, "PCMU");
        ASSERT_GE(channel, 0);
        SendPcmuFrom(source.ip, source.port, a_port, 0x600DF00D, 10);
        CallStatistics statistics{};
        std::uint32_t refused = 0;
        // Every datagram is either taken (the first on probation, uncounted)
        // or refused.
        peers::WaitUntil(
            [&] {
                a.rtp->GetRTCPStatistics(channel, statistics);
                a.rtp->GetRefusedPackets(channel, refused);
                return statistics.packets_received >= 9 || refused >= 10;
            },
            2s);
        if (source.heard) {
            EXPECT_GE(statistics.packets_received, 8);
            EXPECT_EQ(refused, 0u);
        } else {
            EXPECT_EQ(statistics.packets_received, 0);
            EXPECT_EQ(refused, 10u);
        }
        a.base->DeleteChannel(channel);
    }
}

}  // namespace
}  // namespace voicekit::testing
