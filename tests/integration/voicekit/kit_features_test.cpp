/*
 * Integration tests that run two kit instances, a and b, on file audio devices over loopback and
 * check what goes on the wire, as seen through datagram hooks, and what is heard, through output
 * WAV files and callbacks. SetUp writes the input tones, picks port pairs and registers the hooks.
 * Each test then calls Start, which sets the devices, initialises both kits and opens a PCMU call
 * each way, does its own work, and calls Finish. Finish terminates both kits and only then reads
 * an output file. The hook vectors are shared with the test thread under RecordingHooks::m_mutex.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "kit_instance.h"
#include "kit_test_support.h"
#include "peers/wait.h"

namespace voicekit::testing {
namespace {

using namespace std::chrono_literals;

// Keeps what the socket layer reports.
class RecordingHooks : public DatagramHooks {
  public:
    // One received datagram with the local port it arrived at, so a test can tell the RTP port (p)
    // from the RTCP port (p+1).
    struct Datagram {
        int local_port;
        std::vector<std::uint8_t> bytes;
    };
    // Treats the address as IPv4 and stores its port in host order, so the tests can look for
    // b_port and b_port+1.
    void OnBound(int, const sockaddr* address, socklen_t) override {
        std::lock_guard lock(m_mutex);
        bound_ports.push_back(ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port));
    }
    void OnSent(int, const sockaddr_in&, const sockaddr_in&, const std::uint8_t*,
                std::size_t) override {
        // Atomic, so it is counted without the mutex.
        ++sent;
    }
    void OnReceived(int, const sockaddr_in&, const sockaddr_in& local, const std::uint8_t* data,
                    std::size_t length) override {
        std::lock_guard lock(m_mutex);
        received.push_back({ntohs(local.sin_port), {data, data + length}});
    }
    // Filters by RTP payload type, the low 7 bits of byte 1; the 12-byte minimum is the fixed RTP
    // header. RTCP types 200–204 mask to 72–76, so they never match the 0, 13 or 101 used here. It
    // returns copies that the caller can read without the lock.
    std::vector<Datagram> ReceivedWithType(int payload_type) {
        std::lock_guard lock(m_mutex);
        std::vector<Datagram> found;
        for (const Datagram& d : received) {
            if (d.bytes.size() >= 12 && (d.bytes[1] & 0x7F) == payload_type) found.push_back(d);
        }
        return found;
    }

    std::mutex m_mutex;
    std::vector<int> bound_ports;
    std::vector<Datagram> received;
    std::atomic<int> sent{0};
};

// Write's length is in bytes and is halved into 16-bit samples: 320 bytes give 160 samples, which
// is 10 ms at 16 kHz.
class SampleCollector : public OutStream {
  public:
    bool Write(const void* buffer, int length) override {
        const auto* samples = static_cast<const std::int16_t*>(buffer);
        this->samples.insert(this->samples.end(), samples, samples + length / 2);
        ++writes;
        return true;
    }
    std::vector<std::int16_t> samples;
    int writes = 0;
};

// Zeroes each frame in place and keeps its size and rate; the fields are atomic because the test
// reads them while frames are still being processed.
class Silencer : public MediaProcess {
  public:
    void Process(int, short* audio, int samples, int rate) override {
        std::fill(audio, audio + samples, 0);
        last_samples = samples;
        last_rate = rate;
        ++calls;
    }
    std::atomic<int> calls{0};
    std::atomic<int> last_samples{0};
    std::atomic<int> last_rate{0};
};

class KitFeatures : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each file lasts one second: a 1000 Hz tone at 16 kHz, an amplitude-0 file at 8 kHz, and
        // a 440 Hz tone at 8 kHz.
        WriteToneWav(dir.Path("tone.wav"), 1000, 16000, 1.0);
        WriteToneWav(dir.Path("silence.wav"), 1000, 8000, 1.0, 0);
        WriteToneWav(dir.Path("local.wav"), 440, 8000, 1.0);
        // Each side needs an even RTP port with the odd port above it free for RTCP.
        a_port = FreePortPair();
        b_port = FreePortPair();
        // Registered before any channel is opened, so the binds made by OpenCall reach OnBound.
        a.network->RegisterDatagramHooks(&a_hooks);
        b.network->RegisterDatagramHooks(&b_hooks);
    }
    // The devices are set before Init; a sends to b_port and b sends to a_port.
    void Start(const char* a_input, const char* b_input) {
        ASSERT_EQ(a.hardware->SetAudioDevice(AudioDeviceKind::kFile, dir.Path(a_input).c_str(),
                                             dir.Path("a_out.wav").c_str()),
                  0);
        ASSERT_EQ(b.hardware->SetAudioDevice(AudioDeviceKind::kFile, dir.Path(b_input).c_str(),
                                             dir.Path("b_out.wav").c_str()),
                  0);
        ASSERT_EQ(a.base->Init(), 0);
        ASSERT_EQ(b.base->Init(), 0);
        a_channel = OpenCall(a, a_port, b_port, "PCMU");
        b_channel = OpenCall(b, b_port, a_port, "PCMU");
        ASSERT_GE(a_channel, 0);
        ASSERT_GE(b_channel, 0);
    }
    std::vector<std::int16_t> Finish(const char* output) {
        a.base->Terminate();
        b.base->Terminate();
        return ReadWav(dir.Path(output));
    }

    ScratchDir dir;
    RecordingHooks a_hooks;
    RecordingHooks b_hooks;
    KitInstance a;
    KitInstance b;
    int a_port = 0;
    int b_port = 0;
    int a_channel = -1;
    int b_channel = -1;
};

// The digit goes out in 10 ms packets of payload type 101, so 160 ms gives 16 packets and then
// three end packets, 19 in all.
TEST_F(KitFeatures, DtmfLeavesAsTelephoneEventsWithDurationAndEnd) {
    Start("tone.wav", "tone.wav");
    ASSERT_EQ(a.dtmf->SetSendDTMFPayloadType(a_channel, 101), 0);
    // Waits for PCMU (type 0) first, so the digit travels on a call that is already flowing.
    ASSERT_TRUE(peers::WaitUntil([&] { return !b_hooks.ReceivedWithType(0).empty(); }, 2s))
        << "the call's voice flows before the digit";
    ASSERT_EQ(a.dtmf->SendDTMF(a_channel, 5, true, 160, 10), 0);
    // 190 ms of packets; a loaded machine may take longer.
    peers::WaitUntil([&] { return b_hooks.ReceivedWithType(101).size() >= 19; }, 2s, 20ms);
    // The extra 100 ms lets any packet beyond 19 arrive and fail the size check.
    std::this_thread::sleep_for(100ms);
    const auto events = b_hooks.ReceivedWithType(101);
    Finish("b_out.wav");

    // 160 ms in 10 ms packets, then the end sent three times.
    ASSERT_EQ(events.size(), 19u);
    // The marker is the high bit of byte 1.
    EXPECT_TRUE(events.front().bytes[1] & 0x80) << "marker on the first packet";
    std::uint32_t previous_duration = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const auto& packet = events[i].bytes;
        ASSERT_EQ(packet.size(), 16u);
        EXPECT_EQ(events[i].local_port, b_port);
        // Bytes 4–7 hold the RTP timestamp, and all packets of one event share it.
        EXPECT_EQ(std::memcmp(&packet[4], &events.front().bytes[4], 4), 0) << "one timestamp";
        // Byte 12, the first after the RTP header, is the event code; in byte 13 the low 6 bits
        // are the volume and the high bit is the end flag.
        EXPECT_EQ(packet[12], 5) << "event";
        EXPECT_EQ(packet[13] & 0x3F, 10) << "volume";
        const bool end = packet[13] & 0x80;
        // Packets 0–15 are in progress and packets 16–18 are the repeated end.
        EXPECT_EQ(end, i >= 16) << i;
        // The duration is big-endian in bytes 14–15; it never falls, and the end packets carry the
        // final value.
        const std::uint32_t duration = (packet[14] << 8) | packet[15];
        EXPECT_GE(duration, previous_duration);
        previous_duration = duration;
    }
    EXPECT_EQ(previous_duration, 1280u) << "160 ms at 8 kHz";
}

// The payload types of the packets of an RTCP compound datagram, in order.
std::vector<int> RtcpPacketTypes(const std::vector<std::uint8_t>& datagram) {
    std::vector<int> types;
    std::size_t at = 0;
    // Each compound packet starts with version 2 in the top two bits, has its type in byte 1 and
    // its length in 32-bit words minus one in bytes 2–3. A length of 6 therefore moves 28 bytes
    // on. A datagram that does not start with version 2 yields an empty list.
    while (datagram.size() - at >= 4 && (datagram[at] >> 6) == 2) {
        types.push_back(datagram[at + 1]);
        at += 4 + 4 * ((std::size_t{datagram[at + 2]} << 8) | datagram[at + 3]);
    }
    return types;
}

TEST_F(KitFeatures, ChannelThatGoesSaysByeOverRtcp) {
    Start("tone.wav", "tone.wav");
    // RTCP is enabled only on a, and deleting its channel is what should send the goodbye.
    ASSERT_EQ(a.rtp->SetRTCPStatus(a_channel, true), 0);
    ASSERT_TRUE(peers::WaitUntil([&] { return !b_hooks.ReceivedWithType(0).empty(); }, 2s));
    ASSERT_EQ(a.base->DeleteChannel(a_channel), 0);
    // What reached the peer's RTCP port, the last datagram first.
    std::vector<int> types;
    // Scans newest first for a datagram that arrived on b's RTCP port, b_port+1, and stops polling
    // once one parses to a non-empty list.
    peers::WaitUntil(
        [&] {
            std::lock_guard lock(b_hooks.m_mutex);
            for (auto d = b_hooks.received.rbegin(); d != b_hooks.received.rend(); ++d) {
                if (d->local_port == b_port + 1) {
                    types = RtcpPacketTypes(d->bytes);
                    break;
                }
            }
            return !types.empty();
        },
        2s);
    Finish("b_out.wav");
    // SR (200) as the compound's first packet, the CNAME (202), then BYE (203).
    EXPECT_EQ(types, (std::vector<int>{200, 202, 203}));
}

// Checks that b's hooks saw binds on both b_port and b_port+1 and that traffic counts passed 10 in
// each direction.
TEST_F(KitFeatures, SocketLayerReportsBindsAndTraffic) {
    Start("tone.wav", "tone.wav");
    EXPECT_TRUE(peers::WaitUntil(
        [&] { return a_hooks.sent.load() > 10 && b_hooks.ReceivedWithType(0).size() > 10; }, 3s));
    Finish("b_out.wav");
    {
        // bound_ports is read directly, so it needs the lock.
        std::lock_guard lock(b_hooks.m_mutex);
        EXPECT_NE(std::find(b_hooks.bound_ports.begin(), b_hooks.bound_ports.end(), b_port),
                  b_hooks.bound_ports.end());
        EXPECT_NE(std::find(b_hooks.bound_ports.begin(), b_hooks.bound_ports.end(), b_port + 1),
                  b_hooks.bound_ports.end());
    }
    EXPECT_GT(a_hooks.sent.load(), 10);
    EXPECT_GT(b_hooks.ReceivedWithType(0).size(), 10u);
}

TEST_F(KitFeatures, RecordingStreamsReceiveBothSides) {
    // a sends its tone and b sends silence, so b's playout holds a's tone and a's microphone holds
    // its own.
    Start("tone.wav", "silence.wav");
    SampleCollector playout;
    SampleCollector microphone;
    ASSERT_EQ(b.file->StartRecordingPlayout(b_channel, &playout), 0);
    ASSERT_EQ(a.file->StartRecordingMicrophone(&microphone), 0);
    std::this_thread::sleep_for(800ms);
    ASSERT_EQ(b.file->StopRecordingPlayout(b_channel), 0);
    ASSERT_EQ(a.file->StopRecordingMicrophone(), 0);
    // Once recording has stopped, no further write may come in the next 50 ms.
    const int writes_after_stop = playout.writes;
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(playout.writes, writes_after_stop);
    Finish("b_out.wav");

    // 10 ms a write, 16 kHz.
    EXPECT_GT(playout.writes, 60);
    // Each write holds 160 samples, which is 10 ms at 16 kHz.
    EXPECT_EQ(playout.samples.size(), static_cast<std::size_t>(playout.writes) * 160);
    EXPECT_GT(microphone.writes, 60);
    // 4000 samples are 250 ms at 16 kHz, five 800-sample blocks for the median. The microphone
    // side skips the codec, so it must keep the higher 30 dB.
    const std::size_t tail = 4000;
    ASSERT_GT(playout.samples.size(), tail);
    EXPECT_GT(MedianToneToRestDb(playout.samples.data() + playout.samples.size() - tail, tail, 1000,
                                 16000),
              20.0);
    EXPECT_GT(MedianToneToRestDb(microphone.samples.data() + microphone.samples.size() - tail, tail,
                                 1000, 16000),
              30.0);
}

TEST_F(KitFeatures, ExternalMediaSeesEachFrameOfBothSides) {
    Start("tone.wav", "tone.wav");
    Silencer before_send;
    Silencer before_play;
    // a zeroes its frames before sending and b zeroes its frames before playing; each is per
    // channel.
    ASSERT_EQ(
        a.media->SetExternalMediaProcessing(kRecordingPerChannel, a_channel, true, &before_send),
        0);
    ASSERT_EQ(
        b.media->SetExternalMediaProcessing(kPlaybackPerChannel, b_channel, true, &before_play), 0);
    // A second registration of the same object as mixed playback must be refused.
    EXPECT_LT(b.media->SetExternalMediaProcessing(kPlaybackAllChannelsMixed, b_channel, true,
                                                  &before_play),
              0);
    EXPECT_TRUE(peers::WaitUntil(
        [&] { return before_send.calls.load() > 30 && before_play.calls.load() > 30; }, 3s));
    ASSERT_EQ(a.media->SetExternalMediaProcessing(kRecordingPerChannel, a_channel, false, nullptr),
              0);
    ASSERT_EQ(b.media->SetExternalMediaProcessing(kPlaybackPerChannel, b_channel, false, nullptr),
              0);
    const int calls = before_play.calls;
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(before_play.calls.load(), calls);
    Finish("b_out.wav");
    EXPECT_GT(before_send.calls.load(), 30);
    EXPECT_GT(before_play.calls.load(), 30);
    // The send side sees 10 ms frames, 160 samples at 16 kHz.
    EXPECT_EQ(before_send.last_samples.load(), 160);
    EXPECT_EQ(before_send.last_rate.load(), 16000);
}

TEST_F(KitFeatures, LocalFilePlaysHereAndIsNeverSent) {
    // Both sides send silence, so only the local file can bring a tone to a_out.
    Start("silence.wav", "silence.wav");
    ASSERT_EQ(a.file->StartPlayingFileLocally(a_channel, dir.Path("local.wav").c_str(), true), 0);
    EXPECT_EQ(a.file->IsPlayingFileLocally(a_channel), 1);
    EXPECT_LT(a.file->StartPlayingFileLocally(a_channel, dir.Path("missing.wav").c_str(), false),
              0);
    std::this_thread::sleep_for(600ms);
    const auto a_out = Finish("a_out.wav");
    const auto b_out = ReadWav(dir.Path("b_out.wav"));
    ASSERT_GT(a_out.size(), 4000u);
    ASSERT_GT(b_out.size(), 4000u);
    // local.wav is 8 kHz but is measured at the 16 kHz output rate.
    EXPECT_GT(MedianToneToRestDb(a_out.data() + a_out.size() - 4000, 4000, 440, 16000), 30.0);
    // Mean power under 100 means an RMS under 10 at b: the file was not sent.
    EXPECT_LT(MeanPower(b_out.data() + b_out.size() - 4000, 4000), 100.0);
}

TEST_F(KitFeatures, SilenceWithVadSendsComfortNoiseInsteadOfSpeech) {
    Start("silence.wav", "tone.wav");
    // Comfort noise uses type 13 at 8 kHz, and VAD lets a send it during silence.
    ASSERT_EQ(a.codec->SetSendCNPayloadType(a_channel, 13, 8000), 0);
    ASSERT_EQ(a.codec->SetVADStatus(a_channel, true), 0);
    // After 100 ms of settling, at most 2 PCMU packets may pass in the next 600 ms.
    std::this_thread::sleep_for(100ms);
    const std::size_t speech_before = b_hooks.ReceivedWithType(0).size();
    std::this_thread::sleep_for(600ms);
    const std::size_t speech_after = b_hooks.ReceivedWithType(0).size();
    Finish("b_out.wav");
    EXPECT_GE(b_hooks.ReceivedWithType(13).size(), 1u);
    EXPECT_LE(speech_after - speech_before, 2u);
}

}  // namespace
}  // namespace voicekit::testing

namespace voicekit::testing {
namespace {

// Flips every byte: enough to tell encrypted traffic from plain.
class XorEncryption : public Encryption {
  public:
    // Only encrypt counts, and only RTP. XOR with 0xFF undoes itself, so each direction applies
    // the same Flip, and the output length equals the input length.
    void encrypt(int, unsigned char* in, unsigned char* out, int length, int* out_length) override {
        Flip(in, out, length, out_length);
        ++packets;
    }
    void decrypt(int, unsigned char* in, unsigned char* out, int length, int* out_length) override {
        Flip(in, out, length, out_length);
    }
    void encrypt_rtcp(int, unsigned char* in, unsigned char* out, int length,
                      int* out_length) override {
        Flip(in, out, length, out_length);
    }
    void decrypt_rtcp(int, unsigned char* in, unsigned char* out, int length,
                      int* out_length) override {
        Flip(in, out, length, out_length);
    }
    std::atomic<int> packets{0};

  private:
    // in and out may be the same buffer; each byte is read before it is written.
    static void Flip(const unsigned char* in, unsigned char* out, int length, int* out_length) {
        for (int i = 0; i < length; ++i) out[i] = in[i] ^ 0xFF;
        *out_length = length;
    }
};

TEST_F(KitFeatures, EncryptedChannelsUnderstandOnlyEachOther) {
    XorEncryption a_cipher;
    XorEncryption b_cipher;
    // The ciphers are installed before Init, and each channel then turns encryption on separately.
    ASSERT_EQ(a.encryption->InitEncryption(&a_cipher), 0);
    ASSERT_EQ(b.encryption->InitEncryption(&b_cipher), 0);
    Start("tone.wav", "silence.wav");
    ASSERT_EQ(a.encryption->SetEncryptionStatus(a_channel, true), 0);
    std::this_thread::sleep_for(300ms);
    // Only A scrambles: B cannot read it and plays nothing.
    const std::size_t plain_at_b = b_hooks.ReceivedWithType(0).size();
    ASSERT_EQ(b.encryption->SetEncryptionStatus(b_channel, true), 0);
    std::this_thread::sleep_for(700ms);
    const auto b_out = Finish("b_out.wav");
    EXPECT_GT(a_cipher.packets.load(), 30);
    // On the wire the first byte 0x80 of RTP became 0x7F: no PCMU seen.
    EXPECT_EQ(b_hooks.ReceivedWithType(0).size(), plain_at_b);
    ASSERT_GT(b_out.size(), 4000u);
    // Once b decrypts too, it hears a's 1000 Hz tone again.
    EXPECT_GT(MedianToneToRestDb(b_out.data() + b_out.size() - 4000, 4000, 1000, 16000), 25.0);
}

}  // namespace
}  // namespace voicekit::testing

namespace voicekit::testing {
namespace {

// A device that cannot be had leaves the kit on the null device: the call
// goes on (silence is sent) and LastError tells why.
TEST(DeviceFallback, UnusableDevicesLeaveTheKitOnTheNullDevice) {
    // must_fail marks a device that is certain to fail; the system device may work or not.
    struct Choice {
        const char* name;
        AudioDeviceKind kind;
        const char* input;
        bool must_fail;
    };
    const Choice choices[] = {
        {"file device without its file", AudioDeviceKind::kFile, "/nonexistent/in.wav", true},
        // Without sound hardware this fails; with it, it works: either way
        // it must come back at once.
        {"system device", AudioDeviceKind::kPortAudio, nullptr, false},
    };
    for (const Choice& choice : choices) {
        SCOPED_TRACE(choice.name);
        KitInstance kit;
        // SetAudioDevice and Init succeed even for a device that cannot be had, and the kit falls
        // back.
        ASSERT_EQ(kit.hardware->SetAudioDevice(choice.kind, choice.input), 0);
        ASSERT_EQ(kit.base->Init(), 0);
        const int port = FreePortPair();
        // The channel sends to its own port on loopback, so no second kit is needed.
        const int channel = OpenCall(kit, port, port, "PCMU");
        ASSERT_GE(channel, 0);
        if (choice.must_fail) {
            EXPECT_EQ(kit.base->LastError(), kAudioDeviceUnavailable);
        }
        std::this_thread::sleep_for(300ms);
        CallStatistics statistics{};
        ASSERT_EQ(kit.rtp->GetRTCPStatistics(channel, statistics), 0);
        // About 15 packets of 20 ms in 300 ms; more than 5 shows that the call runs on the null
        // device.
        if (choice.must_fail || kit.base->LastError() == kAudioDeviceUnavailable) {
            EXPECT_GT(statistics.packets_sent, 5);
        }
    }
}

}  // namespace
}  // namespace voicekit::testing
