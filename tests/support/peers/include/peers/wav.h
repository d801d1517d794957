#pragma once

#include <filesystem>

namespace peers {

// Writes a 16-bit mono PCM WAV file holding a sine tone (what baresip plays
// into a call; it must match the codec's rate and outlast the call).
void WriteToneWav(const std::filesystem::path& file, double tone_hz, double seconds,
                  int sample_rate = 8000, double amplitude = 0.3);

}  // namespace peers
