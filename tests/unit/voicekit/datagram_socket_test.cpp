#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "net/datagram_socket.h"
#include "voicekit/voicekit.h"

namespace voicekit {
namespace {

using namespace std::chrono_literals;

std::int64_t MonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::unique_ptr<DatagramSocket> BindLoopback(const DatagramSocket::HookSlot& hooks) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return DatagramSocket::Bind(address, hooks);
}

// Waits until the kernel stamps the receiver's datagrams as they arrive.
// When no socket on the machine has asked for stamps, the first one to ask
// has them switched on a little later by a kernel worker, and a datagram
// that comes in between is stamped only when it is read.
bool StampsOnArrival(DatagramSocket& receiver, DatagramSocket& sender) {
    const std::uint8_t probe[4] = {1, 2, 3, 4};
    std::vector<DatagramSocket::Received> batch(1);
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (sender.SendTo(probe, sizeof probe, receiver.Local()) != sizeof probe) return false;
        std::this_thread::sleep_for(5ms);
        const std::int64_t read_at = MonotonicMs();
        if (receiver.ReceiveMany(batch.data(), 1) != 1) return false;
        if (batch[0].arrival_us / 1000 <= read_at - 4) return true;
    }
    return false;
}

// Datagrams read well after they came carry the time they came (a reader
// that wakes once a packet still gives the jitter figures true arrivals);
// one too large for the buffer is seen but handed on empty.
TEST(DatagramSocket, ReceiveManyGivesEachDatagramItsArrivalTime) {
    DatagramSocket::HookSlot hooks{nullptr};
    auto receiver = BindLoopback(hooks);
    auto sender = BindLoopback(hooks);
    ASSERT_TRUE(receiver && sender);
    ASSERT_TRUE(StampsOnArrival(*receiver, *sender));
    const std::int64_t before = MonotonicMs();
    const std::vector<std::size_t> sizes = {20, kMaxDatagramBytes + 100, 172};
    for (std::size_t size : sizes) {
        const std::vector<std::uint8_t> data(size, 0x5A);
        ASSERT_EQ(sender->SendTo(data.data(), data.size(), receiver->Local()),
                  static_cast<long>(size));
    }
    std::this_thread::sleep_for(80ms);
    std::vector<DatagramSocket::Received> batch(8);
    const std::int64_t read_at = MonotonicMs();
    ASSERT_EQ(receiver->ReceiveMany(batch.data(), 8), 3);
    const std::size_t expected[] = {20, 0, 172};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(batch[i].length, expected[i]) << i;
        EXPECT_GE(batch[i].arrival_us / 1000, before) << i;
        EXPECT_LE(batch[i].arrival_us / 1000, read_at - 60) << i;
        EXPECT_EQ(batch[i].source.sin_port, sender->Local().sin_port) << i;
    }
    EXPECT_EQ(receiver->ReceiveMany(batch.data(), 8), -1);
}

// A running kit keeps the stamping switched on: a call's socket, bound
// while it runs, has even a datagram that comes at once stamped on arrival,
// whether or not any other socket on the machine asked for stamps.
TEST(DatagramSocket, UnderARunningKitAFirstDatagramIsStampedOnArrival) {
    VoiceEngine* engine = VoiceEngine::Create();
    ASSERT_NE(engine, nullptr);
    VEBase* base = VEBase::GetInterface(engine);
    VEHardware* hardware = VEHardware::GetInterface(engine);
    ASSERT_EQ(hardware->SetAudioDevice(AudioDeviceKind::kNull), 0);
    ASSERT_EQ(base->Init(), 0);
    std::this_thread::sleep_for(50ms);  // the kit's start, well before a call
    {
        DatagramSocket::HookSlot hooks{nullptr};
        auto receiver = BindLoopback(hooks);
        auto sender = BindLoopback(hooks);
        ASSERT_TRUE(receiver && sender);
        const std::uint8_t packet[12] = {0x80};
        ASSERT_EQ(sender->SendTo(packet, sizeof packet, receiver->Local()), 12);
        std::this_thread::sleep_for(80ms);
        std::vector<DatagramSocket::Received> batch(1);
        const std::int64_t read_at = MonotonicMs();
        ASSERT_EQ(receiver->ReceiveMany(batch.data(), 1), 1);
        EXPECT_LE(batch[0].arrival_us / 1000, read_at - 60);
    }
    EXPECT_EQ(base->Terminate(), 0);
    EXPECT_EQ(hardware->Release(), 0);
    EXPECT_EQ(base->Release(), 0);
    EXPECT_TRUE(VoiceEngine::Delete(engine));
}

}  // namespace
}  // namespace voicekit
