/*
 * Feeds LoadWaveFile files built byte by byte. Each damaged file must be refused with a non-empty
 * reason. Well-formed variants are checked for channel and sample counts. GSM files sit on either
 * side of kMaxWaveSoundBytes, and sample values must come back exactly. Each case goes to its own
 * temporary file, which is removed afterwards.
 */
#include "sound/wave_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "wave_bytes.h"

using namespace wave_bytes;

namespace {

// The process id in the name keeps concurrent runs from sharing files.
std::string TempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() /
            ("sp_wave_" + std::to_string(getpid()) + "_" + name))
        .string();
}

// Appends a 16-bit extension size to the 16-byte PCM body, then pads or cuts the body to
// body_size. For example, (0, 18) is a consistent 18-byte form. (10, 18) claims 10 extra bytes
// with none present, and (46, 64) is consistent at 16+2+46 = 64 but larger than the loader
// accepts.
std::string FormatWithExtra(uint16_t extra_size, size_t body_size) {
    std::string f = PcmFormat(1, 8000);
    Put16(f, extra_size);
    f.resize(body_size, '\0');
    return f;
}

struct RefusedCase {
    const char* name;
    std::string bytes;
};

}  // namespace

TEST(WaveFile, RefusesDamagedFiles) {
    const std::string data = Chunk("data", Samples({1, 2, 3, 4}));
    const std::string fmt = Chunk("fmt ", PcmFormat(1, 8000));
    // not_wave has a RIFF header with another form type. fmt_too_small has 14 bytes and fmt_17 has
    // an odd 17. fmt_huge_announced and fmt_past_end declare more bytes than the file holds.
    // data_larger_than_file announces 1000000 bytes over a 4-byte body. no_data has only a LIST
    // chunk, and data_before_fmt puts the samples ahead of their format.
    const RefusedCase cases[] = {
        {"empty", ""},
        {"not_riff", "RIFX" + Riff(fmt + data).substr(4)},
        {"not_wave", "RIFF" + std::string("\x10\0\0\0", 4) + "AVI " + fmt},
        {"fmt_too_small", Riff(Chunk("fmt ", PcmFormat(1, 8000).substr(0, 14)) + data)},
        {"fmt_17", Riff(Chunk("fmt ", PcmFormat(1, 8000) + "x") + data)},
        {"fmt_extra_mismatch", Riff(Chunk("fmt ", FormatWithExtra(10, 18)) + data)},
        {"fmt_too_large", Riff(Chunk("fmt ", FormatWithExtra(46, 64)) + data)},
        {"fmt_huge_announced", Riff(Chunk("fmt ", PcmFormat(1, 8000), 0xFFFFFFF0u) + data)},
        {"fmt_past_end", Riff(Chunk("fmt ", PcmFormat(1, 8000), 40))},
        {"no_channels", Riff(Chunk("fmt ", PcmFormat(0, 8000)) + data)},
        {"no_rate", Riff(Chunk("fmt ", PcmFormat(1, 0)) + data)},
        {"data_larger_than_file", Riff(fmt + Chunk("data", Samples({1, 2}), 1000000))},
        {"data_size_max", Riff(fmt + Chunk("data", Samples({1, 2}), 0xFFFFFFFFu))},
        {"no_data", Riff(fmt + Chunk("LIST", "abcd"))},
        {"no_fmt", Riff(data)},
        {"data_before_fmt", Riff(data + fmt)},
    };
    for (const auto& c : cases) {
        const std::string path = TempPath(c.name);
        Write(path, c.bytes);
        std::string reason;
        // Both a refusal and a reason are required.
        EXPECT_FALSE(LoadWaveFile(path, reason)) << c.name;
        EXPECT_FALSE(reason.empty()) << c.name;
        std::filesystem::remove(path);
    }
}

