#include "peers/wav.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace peers {
namespace {

void Put(std::vector<char>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

}  // namespace

void WriteToneWav(const std::filesystem::path& file, double tone_hz, double seconds,
                  int sample_rate, double amplitude) {
    auto samples = static_cast<uint32_t>(seconds * sample_rate);
    uint32_t data_bytes = samples * 2;
    std::vector<char> out;
    out.reserve(44 + data_bytes);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    Put(out, 36 + data_bytes, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put(out, 16, 4);
    Put(out, 1, 2);  // PCM
    Put(out, 1, 2);  // mono
    Put(out, static_cast<uint32_t>(sample_rate), 4);
    Put(out, static_cast<uint32_t>(sample_rate) * 2, 4);
    Put(out, 2, 2);
    Put(out, 16, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put(out, data_bytes, 4);
    for (uint32_t i = 0; i < samples; ++i) {
        double v = amplitude * std::sin(2 * std::numbers::pi * tone_hz * i / sample_rate);
        Put(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767))), 2);
    }
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    f.write(out.data(), static_cast<std::streamsize>(out.size()));
    if (!f) throw std::runtime_error("cannot write " + file.string());
}

std::optional<WavData> ReadWav(const std::filesystem::path& file) {
    SF_INFO info{};
    SNDFILE* f = sf_open(file.c_str(), SFM_READ, &info);
    if (!f) return std::nullopt;
    std::vector<float> frames(static_cast<size_t>(info.frames) *
                              static_cast<size_t>(info.channels));
    sf_count_t got = sf_readf_float(f, frames.data(), info.frames);
    sf_close(f);
    WavData wav;
    wav.sample_rate = info.samplerate;
    for (sf_count_t i = 0; i < got; ++i)
        wav.samples.push_back(frames[static_cast<size_t>(i * info.channels)]);
    return wav;
}

double ToneShare(const std::vector<float>& samples, int sample_rate, double hz) {
    if (samples.empty() || sample_rate <= 0) return 0;
    double w = 2 * std::numbers::pi * hz / sample_rate;
    double coeff = 2 * std::cos(w);
    double s1 = 0, s2 = 0, energy = 0;
    for (float x : samples) {
        double s0 = x + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
        energy += static_cast<double>(x) * x;
    }
    if (energy <= 0) return 0;
    double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    // A pure tone of N samples gives power = energy * N / 2.
    return std::min(1.0, 2 * power / (energy * static_cast<double>(samples.size())));
}

std::vector<double> ToneShares(const WavData& heard, double hz, double block_seconds) {
    std::vector<double> shares;
    const std::size_t block = static_cast<std::size_t>(heard.sample_rate * block_seconds);
    if (block == 0) return shares;
    for (std::size_t at = 0; at + block <= heard.samples.size(); at += block) {
        const std::vector<float> part(
            heard.samples.begin() + static_cast<std::ptrdiff_t>(at),
            heard.samples.begin() + static_cast<std::ptrdiff_t>(at + block));
        double energy = 0;
        for (float sample : part) energy += double{sample} * sample;
        const bool silent = energy / static_cast<double>(block) <= 1e-4;
        shares.push_back(silent ? 0 : ToneShare(part, heard.sample_rate, hz));
    }
    return shares;
}

double SecondsOfTone(const WavData& heard, double hz) {
    constexpr double kBlockSeconds = 0.02;
    const std::vector<double> shares = ToneShares(heard, hz, kBlockSeconds);
    return kBlockSeconds *
           static_cast<double>(std::count_if(shares.begin(), shares.end(),
                                             [](double share) { return share > 0.5; }));
}

double SteadyToneShare(const WavData& heard, double hz) {
    const std::size_t rate = static_cast<std::size_t>(heard.sample_rate);
    if (heard.samples.size() <= rate) return 0;
    const std::vector<float> steady(heard.samples.begin() + static_cast<long>(rate / 2),
                                    heard.samples.end() - static_cast<long>(rate / 4));
    return ToneShare(steady, heard.sample_rate, hz);
}

}  // namespace peers
