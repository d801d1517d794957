#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include "audio/paced_device.h"
#include "channel/channel.h"
#include "kit/media_engine.h"
#include "rtp/rtp_packet.h"

namespace voicekit {
namespace {

using namespace std::chrono_literals;

// A paced device that counts its frames, or one that cannot be opened; one
// that stands for no sound card takes whole packets a wake-up.
class CountingDevice final : public PacedDevice {
  public:
    explicit CountingDevice(bool opens = true, bool whole_packets = false)
        : PacedDevice(whole_packets), m_opens(opens) {}
    ~CountingDevice() override { Stop(); }
    const char* Name() const override { return "counting"; }
    bool Start(AudioFrameSink& sink) override { return m_opens && PacedDevice::Start(sink); }
    int Frames() const { return m_frames; }

  protected:
    void Capture(std::int16_t* samples) override {
        std::fill(samples, samples + kFrameSamples, 0);
        ++m_frames;
    }
    void Playout(const std::int16_t*) override {}

  private:
    const bool m_opens;
    std::atomic<int> m_frames{0};
};

class DeviceSwap : public ::testing::Test {
  protected:
    DeviceSwap() {
        auto device = std::make_unique<CountingDevice>();
        first = device.get();
        media = std::make_unique<MediaEngine>(std::move(device), hooks, encryption, error);
        media->Start();
    }
    // A listening channel keeps the device running.
    void Activate() {
        const int id = media->CreateChannel();
        media->Find(id)->SetListening(true);
        media->ChannelsChanged();
    }

    DatagramSocket::HookSlot hooks{nullptr};
    DatagramSocket::EncryptionSlot encryption{nullptr};
    LastErrorSlot error;
    CountingDevice* first = nullptr;
    std::unique_ptr<MediaEngine> media;
};

TEST_F(DeviceSwap, DeviceThatCannotOpenLeavesTheRunningOneGoing) {
    Activate();
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(media->SwapDevice(std::make_unique<CountingDevice>(false)));
    const int before = first->Frames();
    std::this_thread::sleep_for(100ms);
    EXPECT_GT(first->Frames(), before + 3);
}

TEST_F(DeviceSwap, DeviceThatOpensTakesOverWhileRunningOrIdle) {
    auto idle_choice = std::make_unique<CountingDevice>();
    CountingDevice* second = idle_choice.get();
    // Idle: tried once, then kept for the next start.
    EXPECT_TRUE(media->SwapDevice(std::move(idle_choice)));
    Activate();
    std::this_thread::sleep_for(100ms);
    EXPECT_GT(second->Frames(), 3);
    auto running_choice = std::make_unique<CountingDevice>();
    CountingDevice* third = running_choice.get();
    EXPECT_TRUE(media->SwapDevice(std::move(running_choice)));
    std::this_thread::sleep_for(100ms);
    EXPECT_GT(third->Frames(), 3);
}

// A sink that lets two frames go at a wake-up and counts the wake-ups that
// asked.
class PairSink final : public AudioFrameSink {
  public:
    void OnFrame(const std::int16_t*, std::int16_t* playout) override {
        std::fill(playout, playout + kFrameSamples, 0);
    }
    int FramesPerWake() const override {
        ++m_asked;
        return 2;
    }
    int Asked() const { return m_asked; }

