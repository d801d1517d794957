#pragma once

#include <cstdint>

namespace voicekit {

// Speech level of one frame on the kit's 0-9 scale: 5 dB a step from its
// peak, 0 below -45 dBFS, 9 at -5 dBFS and louder.
unsigned SpeechLevel(const std::int16_t* samples, int count);

// Multiplies in place; results beyond 16 bits saturate.
void ApplyGain(std::int16_t* samples, int count, float gain);

// Adds add into into, saturating at the 16-bit limits.
void MixSaturated(std::int16_t* into, const std::int16_t* add, int count);

}  // namespace voicekit
