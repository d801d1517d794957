#pragma once

#include <cstdint>

namespace voicekit {

// What a device drives: one call per 10 ms frame with the captured samples
// and room for the samples to play (kFrameSamples each, 16 kHz).
class AudioFrameSink {
  public:
    virtual void OnFrame(const std::int16_t* capture, std::int16_t* playout) = 0;
    // Any thread: how many frames in a row a device that keeps its own pace
    // may hand over at one wake-up without making the sink late.
    virtual int FramesPerWake() const { return 1; }
    // Before the frames of a wake-up, from a device that wakes once a packet
    // (WakesOncePerPacket).
    virtual void OnWakeUp() {}
    virtual ~AudioFrameSink() = default;
};

// A capture and playout device. Start begins the calls on the device's own
// thread; Stop returns once the last call has ended. Neither may be called
// from inside OnFrame.
class AudioDevice {
  public:
    virtual bool Start(AudioFrameSink& sink) = 0;
    virtual void Stop() = 0;
    virtual const char* Name() const = 0;
    // Whether the device has already told the user it cannot work.
    virtual bool UnavailableReported() const { return false; }
    // Whether it wakes once for a whole packet's frames and calls OnWakeUp
    // first, rather than every frame as a sound card does.
    virtual bool WakesOncePerPacket() const { return false; }
    virtual ~AudioDevice() = default;
};

}  // namespace voicekit
