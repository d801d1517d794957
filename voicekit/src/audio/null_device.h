/*
 * Stands in for a sound card with silence in and discarded playout, paced by PacedDevice.
 */
#pragma once

#include <cstring>

#include "audio/frame.h"
#include "audio/paced_device.h"

namespace voicekit {

// Silence in, playout discarded.
class NullDevice final : public PacedDevice {
  public:
    // Passing true makes it wake once per packet and call OnWakeUp, taking as many frames as the
    // sink's FramesPerWake allows.
    NullDevice() : PacedDevice(true) {}
    ~NullDevice() override { Stop(); }
    const char* Name() const override { return "null"; }

  protected:
    void Capture(std::int16_t* samples) override {
        std::memset(samples, 0, sizeof(std::int16_t) * kFrameSamples);
    }
    void Playout(const std::int16_t*) override {}
};

}  // namespace voicekit
