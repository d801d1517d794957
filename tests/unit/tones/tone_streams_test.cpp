/*
 * Checks the tone generators by reading 16-bit samples at 16 kHz. Frequency content is compared
 * with Goertzel power. Timing is checked by marking each 10 ms frame as sounding or silent.
 * ProgressTone is loaded from a text with a fallback text, and TouchToneStream plays queued key
 * codes followed by gaps.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "goertzel.h"
#include "tones/progress_tone.h"
#include "tones/touch_tones.h"

namespace telvane::tones {
namespace {

constexpr int kFrameSamples = 160;  // 10 ms at 16 kHz

std::vector<std::int16_t> ReadSamples(voicekit::InStream& stream, int samples) {
    std::vector<std::int16_t> out(static_cast<std::size_t>(samples));
    // Read takes a byte count, twice the sample count, and must fill all of it.
    EXPECT_EQ(stream.Read(out.data(), samples * 2), samples * 2);
    return out;
}

// Which of the 10 ms frames of the next `frames` carry sound.
std::string SoundingFrames(voicekit::InStream& stream, int frames) {
    std::string pattern;
    for (int i = 0; i < frames; ++i) {
        // A frame sounds when its mean square passes 1e5, an RMS of about 316.
        pattern += Energy(ReadSamples(stream, kFrameSamples)) > 1e5 ? '#' : '.';
    }
    return pattern;
}

TEST(ProgressTone, PlaysTheFrequenciesOfItsText) {
    struct Case {
        const char* text;
        std::vector<double> present;
        std::vector<double> absent;
    };
    // Each present frequency must have 100 times the power of every absent one over 3200 samples,
    // 0.2 s. Multiplying 1000 Hz by 100 Hz leaves only 900 and 1100 Hz, so "x" is tested through
    // those.
    const std::vector<Case> cases = {
        {"440+480", {440, 480}, {350, 620, 1000}},
        {"480+620", {480, 620}, {440, 350}},
        {"350", {350}, {440, 480}},
        {"1000x100", {900, 1100}, {1000, 100}},
    };
    for (const Case& test : cases) {
        ProgressTone tone;
        // The second argument is the fallback text used when the first cannot be used.
        tone.Load(test.text, "1");
        const std::vector<std::int16_t> block = ReadSamples(tone, 3200);
        for (double hz : test.present) {
            for (double other : test.absent) {
                EXPECT_GT(GoertzelPower(block, hz), 100 * GoertzelPower(block, other))
                    << test.text << " " << hz << " against " << other;
            }
        }
    }
}

TEST(ProgressTone, CadenceTimings) {
    ProgressTone busy;
    busy.Load("480+620;0.5;0.5", "");
    // 0.5 s on and 0.5 s off is 50 frames each, then the cycle starts again.
    EXPECT_EQ(SoundingFrames(busy, 150),
              std::string(50, '#') + std::string(50, '.') + std::string(50, '#'));

    ProgressTone ringback;
    ringback.Load("", "440+480;2;4");  // empty text: the default
    // 2 s on and 4 s off is 200 and 400 frames, then sound resumes.
    EXPECT_EQ(SoundingFrames(ringback, 700),
              std::string(200, '#') + std::string(400, '.') + std::string(100, '#'));

    // Reads of odd sizes keep the cadence exact.
    ProgressTone congestion;
    // 0.25 s is 4000 samples. The reads total 1+999+3000+7+5000 = 9007 samples, so sample 3999 is
    // the last sounding one, 4000 to 7999 are silent and 8000 onward sounds again.
    congestion.Load("480+620;0.25;0.25", "");
    std::vector<std::int16_t> all;
    for (int read : {1, 999, 3000, 7, 5000}) {
        const std::vector<std::int16_t> part = ReadSamples(congestion, read);
        all.insert(all.end(), part.begin(), part.end());
    }
    EXPECT_NE(all[3999], 0);
    EXPECT_EQ(std::vector<std::int16_t>(all.begin() + 4000, all.begin() + 8000),
              std::vector<std::int16_t>(4000, 0));
    EXPECT_GT(Energy(std::vector<std::int16_t>(all.begin() + 8000, all.end())), 1e6);
}

TEST(TouchTones, EachKeyPlaysItsPairThenAGap) {
    const double rows[] = {733.5, 811.0, 896.5, 985.5};
    const double columns[] = {1272.5, 1391.5, 1570.0};
    const struct {
        char key;
        int row;
        int column;
    } keys[] = {{'1', 0, 0}, {'2', 0, 1}, {'3', 0, 2}, {'4', 1, 0}, {'5', 1, 1}, {'6', 1, 2},
                {'7', 2, 0}, {'8', 2, 1}, {'9', 2, 2}, {'*', 3, 0}, {'0', 3, 1}, {'#', 3, 2}};
    for (const auto& key : keys) {
        TouchToneStream stream;
        // A key gives 1600 samples (100 ms) of its row and column pair, then 800 samples (50 ms)
        // of silence.
        ASSERT_TRUE(stream.Enqueue(KeyCode(key.key)));
        const std::vector<std::int16_t> tone = ReadSamples(stream, 1600);
        for (int row = 0; row < 4; ++row) {
            if (row == key.row) continue;
            EXPECT_GT(GoertzelPower(tone, rows[key.row]), 50 * GoertzelPower(tone, rows[row]))
                << key.key;
        }
        for (int column = 0; column < 3; ++column) {
            if (column == key.column) continue;
            EXPECT_GT(GoertzelPower(tone, columns[key.column]),
                      50 * GoertzelPower(tone, columns[column]))
                << key.key;
        }
        EXPECT_EQ(ReadSamples(stream, 800), std::vector<std::int16_t>(800, 0)) << key.key;
        EXPECT_TRUE(stream.Empty());
        // The queue is empty once the gap is read, but Finished turns true only after a read past
        // it.
        EXPECT_FALSE(stream.Finished());
        ReadSamples(stream, kFrameSamples);
        EXPECT_TRUE(stream.Finished()) << key.key;
    }
}

TEST(TouchTones, TimingsAcrossKeysAndSilentKeys) {
    TouchToneStream stream;
    // Each key takes 10 tone frames and 5 gap frames. "1" gives 10 sounding frames, then its gap,
    // the silent "!" and "A" with their gaps make 5+15+15 = 35 silent frames, and "2" gives 10
    // sounding frames and a 5-frame gap.
    for (char key : std::string("1!A2")) ASSERT_TRUE(stream.Enqueue(KeyCode(key)));
    // Each key is 100 ms of tone (silence for ! and A) and a 50 ms gap.
    EXPECT_EQ(SoundingFrames(stream, 60), std::string(10, '#') + std::string(35, '.') +
                                              std::string(10, '#') + std::string(5, '.'));
    EXPECT_FALSE(stream.Finished());
    EXPECT_EQ(SoundingFrames(stream, 1), ".");
    EXPECT_TRUE(stream.Finished());
}

TEST(TouchTones, QueueKeepsSixtyThreeKeys) {
    TouchToneStream stream;
    int queued = 0;
    // Codes cycle 0 to 11 over 70 attempts, and only 63 are taken. After Stop the stream is empty
    // and finished, and it accepts keys again.
    for (int i = 0; i < 70; ++i) queued += stream.Enqueue(i % 12) ? 1 : 0;
    EXPECT_EQ(queued, 63);
    stream.Stop();
    EXPECT_TRUE(stream.Empty());
    EXPECT_TRUE(stream.Finished());
    EXPECT_TRUE(stream.Enqueue(1));
}

TEST(TouchTones, KeyCodes) {
    // '!' has a code, 16. Lowercase letters and NUL have none and give -1.
    EXPECT_EQ(KeyCode('0'), 0);
    EXPECT_EQ(KeyCode('#'), 11);
    EXPECT_EQ(KeyCode('!'), 16);
    EXPECT_EQ(KeyCode('a'), -1);
    EXPECT_EQ(KeyCode('\0'), -1);
}

}  // namespace
}  // namespace telvane::tones
