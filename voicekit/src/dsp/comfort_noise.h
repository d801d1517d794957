#pragma once

#include <cstdint>

namespace voicekit {

// RFC 3389 noise level: dB below overload (0-127) of a frame's RMS.
std::uint8_t NoiseLevelDbov(const std::int16_t* samples, int count);

// White noise at a given level, to fill the gaps a sender leaves in silence.
class ComfortNoise {
  public:
    void SetLevel(std::uint8_t level_dbov);
    void Generate(std::int16_t* samples, int count);

  private:
    std::uint32_t m_state = 0x2545F491u;
    double m_amplitude = 0;
};

}  // namespace voicekit
