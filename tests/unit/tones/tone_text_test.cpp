/*
 * Checks ParseToneText. A frequency is optionally joined to a second by "+" (sum) or "x" (product)
 * and followed by ";"-separated durations. Frequencies become phase increments and durations
 * become counts of 16 kHz samples. LoadTone falls back to the default text, and then to silence.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tones/tone_text.h"

namespace telvane::tones {
namespace {

constexpr std::uint32_t Inc(int hz) {
    // Truncated. For example, 440 Hz gives 3604.48, which becomes 3604.
    return static_cast<std::uint32_t>(hz * 8.192);
}

struct GrammarCase {
    const char* text;
    ToneMode previous;
    bool valid;
    ToneMode mode;
    std::uint32_t increment1;
    std::uint32_t increment2;
    std::vector<std::uint32_t> cadence;
};

TEST(ToneText, Grammar) {
    const ToneMode single = ToneMode::kSingle;
    const ToneMode sum = ToneMode::kSum;
    // Durations are seconds times 16000, for example 2 s gives 32000 and 1.05 s gives 16800. A
    // single tone keeps no cadence. Up to 12 durations in even numbers are accepted, with a
    // trailing ";" allowed. An odd count, 14 durations, 10 s, three decimals, "0." or an all-zero
    // cadence is refused. 9999 Hz is accepted, and 10000 Hz is refused.
    const std::vector<GrammarCase> cases = {
        {"440+480;2;4", single, true, sum, Inc(440), Inc(480), {32000, 64000}},
        {"480+620;0.25;0.25", single, true, sum, Inc(480), Inc(620), {4000, 4000}},
        {"480+620;0.5;0.5;", single, true, sum, Inc(480), Inc(620), {8000, 8000}},
        {"350+440", single, true, sum, Inc(350), Inc(440), {}},
        {"350+440;", single, true, sum, Inc(350), Inc(440), {}},
        {"440", sum, true, single, Inc(440), 0, {}},
        {"440;1;1", sum, true, single, Inc(440), 0, {}},
        {"425x25;1.05;0", single, true, ToneMode::kProduct, Inc(425), Inc(25), {16800, 0}},
        // An unknown separator ends a single tone, but keeps a pair a pair.
        {"440-480;1;1", single, true, single, Inc(440), 0, {}},
        {"440-480;1;1", sum, true, sum, Inc(440), Inc(480), {16000, 16000}},
        {"9999+1", single, true, sum, Inc(9999), Inc(1), {}},
        {"1;1;1;1;1;1;1;1;1;1;1;1;1", single, true, single, Inc(1), 0, {}},
        {"1+1;1;1;1;1;1;1;1;1;1;1;1;1", single, true, sum, Inc(1), Inc(1),
         std::vector<std::uint32_t>(12, 16000)},
        // Malformed texts.
        {"480+620;0.5;0.5;0.5", single, false, single, 0, 0, {}},
        {"480+620;10;1", single, false, single, 0, 0, {}},
        {"1+1;1;1;1;1;1;1;1;1;1;1;1;1;1;1", single, false, single, 0, 0, {}},
        {"480+620;0.;1", single, false, single, 0, 0, {}},
        {"480+620;0.123;1", single, false, single, 0, 0, {}},
        {"480+620;;", single, false, single, 0, 0, {}},
        {"480+620x", single, false, single, 0, 0, {}},
        {"10000", single, false, single, 0, 0, {}},
        {"440+", single, false, single, 0, 0, {}},
        {"", single, false, single, 0, 0, {}},
        {"x440", single, false, single, 0, 0, {}},
        {"480+620;0;0", single, false, single, 0, 0, {}},
    };
    for (const GrammarCase& test : cases) {
        // The previous mode goes in because it decides how an unknown separator is read.
        const std::optional<ToneSpec> spec = ParseToneText(test.text, test.previous);
        ASSERT_EQ(spec.has_value(), test.valid) << test.text;
        if (!spec) continue;
        EXPECT_EQ(spec->mode, test.mode) << test.text;
        EXPECT_EQ(spec->increment1, test.increment1) << test.text;
        EXPECT_EQ(spec->increment2, test.increment2) << test.text;
        EXPECT_EQ(spec->cadence_samples, test.cadence) << test.text;
    }
}

TEST(ToneText, MalformedTextFallsBackToTheDefault) {
    // The first text is malformed, so the default text's tone and cadence are used.
    const ToneSpec spec = LoadTone("480+620;0.5;0.5;0.5", "440+480;2;4", ToneMode::kSingle);
    EXPECT_EQ(spec.increment1, Inc(440));
    EXPECT_EQ(spec.cadence_samples, (std::vector<std::uint32_t>{32000, 64000}));
    // With both texts bad, the result is silence: increment 0 and no cadence.
    const ToneSpec silence = LoadTone("bad", "worse", ToneMode::kSingle);
    EXPECT_EQ(silence.increment1, 0u);
    EXPECT_TRUE(silence.cadence_samples.empty());
}

}  // namespace
}  // namespace telvane::tones
