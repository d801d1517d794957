#pragma once

#include <cstdint>

namespace voicekit {

// The dual-tone pair of a DTMF key (events 0-15), summed into a signal at a
// level given in dB below full scale. Event 16 (flash) and others are silent.
class DtmfTone {
  public:
    DtmfTone() = default;
    DtmfTone(int event, int attenuation_db, int sample_rate, int length_samples);

    bool Active() const { return m_remaining > 0; }
    // Adds the tone to count samples (saturating); counts down its length.
    void MixInto(std::int16_t* samples, int count);

  private:
    double m_step_low = 0;
    double m_step_high = 0;
    double m_phase_low = 0;
    double m_phase_high = 0;
    double m_amplitude = 0;
    int m_remaining = 0;
};

}  // namespace voicekit
