#pragma once

#include <array>
#include <cstdint>

namespace telvane::tones {

// One sine period in 512 steps at amplitude 16384, for call-progress tones.
// A phase accumulator advanced by trunc(Hz * 8.192) and read through bits
// 8-16 gives that frequency at 16 kHz.
const std::array<std::int16_t, 512>& ProgressSine();

// One sine period in 128 steps at amplitude 8192, for touch tones. An
// accumulator advanced by trunc(Hz * 2.048), read through bits 8-14, gives
// that frequency at 16 kHz.
const std::array<std::int16_t, 128>& TouchSine();

constexpr int kSampleRate = 16000;

}  // namespace telvane::tones
