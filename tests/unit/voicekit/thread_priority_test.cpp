/*
 * Checks that a PacedDevice runs its device thread under SCHED_FIFO where the process may use
 * real-time scheduling, and under SCHED_OTHER otherwise. A test device records the policy from
 * inside Capture. A separate probe thread tries to set SCHED_FIFO on itself to learn what the
 * system allows.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "audio/frame.h"
#include "audio/paced_device.h"

namespace voicekit {
namespace {

// Notes the scheduling policy its device thread runs under.
class PolicyDevice final : public PacedDevice {
  public:
    ~PolicyDevice() override { Stop(); }
    const char* Name() const override { return "policy"; }
    int Policy() const { return m_policy; }

  protected:
    void Capture(std::int16_t* samples) override {
        std::fill(samples, samples + kFrameSamples, 0);
        m_policy = sched_getscheduler(0);
    }
    void Playout(const std::int16_t*) override {}

  private:
    // Stays -1 until the first Capture runs; atomic because the device thread writes it while the
    // test thread reads it.
    std::atomic<int> m_policy{-1};
};

struct NoSink final : AudioFrameSink {
    void OnFrame(const std::int16_t*, std::int16_t*) override {}
};

// Whether this system lets a thread of this process run real-time.
bool RealtimeAllowed() {
    bool allowed = false;
    // The probe runs on its own thread, so the test thread's own scheduling policy stays
    // unchanged.
    std::thread probe([&allowed] {
        sched_param parameter{};
        parameter.sched_priority = sched_get_priority_min(SCHED_FIFO);
        allowed = pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameter) == 0;
    });
    probe.join();
    return allowed;
}

TEST(ThreadPriority, DeviceThreadRunsRealtimeWhereTheSystemAllowsIt) {
    PolicyDevice device;
    NoSink sink;
    ASSERT_TRUE(device.Start(sink));
    // Waits at most 100 × 5 ms, that is 500 ms, for the first captured frame to record a policy.
    for (int i = 0; i < 100 && device.Policy() < 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    device.Stop();
    EXPECT_EQ(device.Policy(), RealtimeAllowed() ? SCHED_FIFO : SCHED_OTHER);
}

}  // namespace
}  // namespace voicekit
