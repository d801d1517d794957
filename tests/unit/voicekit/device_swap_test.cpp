#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "audio/paced_device.h"
#include "channel/channel.h"
#include "kit/media_engine.h"

namespace voicekit {
namespace {

using namespace std::chrono_literals;

// A paced device that counts its frames, or one that cannot be opened.
class CountingDevice final : public PacedDevice {
  public:
    explicit CountingDevice(bool opens = true) : m_opens(opens) {}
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

}  // namespace
}  // namespace voicekit