  private:
    mutable std::atomic<int> m_asked{0};
};

TEST(PacedDevice, WithoutACardTakesAWholePacketAWakeUpAndAsACardEveryFrame) {
    for (const bool whole_packets : {true, false}) {
        CountingDevice device(true, whole_packets);
        PairSink sink;
        ASSERT_TRUE(device.Start(sink));
        std::this_thread::sleep_for(120ms);
        device.Stop();
        EXPECT_GT(device.Frames(), 4) << whole_packets;
        if (whole_packets) {
            EXPECT_EQ(device.Frames(), 2 * sink.Asked());
        } else {
            EXPECT_EQ(sink.Asked(), 0);
        }
    }
}

// How many frames a wake-up may carry follows what every sending channel
// sends: whole 20 ms packets let two go, a 10 or 30 ms packet or a telephone
// event in progress only one.
TEST(MediaEngine, FramesPerWakeFollowTheSendingChannelsPackets) {
    DatagramSocket::HookSlot hooks{nullptr};
    DatagramSocket::EncryptionSlot encryption{nullptr};
    LastErrorSlot error;
    // Never started: the test hands the frames over itself.
    MediaEngine media(std::make_unique<CountingDevice>(true, true), hooks, encryption, error);
    const int first = media.CreateChannel();
    const int second = media.CreateChannel();
    std::shared_ptr<Channel> a = media.Find(first);
    std::shared_ptr<Channel> b = media.Find(second);
    std::int16_t capture[kFrameSamples] = {};
    std::int16_t playout[kFrameSamples];
    auto frames_after_a_frame = [&] {
        media.OnFrame(capture, playout);
        return media.FramesPerWake();
    };

    EXPECT_EQ(frames_after_a_frame(), 2) << "nothing sent";
    struct Case {
        int a_samples;
        int b_samples;
        int frames;
    };
    const Case cases[] = {{160, 160, 2}, {320, 160, 2}, {80, 160, 1}, {240, 160, 1}, {160, 480, 2}};
    a->SetSending(true);
    b->SetSending(true);
    for (const Case& c : cases) {
        a->Sender().SetCodec(CodecKind::kPcmu, 0, c.a_samples);
        b->Sender().SetCodec(CodecKind::kPcma, 8, c.b_samples);
        EXPECT_EQ(frames_after_a_frame(), c.frames) << c.a_samples << " " << c.b_samples;
    }
    a->Sender().SetCodec(CodecKind::kPcmu, 0, 160);
    b->Sender().SetCodec(CodecKind::kPcma, 8, 80);
    b->SetSending(false);
    EXPECT_EQ(frames_after_a_frame(), 2) << "a 10 ms channel that does not send";
    ASSERT_TRUE(a->Sender().QueueEvent(5, 100, 10));
    EXPECT_EQ(frames_after_a_frame(), 1) << "an event in progress";
}

// A far end on loopback that sends a channel 20 ms PCMU packets.
class LoopbackSender {
  public:
    LoopbackSender() : m_fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in own{};
        own.sin_family = AF_INET;
        own.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof own;
        bind(m_fd, reinterpret_cast<const sockaddr*>(&own), sizeof own);
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&own), &length);
        m_port = ntohs(own.sin_port);
    }
    ~LoopbackSender() { close(m_fd); }
    // Where it sends from: the port it would have offered.
    int port() const { return m_port; }
    void Send(const DatagramSocket& to) {
        std::uint8_t payload[160];
        std::fill(std::begin(payload), std::end(payload), 0xFF);
        std::uint8_t packet[kRtpHeaderBytes + sizeof payload];
        const std::size_t length = BuildRtp(false, 0, m_seq, m_seq * 160u, 0x1234, payload,
                                            sizeof payload, packet, sizeof packet);
        ++m_seq;
        sockaddr_in destination = to.Local();
        destination.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sendto(m_fd, packet, length, 0, reinterpret_cast<const sockaddr*>(&destination),
               sizeof destination);
    }

  private:
    int m_fd;
    int m_port = 0;
    std::uint16_t m_seq = 100;
};

// A device without a card reads the RTP itself once the network thread has
// let go of it, a card's device leaves it to the network thread, and a swap
// between the two hands the reading over without losing the stream.
TEST_F(DeviceSwap, RtpIsReadByTheDeviceThatWakesOncePerPacketAndHandedBackOnASwap) {
    ASSERT_TRUE(media->SwapDevice(std::make_unique<CountingDevice>(true, true)));
    const int id = media->CreateChannel();
    std::shared_ptr<Channel> channel = media->Find(id);
    ASSERT_EQ(channel->EnsureSockets(), 0);
    LoopbackSender far_end;
    ASSERT_EQ(channel->SetSendDestination(far_end.port(), "127.0.0.1", -1), 0);
    channel->SetListening(true);
    channel->SetPlaying(true);
    media->ChannelsChanged();
    std::shared_ptr<DatagramSocket> rtp = channel->RtpSocket();
    // Sends a packet each 10 ms until the channel has counted `total`; false
    // when it stops counting them.
    auto stream_until = [&](int total) {
        for (int tries = 0; tries < 200 && channel->Statistics().packets_received < total;
             ++tries) {
            far_end.Send(*rtp);
            std::this_thread::sleep_for(10ms);
        }
        return channel->Statistics().packets_received >= total;
    };
    ASSERT_TRUE(stream_until(20));
    EXPECT_TRUE(media->DeviceReadsRtp());
    ASSERT_TRUE(media->SwapDevice(std::make_unique<CountingDevice>()));
    ASSERT_TRUE(stream_until(40));
    EXPECT_FALSE(media->DeviceReadsRtp());
    ASSERT_TRUE(media->SwapDevice(std::make_unique<CountingDevice>(true, true)));
    ASSERT_TRUE(stream_until(60));
    EXPECT_TRUE(media->DeviceReadsRtp());
}

}  // namespace
}  // namespace voicekit
