#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "dsp/g711.h"

namespace voicekit::g711 {
namespace {

TEST(G711, KnownCodesOfBothLaws) {
    struct Case {
        std::int16_t linear;
        std::uint8_t ulaw;
        std::uint8_t alaw;
    };
    // Silence, small and full-scale values of either sign.
    const Case cases[] = {
        {0, 0xFF, 0xD5},      {-1, 0x7F, 0x55},   {8, 0xFE, 0xD5},     {32767, 0x80, 0xAA},
        {-32768, 0x00, 0x2A}, {1000, 0xCE, 0xFA}, {-1000, 0x4E, 0x7A},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LinearToUlaw(c.linear), c.ulaw) << c.linear;
        EXPECT_EQ(LinearToAlaw(c.linear), c.alaw) << c.linear;
    }
}

TEST(G711, EncodeDecodeKeepsTheSignalWithinTheStepSize) {
    for (int value = -32768; value <= 32767; value += 7) {
        const auto sample = static_cast<std::int16_t>(value);
        // Each segment's step is 1/16 of its range: about 1/32 of the value,
        // never finer than the smallest step.
        const double allowed = std::max(std::abs(value) / 16.0, 34.0);
        EXPECT_LE(std::abs(UlawToLinear(LinearToUlaw(sample)) - value), allowed) << value;
        EXPECT_LE(std::abs(AlawToLinear(LinearToAlaw(sample)) - value), allowed) << value;
    }
}

TEST(G711, EveryCodeDecodesToAValueThatEncodesBackToIt) {
    for (int code = 0; code < 256; ++code) {
        const auto c = static_cast<std::uint8_t>(code);
        // 0x7F is µ-law's negative zero, which encodes as positive zero.
        if (code != 0x7F) {
            EXPECT_EQ(LinearToUlaw(UlawToLinear(c)), c) << code;
        }
        EXPECT_EQ(LinearToAlaw(AlawToLinear(c)), c) << code;
    }
}

}  // namespace
}  // namespace voicekit::g711