TEST(WaveFile, LoadsWellFormedFiles) {
    struct GoodCase {
        const char* name;
        std::string bytes;
        int channels;
        size_t samples;
    };
    const std::string data = Chunk("data", Samples({100, -200, 300, -400}));
    // "abc" is padded to 4 bytes, so the data chunk still starts at an even offset. In the stereo
    // case, 4 values in 2 channels still count as 4 samples, so samples holds every 16-bit value,
    // not frames.
    const GoodCase cases[] = {
        {"plain", PcmWave({100, -200, 300, -400}), 1, 4},
        {"fmt_18", Riff(Chunk("fmt ", FormatWithExtra(0, 18)) + data), 1, 4},
        {"odd_chunk_before_data",
         Riff(Chunk("fmt ", PcmFormat(1, 8000)) + Chunk("LIST", "abc") + data), 1, 4},
        {"stereo", Riff(Chunk("fmt ", PcmFormat(2, 8000)) + data), 2, 4},
        {"empty_data", PcmWave({}), 1, 0},
    };
    for (const auto& c : cases) {
        const std::string path = TempPath(c.name);
        Write(path, c.bytes);
        std::string reason;
        const auto wave = LoadWaveFile(path, reason);
        ASSERT_TRUE(wave) << c.name << ": " << reason;
        EXPECT_EQ(wave->channels, c.channels) << c.name;
        EXPECT_EQ(wave->samples.size(), c.samples) << c.name;
        std::filesystem::remove(path);
    }
}

// A GSM 6.10 file of blocks of 65 bytes, each 320 samples when read.
std::string GsmWave(size_t blocks) {
    // Header: format tag, 1 channel, 8000 Hz, 1625 bytes per second (8000/320 blocks of 65 bytes),
    // block alignment 65, 0 bits per sample and a 2-byte extension giving 320 samples per block.
    // The fact chunk gives the total sample count, and the data is all zero bytes.
    std::string format;
    Put16(format, 0x31);  // GSM 6.10
    Put16(format, 1);
    Put32(format, 8000);
    Put32(format, 1625);
    Put16(format, 65);
    Put16(format, 0);
    Put16(format, 2);
    Put16(format, 320);
    std::string fact;
    Put32(fact, static_cast<uint32_t>(blocks * 320));
    return Riff(Chunk("fmt ", format) + Chunk("fact", fact) +
                Chunk("data", std::string(blocks * 65, '\0')));
}

// A compressed file expands when read: what it becomes is bounded, not its
// size on disk.
TEST(WaveFile, SoundsBeyondTheBoundAreRefusedBeforeTheyAreRead) {
    // Each block decodes to 320 samples of 2 bytes, 640 bytes in all, so this is the most whole
    // blocks within the bound. One block more decodes past it.
    const size_t bound_blocks = kMaxWaveSoundBytes / (320 * 2);
    const struct {
        const char* name;
        size_t blocks;
        bool loads;
    } cases[] = {
        {"short_gsm", 10, true},
        {"gsm_past_the_bound", bound_blocks + 1, false},
    };
    for (const auto& c : cases) {
        const std::string path = TempPath(c.name);
        Write(path, GsmWave(c.blocks));
        std::string reason;
        const auto wave = LoadWaveFile(path, reason);
        EXPECT_EQ(wave.has_value(), c.loads) << c.name << ": " << reason;
        if (wave) {
            EXPECT_EQ(wave->samples.size(), c.blocks * 320) << c.name;
        } else {
            // The refusal must come from the size bound, shown by its wording, and not from some
            // other fault.
            EXPECT_NE(reason.find("more than the"), std::string::npos) << reason;
        }
        std::filesystem::remove(path);
    }
}

TEST(WaveFile, KeepsSampleValues) {
    const std::string path = TempPath("values");
    // Both ends of the 16-bit range must survive loading unchanged.
    Write(path, PcmWave({0, 32767, -32768, 1234}));
    std::string reason;
    const auto wave = LoadWaveFile(path, reason);
    ASSERT_TRUE(wave) << reason;
    EXPECT_EQ(wave->samples, (std::vector<int16_t>{0, 32767, -32768, 1234}));
    std::filesystem::remove(path);
}
