#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "audio/audio_device.h"

namespace voicekit {

// A device without sound hardware: a thread keeps the 10 ms pace on the
// monotonic clock and asks the subclass for capture and hands it playout.
class PacedDevice : public AudioDevice {
  public:
    ~PacedDevice() override;
    bool Start(AudioFrameSink& sink) override;
    void Stop() override;

  protected:
    // Called on the device thread, before the first frame and after the last.
    virtual bool Open() { return true; }
    virtual void Close() {}
    virtual void Capture(std::int16_t* samples) = 0;
    virtual void Playout(const std::int16_t* samples) = 0;

  private:
    void Run(AudioFrameSink& sink);

    std::thread m_thread;
    std::atomic<bool> m_running{false};
};

}  // namespace voicekit
