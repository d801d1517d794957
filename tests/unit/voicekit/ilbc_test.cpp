#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

#include "dsp/ilbc/bit_packer.h"
#include "dsp/ilbc/decoder.h"
#include "dsp/ilbc/encoder.h"

// Our encoder's frames decoded by libavcodec's decoder, which shares no code
// with it: the signal that comes back shows both agree on every field.
namespace voicekit::ilbc {
namespace {

using Samples = std::vector<std::int16_t>;

// Frames at the start of a stream, while the decoder's filters settle, are
// left out of the measures.
constexpr int kSettlingFrames = 2;

Samples Speech() {
    SF_INFO info{};
    SNDFILE* file = sf_open(VOICEKIT_TEST_SPEECH, SFM_READ, &info);
    EXPECT_NE(file, nullptr) << VOICEKIT_TEST_SPEECH;
    Samples samples(4 * 8000);
    if (file != nullptr) {
        EXPECT_EQ(info.samplerate, 8000);
        samples.resize(static_cast<std::size_t>(sf_read_short(file, samples.data(), 4 * 8000)));
        sf_close(file);
    }
    return samples;
}

Samples Tone(double hz, int count) {
    Samples samples(static_cast<std::size_t>(count));
    for (int n = 0; n < count; ++n) {
        samples[static_cast<std::size_t>(n)] = static_cast<std::int16_t>(
            std::lround(8000.0 * std::sin(2.0 * std::numbers::pi * hz * n / 8000.0)));
    }
    return samples;
}

struct RoundTrip {
    Samples decoded;
    std::vector<float> rebuilt;  // what the encoder expects the decoder to build
};

RoundTrip EncodeAndDecode(int ms, const Samples& input, int lost_frame = -1) {
    Encoder encoder(ms);
    Decoder decoder(ms);
    EXPECT_TRUE(decoder.Ready());
    const Mode& mode = encoder.FrameMode();
    RoundTrip trip;
    for (std::size_t at = 0; at + static_cast<std::size_t>(mode.block) <= input.size();
         at += mode.block) {
        std::uint8_t frame[64];
        std::fill(std::begin(frame), std::end(frame), 0xA5);
        encoder.Encode(input.data() + at, frame);
        // Exactly the frame's bytes are written, and the last bit stays clear.
        EXPECT_EQ(frame[mode.bytes], 0xA5);
        EXPECT_EQ(frame[mode.bytes - 1] & 1, 0);
        std::int16_t out[kMaxBlock];
        if (static_cast<int>(at / mode.block) == lost_frame) {
            decoder.Conceal(out);
        } else {
            EXPECT_TRUE(decoder.Decode(frame, static_cast<std::size_t>(mode.bytes), out));
        }
        trip.decoded.insert(trip.decoded.end(), out, out + mode.block);
        trip.rebuilt.insert(trip.rebuilt.end(), encoder.LastRebuilt(),
                            encoder.LastRebuilt() + mode.block);
    }
    return trip;
}

// Mean of per-frame SNRs (each held to -10..35 dB) over frames with signal.
template <typename Reference, typename Test>
double SegmentalSnr(const Reference& reference, const Test& test, int frame, int skip_frames) {
    double sum = 0.0;
    int count = 0;
    const std::size_t length = std::min(reference.size(), test.size());
    for (std::size_t at = static_cast<std::size_t>(skip_frames * frame); at + frame <= length;
         at += frame) {
        double signal = 0.0, noise = 0.0;
        for (int n = 0; n < frame; ++n) {
            const double x = reference[at + n];
            const double e = x - test[at + n];
            signal += x * x;
            noise += e * e;
        }
        if (signal < frame * 100.0 * 100.0) continue;  // below -50 dBFS: a pause
        sum += std::clamp(10.0 * std::log10(signal / std::max(noise, 1e-9)), -10.0, 35.0);
        ++count;
    }
    return count ? sum / count : -100.0;
}

// Mean over 32 ms frames with signal of the RMS difference, in dB, between
// the two power spectra (bins more than 30 dB below the frame's peak count
// as at that floor).
double LogSpectralDistance(const Samples& reference, const Samples& test, int skip) {
    constexpr int kSize = 256;
    constexpr int kBins = kSize / 2;
    constexpr double kRange = 30.0;
    double sum = 0.0;
    int count = 0;
    auto spectrum = [&](const Samples& x, std::size_t at, double* power) {
        for (int k = 0; k < kBins; ++k) {
            double re = 0.0, im = 0.0;
            for (int n = 0; n < kSize; ++n) {
                const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / kSize);
                const double phase = 2.0 * std::numbers::pi * k * n / kSize;
                re += w * x[at + n] * std::cos(phase);
                im -= w * x[at + n] * std::sin(phase);
            }
            power[k] = 10.0 * std::log10(re * re + im * im + 1.0);
        }
    };
    for (std::size_t at = static_cast<std::size_t>(skip);
         at + kSize <= std::min(reference.size(), test.size()); at += kSize) {
        double a[kBins], b[kBins];
        spectrum(reference, at, a);
        const double peak = *std::max_element(a, a + kBins);
        if (peak < 100.0) continue;  // a pause
        spectrum(test, at, b);
        double squares = 0.0;
        for (int k = 1; k < kBins; ++k) {
            const double d = std::max(a[k], peak - kRange) - std::max(b[k], peak - kRange);
            squares += d * d;
        }
        sum += std::sqrt(squares / (kBins - 1));
        ++count;
    }
    return count ? sum / count : 100.0;
}

// The floors. iLBC matches the waveform: the start state is coded at 3 bits a
// sample (a uniform-ish 8-level quantiser gives about 14 dB on it) and the
// rest of the frame by three codebook stages at about 0.6 bits a sample, the
// budget of a 13-15 kbit/s CELP coder, whose segmental SNR on speech lies
// around 6-9 dB. A steady tone is predicted almost wholly from the codebook
// memory and comes back cleaner. This encoder gives about 7.9 dB on the
// speech and 14-15 dB on the tone, with spectral distances of 1.3 and under
// 1 dB; the limits leave 2-3 dB of room, while a field read other than it was
// meant (a codebook vector off by one sample costs 5 dB) fails them.
struct QualityCase {
    const char* name;
    int ms;
    bool speech;
    double min_snr_db;
    double max_distance_db;
};

class IlbcQuality : public ::testing::TestWithParam<QualityCase> {};

TEST_P(IlbcQuality, DecodedByLibavcodecKeepsTheSignal) {
    const QualityCase& c = GetParam();
    const Samples input = c.speech ? Speech() : Tone(1000.0, 2 * 8000);
    ASSERT_GT(input.size(), 8000u);
    const RoundTrip trip = EncodeAndDecode(c.ms, input);
    const int block = c.ms * 8;
    EXPECT_EQ(trip.decoded.size(), input.size() / block * block);
    const double snr = SegmentalSnr(input, trip.decoded, block, kSettlingFrames);
    const double distance = LogSpectralDistance(input, trip.decoded, kSettlingFrames * block);
    EXPECT_GE(snr, c.min_snr_db);
    EXPECT_LE(distance, c.max_distance_db);
    RecordProperty("segmental_snr_db", std::to_string(snr));
    RecordProperty("spectral_distance_db", std::to_string(distance));
}

INSTANTIATE_TEST_SUITE_P(Modes, IlbcQuality,
                         ::testing::Values(QualityCase{"Speech20ms", 20, true, 5.0, 3.0},
                                           QualityCase{"Speech30ms", 30, true, 5.0, 3.0},
                                           QualityCase{"Tone20ms", 20, false, 11.0, 2.0},
                                           QualityCase{"Tone30ms", 30, false, 11.0, 2.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The decoder's output high-pass (RFC 3951): the encoder's own rebuild
// passes through it before it is held against libavcodec's output.
std::vector<float> OutputHighPass(const std::vector<float>& x) {
    std::vector<float> y(x.size());
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (std::size_t n = 0; n < x.size(); ++n) {
        const double out =
            0.93980581 * x[n] - 1.8795834 * x1 + 0.93980581 * x2 + 1.9330735 * y1 - 0.93589199 * y2;
        x2 = x1;
        x1 = x[n];
        y2 = y1;
        y1 = out;
        y[n] = static_cast<float>(out);
    }
    return y;
}

TEST(Ilbc, EncoderRebuildsWhatLibavcodecDecodes) {
    // Every field read as it was meant: the decoded residual, its filters and
    // gains agree to well within the coding noise.
    const Samples input = Speech();
    for (int ms : {20, 30}) {
        const RoundTrip trip = EncodeAndDecode(ms, input);
        const std::vector<float> rebuilt = OutputHighPass(trip.rebuilt);
        EXPECT_GE(SegmentalSnr(trip.decoded, rebuilt, ms * 8, kSettlingFrames), 30.0)
            << ms << " ms";
    }
}

TEST(Ilbc, FirstFramesOfAStreamStayAtTheSignalsLevel) {
    // libavcodec's decoder, from its initial state, can burst its first frame
    // to full scale; ours settles it before the stream starts.
    const Samples input = Speech();
    for (int ms : {20, 30}) {
        const RoundTrip trip =
            EncodeAndDecode(ms, Samples(input.begin(), input.begin() + 3 * ms * 8));
        int input_peak = 0, decoded_peak = 0;
        for (std::size_t n = 0; n < trip.decoded.size(); ++n) {
            input_peak = std::max(input_peak, std::abs(static_cast<int>(input[n])));
            decoded_peak = std::max(decoded_peak, std::abs(static_cast<int>(trip.decoded[n])));
        }
        EXPECT_LT(decoded_peak, 2 * input_peak) << ms << " ms";
    }
}

TEST(Ilbc, LostFrameIsConcealedAndTheStreamRecovers) {
    const Samples input = Tone(1000.0, 8000);
    for (int ms : {20, 30}) {
        const int block = ms * 8;
        constexpr int kLost = 10;
        const RoundTrip trip = EncodeAndDecode(ms, input, kLost);
        // The concealed frame carries on the tone rather than falling silent.
        double energy = 0.0;
        for (int n = 0; n < block; ++n) {
            const double v = trip.decoded[static_cast<std::size_t>(kLost * block + n)];
            energy += v * v;
        }
        EXPECT_GT(std::sqrt(energy / block), 8000.0 / std::numbers::sqrt2 / 4.0) << ms << " ms";
        // A few frames later the decoder is in step with the encoder again.
        const Samples after(input.begin() + (kLost + 4) * block, input.end());
        const Samples decoded_after(trip.decoded.begin() + (kLost + 4) * block, trip.decoded.end());
        EXPECT_GE(SegmentalSnr(after, decoded_after, block, 0), 10.0) << ms << " ms";
    }
}

TEST(Ilbc, FrameOfTheWrongSizeIsConcealed) {
    Decoder decoder(20);
    ASSERT_TRUE(decoder.Ready());
    EXPECT_EQ(decoder.FrameBytes(), 38);
    EXPECT_EQ(decoder.FrameSamples(), 160);
    const std::uint8_t frame[50] = {};
    std::int16_t out[kMaxBlock];
    EXPECT_FALSE(decoder.Decode(frame, 50, out));
    EXPECT_FALSE(decoder.Decode(frame, 0, out));
}

TEST(Ilbc, PackedFieldsComeBackUnchanged) {
    // Every field at its largest value, so that no bit of any class is lost.
    for (const Mode* mode : {&kMode20, &kMode30}) {
        FrameParameters frame{};
        for (int k = 0; k < kLsfSplits * mode->lsf_sets; ++k)
            frame.lsf[k] = kLsfSplitSize[k % kLsfSplits] - 1;
        frame.start = mode->subframes - 1;
        frame.state_first = 1;
        frame.scale = 63;
        for (int k = 0; k < mode->state_short; ++k) frame.state[k] = k % 8;
        for (int k = 0; k < kStages; ++k) {
            frame.extra_index[k] = 127 - k;
            frame.extra_gain[k] = k == 0 ? 31 : k == 1 ? 15 : 7;
            for (int b = 0; b < mode->coded_blocks; ++b) {
                frame.index[b][k] = b == 0 && k > 0 ? 127 : 255 - b;
                frame.gain[b][k] = frame.extra_gain[k] - b;
            }
        }
        std::uint8_t bytes[50];
        PackFrame(*mode, frame, bytes);
        FrameParameters back{};
        ASSERT_TRUE(UnpackFrame(*mode, bytes, back));
        EXPECT_EQ(std::memcmp(&frame, &back, sizeof frame), 0) << mode->ms << " ms";
    }
}

}  // namespace
}  // namespace voicekit::ilbc
