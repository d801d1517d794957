#pragma once
// WAV files for voice checks: a tone to play into calls, and reading back
// what was recorded to find a tone in it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace peers {

// Writes a 16-bit mono PCM WAV file holding a sine tone (what baresip plays
// into a call; it must match the codec's rate and outlast the call).
void WriteToneWav(const std::filesystem::path& file, double tone_hz, double seconds,
                  int sample_rate = 8000, double amplitude = 0.3);

struct WavData {
    int sample_rate = 0;
    std::vector<float> samples;  // first channel, -1 .. 1
};

// Any WAV that libsndfile reads; nullopt when it cannot.
std::optional<WavData> ReadWav(const std::filesystem::path& file);

// Share of the signal's energy at `hz` (Goertzel over the whole span),
// 0 .. 1: a clean tone gives close to 1, silence or another tone close to 0.
double ToneShare(const std::vector<float>& samples, int sample_rate, double hz);

// ToneShare of a call's recording once the voice is steady: the first half
// second and the last quarter second left out. 0 for a recording of one
// second or less.
double SteadyToneShare(const WavData& heard, double hz);

// ToneShare of each block of `block_seconds`, in order; 0 for a block that
// is close to silence.
std::vector<double> ToneShares(const WavData& heard, double hz, double block_seconds = 0.02);

// Seconds of the recording where `hz` holds most of the energy.
double SecondsOfTone(const WavData& heard, double hz);

}  // namespace peers
