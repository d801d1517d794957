#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace voicekit::testing {

// An even UDP port whose successor is free too, on 127.0.0.1, at the time of
// the call.
int FreePortPair();

// A mono 16-bit WAV file of a sine tone.
void WriteToneWav(const std::string& path, double frequency_hz, int sample_rate, double seconds,
                  double amplitude = 8000);
std::vector<std::int16_t> ReadWav(const std::string& path, int* sample_rate = nullptr);

// Goertzel power of one frequency, normalised so that a sine of amplitude a
// gives about a*a/4.
double TonePower(const std::int16_t* samples, std::size_t count, double frequency_hz,
                 int sample_rate);
double MeanPower(const std::int16_t* samples, std::size_t count);
// dB of the tone's power against the rest of the signal's power.
double ToneToRestDb(const std::int16_t* samples, std::size_t count, double frequency_hz,
                    int sample_rate);

// The median over 50 ms blocks of ToneToRestDb: one late packet on a loaded
// machine spoils a block, not the verdict.
double MedianToneToRestDb(const std::int16_t* samples, std::size_t count, double frequency_hz,
                          int sample_rate);

// A directory of its own under the system's temporary folder, removed at the
// end of the owner's life.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    std::string Path(const std::string& name) const { return m_path + "/" + name; }

  private:
    std::string m_path;
};

}  // namespace voicekit::testing
