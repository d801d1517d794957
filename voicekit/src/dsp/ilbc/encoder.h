#pragma once

#include <cstdint>

#include "dsp/ilbc/tables.h"

namespace voicekit::ilbc {

// An iLBC encoder (RFC 3951) for one stream: 8 kHz samples in, frames of 38
// bytes (20 ms) or 50 bytes (30 ms) out. Keeps the state the decoder keeps,
// so every frame is searched against what the far end will have decoded.
class Encoder {
  public:
    explicit Encoder(int frame_ms);

    const Mode& FrameMode() const { return m_mode; }
    // mode.block samples in, mode.bytes bytes out.
    void Encode(const std::int16_t* pcm, std::uint8_t* out);
    // What a decoder without enhancement or post-filter rebuilds from the last
    // frame, mode.block samples.
    const float* LastRebuilt() const { return m_rebuilt; }

  private:
    static constexpr int kLookback = 80;

    void HighPass(const std::int16_t* pcm, float* out);
    void AnalyseFrame(const float* x, float* unquantised, float* quantised, int* lsf_indexes);

    Mode m_mode;
    float m_hp_b[3], m_hp_a[3];
    float m_hp_state[2] = {0.0f, 0.0f};
    float m_history[kLookback] = {};
    float m_lsf_previous[kOrder];
    float m_lsf_quantised_previous[kOrder];
    float m_synthesis_state[kOrder] = {};
    float m_rebuilt[kMaxBlock] = {};
};

}  // namespace voicekit::ilbc
