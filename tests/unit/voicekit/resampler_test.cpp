#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "dsp/resampler.h"

namespace voicekit {
namespace {

std::vector<std::int16_t> Tone(double hz, int rate, int count, double amplitude) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        samples[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(
            std::lround(amplitude * std::sin(2 * std::numbers::pi * hz * i / rate)));
    }
    return samples;
}

// The amplitude of one frequency in the samples from `from` on.
double AmplitudeAt(const std::vector<std::int16_t>& samples, std::size_t from, double hz,
                   int rate) {
    double in_phase = 0;
    double quadrature = 0;
    for (std::size_t i = from; i < samples.size(); ++i) {
        const double angle = 2 * std::numbers::pi * hz * static_cast<double>(i) / rate;
        in_phase += samples[i] * std::cos(angle);
        quadrature += samples[i] * std::sin(angle);
    }
    const double n = static_cast<double>(samples.size() - from);
    return 2 * std::hypot(in_phase, quadrature) / n;
}

// Through the resampler in 10 ms frames, as the kit uses it.
std::vector<std::int16_t> Convert(Resampler& resampler, const std::vector<std::int16_t>& input,
                                  int frame) {
    std::vector<std::int16_t> output;
    const int out_frame = frame * resampler.OutputRate() / resampler.InputRate();
    std::vector<std::int16_t> buffer(static_cast<std::size_t>(out_frame) + 16);
    for (std::size_t at = 0; at + static_cast<std::size_t>(frame) <= input.size();
         at += static_cast<std::size_t>(frame)) {
        const int produced = resampler.Process(input.data() + at, frame, buffer.data(),
                                               static_cast<int>(buffer.size()));
        output.insert(output.end(), buffer.begin(), buffer.begin() + produced);
    }
    return output;
}

// The kit's 16 kHz to 8 kHz and back: speech frequencies keep their level,
// what would fold back into them (or image above them) is gone.
TEST(Resampler, HalvesAndDoublesTheRateKeepingTheVoiceBand) {
    struct Case {
        int from;
        int to;
        double hz;        // the tone put in
        double heard_hz;  // where it lands, folded or imaged
        double min_db;    // its level there, relative to the input
        double max_db;
    };
    const Case cases[] = {
        {16000, 8000, 300, 300, -0.1, 0.1},    {16000, 8000, 1000, 1000, -0.1, 0.1},
        {16000, 8000, 3300, 3300, -0.5, 0.1},  {16000, 8000, 6000, 2000, -1000, -60},
        {16000, 8000, 4800, 3200, -1000, -60}, {8000, 16000, 1000, 1000, -0.1, 0.1},
        {8000, 16000, 3300, 3300, -0.5, 0.1},  {8000, 16000, 1000, 7000, -1000, -60},
        {8000, 16000, 3200, 4800, -1000, -60},
    };
    for (const Case& c : cases) {
        Resampler resampler(c.from, c.to);
        const double amplitude = 16000;
        const auto output =
            Convert(resampler, Tone(c.hz, c.from, c.from / 2, amplitude), c.from / 100);
        ASSERT_EQ(output.size(), static_cast<std::size_t>(c.to / 2)) << c.from << " " << c.hz;
        const double level = AmplitudeAt(output, 200, c.heard_hz, c.to);
        const double db = 20 * std::log10(std::max(level, 1e-9) / amplitude);
        EXPECT_GE(db, c.min_db) << c.from << " -> " << c.to << " " << c.hz << " Hz";
        EXPECT_LE(db, c.max_db) << c.from << " -> " << c.to << " " << c.hz << " Hz";
    }
}

// The state carries across calls: any split of the input gives the same
// samples as one call.
TEST(Resampler, GivesTheSameSamplesHoweverTheInputIsSplit) {
    for (const auto& [from, to] : {std::pair{16000, 8000}, std::pair{8000, 16000}}) {
        const auto input = Tone(440, from, 2000, 12000);
        Resampler whole(from, to);
        std::vector<std::int16_t> expected(4000);
        expected.resize(
            static_cast<std::size_t>(whole.Process(input.data(), 2000, expected.data(), 4000)));
        Resampler pieces(from, to);
        std::vector<std::int16_t> got;
        std::size_t at = 0;
        for (int size = 1; at < input.size(); size = size % 37 + 1) {
            const int take = static_cast<int>(std::min<std::size_t>(size, input.size() - at));
            std::int16_t buffer[100];
            const int produced = pieces.Process(input.data() + at, take, buffer, 100);
            got.insert(got.end(), buffer, buffer + produced);
            at += static_cast<std::size_t>(take);
        }
        EXPECT_EQ(got, expected) << from << " -> " << to;
    }
}

}  // namespace
}  // namespace voicekit
