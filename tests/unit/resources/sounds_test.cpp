/*
 * Checks the shipped sounds by reading them with libsndfile. The program's sounds must be short
 * 16-bit mono PCM WAV files at 16 kHz. The dial tone must carry its two frequencies far above an
 * unrelated one, and the demo announcement must be at least a minute of 8 kHz mono.
 */
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "resource_files.h"

using namespace resources_test;

namespace {

struct Sound {
    bool opened = false;
    SF_INFO info{};
    std::vector<short> samples;
};

Sound ReadSound(const std::string& relative) {
    Sound sound;
    SNDFILE* file = sf_open(ResourcePath(relative).c_str(), SFM_READ, &sound.info);
    if (!file) return sound;
    sound.opened = true;
    // Frames times channels gives the number of interleaved samples.
    sound.samples.resize(static_cast<size_t>(sound.info.frames * sound.info.channels));
    // A short read leaves zeros at the end of the buffer that resize created.
    sf_read_short(file, sound.samples.data(), static_cast<sf_count_t>(sound.samples.size()));
    sf_close(file);
    return sound;
}

double Seconds(const Sound& s) {
    // Frames divided by sample rate; e.g. 8000 frames at 16000 Hz last 0.5 s.
    return static_cast<double>(s.info.frames) / s.info.samplerate;
}

// Relative power of one frequency (Goertzel).
double Power(const Sound& s, double freq) {
    // w is the angular step per sample, and each sample is scaled into [-1, 1).
    const double w = 2 * std::numbers::pi * freq / s.info.samplerate;
    double s1 = 0, s2 = 0;
    for (short v : s.samples) {
        const double s0 = v / 32768.0 + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // The squared magnitude is taken from the last two states and divided by the sample count, so
    // sounds of different lengths compare fairly.
    return (s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2) / s.samples.size();
}

TEST(Sounds, ProgramSoundsAreShortMono16BitPcm) {
    for (const char* name :
         {"resource/dialtone.wav", "resource/lcl_ring.wav", "resource/remote_hold.wav",
          "resource/remote_off_hold.wav", "resource/startup.wav"}) {
        Sound s = ReadSound(name);
        ASSERT_TRUE(s.opened) << name;
        EXPECT_EQ(s.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16) << name;
        EXPECT_EQ(s.info.channels, 1) << name;
        EXPECT_EQ(s.info.samplerate, 16000) << name;
        EXPECT_GT(Seconds(s), 0.3) << name;
        EXPECT_LT(Seconds(s), 10.0) << name;
    }
}

TEST(Sounds, DialToneIsThePreciseTonePair) {
    Sound s = ReadSound("resource/dialtone.wav");
    ASSERT_TRUE(s.opened);
    // 1000 Hz serves as the reference for a tone that should be absent; both dial tone frequencies
    // must be more than a hundred times stronger.
    const double off = Power(s, 1000);
    EXPECT_GT(Power(s, 350), 100 * off);
    EXPECT_GT(Power(s, 440), 100 * off);
}

// The far end hangs up when its announcement ends, and its voice stream
// carries 8 kHz only.
TEST(Sounds, AnnouncementSuitsTheFarEnd) {
    Sound s = ReadSound("demo/announcement.wav");
    ASSERT_TRUE(s.opened);
    EXPECT_EQ(s.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(s.info.channels, 1);
    EXPECT_EQ(s.info.samplerate, 8000);
    EXPECT_GE(Seconds(s), 60.0);
}

}  // namespace
