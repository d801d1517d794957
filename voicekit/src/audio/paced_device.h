#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "audio/audio_device.h"

namespace voicekit {

// A device without sound hardware: a thread keeps the 10 ms pace of the
// frames on the monotonic clock and asks the subclass for capture and hands it
// playout. One that stands for no sound card (a file, silence) may wake once
// for as many frames as the sink lets it, a whole packet's worth: nothing
// waits on it, and each wake-up costs more than a frame's work. One that
// stands for a sound card wakes every frame, as a card would.
class PacedDevice : public AudioDevice {
  public:
    explicit PacedDevice(bool whole_packets = false) : m_whole_packets(whole_packets) {}
    ~PacedDevice() override;
    bool Start(AudioFrameSink& sink) override;
    void Stop() override;
    bool WakesOncePerPacket() const override { return m_whole_packets; }

  protected:
    // Called on the device thread, before the first frame and after the last.
    virtual bool Open() { return true; }
    virtual void Close() {}
    virtual void Capture(std::int16_t* samples) = 0;
    virtual void Playout(const std::int16_t* samples) = 0;

  private:
    void Run(AudioFrameSink& sink);

    const bool m_whole_packets;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
};

}  // namespace voicekit
