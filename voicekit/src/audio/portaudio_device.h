#pragma once

#include <portaudio.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/audio_device.h"
#include "dsp/resampler.h"

namespace voicekit {

// A capture and a playout device through one full-duplex PortAudio stream, at
// 16 kHz when the devices take it, else at 48 kHz with rate conversion on both
// sides. Devices by number as in sound_libraries/portaudio_devices.h; -1 the system's default.
class PortAudioDevice final : public AudioDevice {
  public:
    explicit PortAudioDevice(int recording = -1, int playout = -1);
    ~PortAudioDevice() override;
    bool Start(AudioFrameSink& sink) override;
    void Stop() override;
    const char* Name() const override { return "portaudio"; }
    bool UnavailableReported() const override { return m_unavailable; }

  private:
    static int Callback(const void* input, void* output, unsigned long frames,
                        const PaStreamCallbackTimeInfo* time, PaStreamCallbackFlags flags,
                        void* self);
    void Process(const std::int16_t* input, std::int16_t* output, unsigned long frames);
    bool OpenAt(int rate);

    int m_recording;
    int m_playout;
    bool m_library_ready = false;
    bool m_unavailable = false;  // said so when it was made
    PaStream* m_stream = nullptr;
    AudioFrameSink* m_sink = nullptr;
    int m_rate = 0;
    std::unique_ptr<Resampler> m_down;
    std::unique_ptr<Resampler> m_up;
};

}  // namespace voicekit
