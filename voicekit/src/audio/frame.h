#pragma once

namespace voicekit {

// The kit works on 10 ms frames of 16-bit mono samples at 16 kHz.
inline constexpr int kInternalRate = 16000;
inline constexpr int kFrameMs = 10;
inline constexpr int kFrameSamples = kInternalRate * kFrameMs / 1000;

}  // namespace voicekit
