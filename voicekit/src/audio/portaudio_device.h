#pragma once

#include <portaudio.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/audio_device.h"
#include "dsp/resampler.h"

namespace voicekit {

// The system's default capture and playout devices through one full-duplex
// PortAudio stream, at 16 kHz when the device takes it, else at 48 kHz with
// rate conversion on both sides.
class PortAudioDevice final : public AudioDevice {
  public:
    PortAudioDevice();
    ~PortAudioDevice() override;
    bool Start(AudioFrameSink& sink) override;
    void Stop() override;
    const char* Name() const override { return "portaudio"; }

  private:
    static int Callback(const void* input, void* output, unsigned long frames,
                        const PaStreamCallbackTimeInfo* time, PaStreamCallbackFlags flags,
                        void* self);
    void Process(const std::int16_t* input, std::int16_t* output, unsigned long frames);
    bool OpenAt(int rate);

    bool m_library_ready = false;
    PaStream* m_stream = nullptr;
    AudioFrameSink* m_sink = nullptr;
    int m_rate = 0;
    std::unique_ptr<Resampler> m_down;
    std::unique_ptr<Resampler> m_up;
};

}  // namespace voicekit
