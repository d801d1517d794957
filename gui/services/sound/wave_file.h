#pragma once
// WAV files for playback: the RIFF structure is checked before anything is
// read, so a damaged or hostile file is refused instead of read past.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct spWaveData {
    int channels = 0;
    int sample_rate = 0;
    std::vector<int16_t> samples;  // interleaved frames
};

// Most a sound may take in memory as 16-bit samples: three minutes of CD
// quality stereo. A longer sound is refused, whatever its file's size.
inline constexpr uint64_t kMaxWaveSoundBytes = 32u << 20;

// Empty when the file is a well-formed RIFF WAVE file, else why it is not.
std::string CheckWaveFile(const std::string& path);

// The file's sound as 16-bit samples; nullopt with the reason on failure
// (also when the sound would take more than kMaxWaveSoundBytes).
std::optional<spWaveData> LoadWaveFile(const std::string& path, std::string& reason);
