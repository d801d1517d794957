#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "net/arrival_clock.h"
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

std::unique_ptr<DatagramSocket> BindLoopback(const DatagramSocket::HookSlot& hooks,
                                             ClockReading read_clock = nullptr) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return DatagramSocket::Bind(address, hooks, read_clock);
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

// The real-time clock's lead over the monotonic one. The time service may
// step or slew it while a test runs (after a machine's resume, say), which
// moves a converted stamp by as much: a test that compares arrivals with its
// own readings tries again when it moved more than kSteadyLeadUs.
std::int64_t RealTimeLeadUs() {
    return (ReadSystemClock(CLOCK_REALTIME) - ReadSystemClock(CLOCK_MONOTONIC)) / 1000;
}
constexpr std::int64_t kSteadyLeadUs = 100;

// Sends datagrams of `sizes` to `receiver`, waits 80 ms and reads them with
// one batch; `before_us` and `read_at_us` are monotonic, before the first
// send and just before the read.
struct LateBatch {
    std::int64_t before_us = 0;
    std::int64_t read_at_us = 0;
    int got = 0;
    std::vector<DatagramSocket::Received> datagrams = std::vector<DatagramSocket::Received>(8);
};
LateBatch ReadLate(DatagramSocket& receiver, DatagramSocket& sender,
                   const std::vector<std::size_t>& sizes) {
    LateBatch batch;
    batch.before_us = ReadSystemClock(CLOCK_MONOTONIC) / 1000;
    for (std::size_t size : sizes) {
        const std::vector<std::uint8_t> data(size, 0x5A);
        EXPECT_EQ(sender.SendTo(data.data(), data.size(), receiver.Local()),
                  static_cast<long>(size));
    }
    std::this_thread::sleep_for(80ms);
    batch.read_at_us = ReadSystemClock(CLOCK_MONOTONIC) / 1000;
    batch.got = receiver.ReceiveMany(batch.datagrams.data(), 8);
    return batch;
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
    const std::vector<std::size_t> sizes = {20, kMaxDatagramBytes + 100, 172};
    LateBatch batch;
    // A batch across a step of the real-time clock is placed at its read,
    // as no stamp then tells when it came: it proves nothing here.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::int64_t lead = RealTimeLeadUs();
        batch = ReadLate(*receiver, *sender, sizes);
        if (std::abs(RealTimeLeadUs() - lead) <= kSteadyLeadUs) break;
    }
    ASSERT_EQ(batch.got, 3);
    const std::size_t expected[] = {20, 0, 172};
    for (std::size_t i = 0; i < 3; ++i) {
        const DatagramSocket::Received& datagram = batch.datagrams[i];
        EXPECT_EQ(datagram.length, expected[i]) << i;
        EXPECT_GE(datagram.arrival_us, batch.before_us - kSteadyLeadUs) << i;
        EXPECT_LE(datagram.arrival_us, batch.read_at_us - 60000) << i;
        EXPECT_EQ(datagram.source.sin_port, sender->Local().sin_port) << i;
    }
    EXPECT_EQ(receiver->ReceiveMany(batch.datagrams.data(), 8), -1);
}

// The real-time clock as the socket's conversion reads it, stepped by
// g_step_ns from the moment the test says.
std::atomic<std::int64_t> g_step_ns{0};
std::int64_t SteppedClock(clockid_t clock) {
    const std::int64_t now = ReadSystemClock(clock);
    return clock == CLOCK_REALTIME ? now + g_step_ns.load() : now;
}

// A step of the real-time clock between the datagrams' arrival and their
// read moves no arrival before it happened or after it was read: the batch
// is placed at its read.
TEST(DatagramSocket, AStepOfTheRealTimeClockMovesNoArrival) {
    struct Case {
        const char* name;
        std::int64_t step_ns;
    };
    const Case cases[] = {
        {"a second forward", 1000000000}, {"5 ms forward", 5000000}, {"2 ms forward", 2000000},
        {"a second back", -1000000000},   {"5 ms back", -5000000},
    };
    DatagramSocket::HookSlot hooks{nullptr};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_step_ns = 0;
        auto receiver = BindLoopback(hooks, &SteppedClock);
        auto sender = BindLoopback(hooks);
        ASSERT_TRUE(receiver && sender);
        ASSERT_TRUE(StampsOnArrival(*receiver, *sender));
        const std::int64_t before = MonotonicMs();
        const std::uint8_t packet[12] = {0x80};
        ASSERT_EQ(sender->SendTo(packet, sizeof packet, receiver->Local()), 12);
        std::this_thread::sleep_for(20ms);
        g_step_ns = c.step_ns;
        std::vector<DatagramSocket::Received> batch(8);
        ASSERT_EQ(receiver->ReceiveMany(batch.data(), 8), 1);
        const std::int64_t after = MonotonicMs();
        EXPECT_GE(batch[0].arrival_us / 1000, before);
        EXPECT_LE(batch[0].arrival_us / 1000, after);
    }
    g_step_ns = 0;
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
    DatagramSocket::HookSlot hooks{nullptr};
    LateBatch batch;
    for (int attempt = 0; attempt < 5; ++attempt) {
        auto receiver = BindLoopback(hooks);
        auto sender = BindLoopback(hooks);
        ASSERT_TRUE(receiver && sender);
        const std::int64_t lead = RealTimeLeadUs();
        batch = ReadLate(*receiver, *sender, {12});
        if (std::abs(RealTimeLeadUs() - lead) <= kSteadyLeadUs) break;
    }
    ASSERT_EQ(batch.got, 1);
    EXPECT_LE(batch.datagrams[0].arrival_us, batch.read_at_us - 60000);
    EXPECT_EQ(base->Terminate(), 0);
    EXPECT_EQ(hardware->Release(), 0);
    EXPECT_EQ(base->Release(), 0);
    EXPECT_TRUE(VoiceEngine::Delete(engine));
}

}  // namespace
}  // namespace voicekit
