#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "dsp/levels.h"

namespace voicekit {
namespace {

// The meter's 5 dB steps from its peak, either sign: the first peak of
// each step and the one below it.
TEST(SpeechLevel, StepsAtTheirFirstPeak) {
    struct Case {
        int peak;
        unsigned level;
    };
    const Case cases[] = {{0, 0},    {1, 0},     {184, 0},    {185, 1},   {-185, 1},  {1842, 4},
                          {1843, 5}, {18426, 8}, {-18427, 9}, {32767, 9}, {-32768, 9}};
    for (const Case& c : cases) {
        std::vector<std::int16_t> frame(160, 0);
        frame[37] = static_cast<std::int16_t>(c.peak);
        frame[38] = static_cast<std::int16_t>(c.peak / 2);
        EXPECT_EQ(SpeechLevel(frame.data(), static_cast<int>(frame.size())), c.level) << c.peak;
    }
}

}  // namespace
}  // namespace voicekit
