#pragma once

#include <cstdint>
#include <memory>

struct SpeexEchoState_;
struct SpeexPreprocessState_;

namespace voicekit {

// The microphone path's voice quality at 16 kHz: speexdsp echo canceller fed
// with what was played out, then the preprocessor for residual echo, gain
// control and the voice activity decision.
class VoiceProcessor {
  public:
    VoiceProcessor();
    ~VoiceProcessor();

    void SetEcho(bool enabled, int mode, int suppression_db);
    bool EchoEnabled() const { return m_echo_enabled; }
    int EchoMode() const { return m_echo_mode; }
    void SetGainControl(bool enabled, int mode);
    bool GainControlEnabled() const { return m_agc_enabled; }
    int GainControlMode() const { return m_agc_mode; }
    void SetVadWanted(bool wanted);

    // Processes one frame in place; reference is the frame last played out.
    // Answers whether the frame holds speech (true when nobody asked).
    bool Process(std::int16_t* frame, const std::int16_t* reference);

  private:
    struct EchoDeleter {
        void operator()(SpeexEchoState_* state) const;
    };
    struct PreprocessDeleter {
        void operator()(SpeexPreprocessState_* state) const;
    };
    void Configure();

    std::unique_ptr<SpeexEchoState_, EchoDeleter> m_echo;
    std::unique_ptr<SpeexPreprocessState_, PreprocessDeleter> m_preprocess;
    bool m_echo_enabled = false;
    int m_echo_mode = 0;
    int m_suppression_db = 28;
    bool m_agc_enabled = false;
    int m_agc_mode = 2;
    bool m_vad_wanted = false;
};

}  // namespace voicekit
