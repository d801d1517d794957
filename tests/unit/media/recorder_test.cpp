/*
 * Tests CallRecorder and the StartRecording and StopRecording helpers. Frames of 16 kHz audio are
 * fed into the recorder's microphone and playout streams, either directly or through FakeKit. The
 * written file is read back as raw bytes to check the header sizes, and through libsndfile to
 * check format and frame count, with Goertzel power showing which tones survived. Each test works
 * in its own temporary folder, removed afterwards.
 */
#include <gtest/gtest.h>
#include <sndfile.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <thread>

#include "../tones/goertzel.h"
#include "fake_kit.h"
#include "media/call_media.h"
#include "peers/file_squeeze.h"

namespace telvane::media {
namespace {

using tones::Energy;
using tones::GoertzelPower;

// Computes amplitude·sin(2π·hz·i/rate), so 16000 samples at the default rate make one second.
std::vector<std::int16_t> Sine(double hz, int samples, double amplitude, int rate = 16000) {
    std::vector<std::int16_t> out(static_cast<std::size_t>(samples));
    for (int i = 0; i < samples; ++i) {
        out[static_cast<std::size_t>(i)] =
            static_cast<std::int16_t>(amplitude * std::sin(2.0 * std::numbers::pi * hz * i / rate));
    }
    return out;
}

// Feeds both sides in 10 ms frames, as the kit's audio thread does.
void Feed(voicekit::OutStream& side, const std::vector<std::int16_t>& samples) {
    // Writes 160 samples (320 bytes) per call, 10 ms at 16 kHz, and any tail shorter than 160
    // samples is not written. A failed write ends only this Feed, since ASSERT returns from the
    // helper.
    for (std::size_t at = 0; at + 160 <= samples.size(); at += 160) {
        ASSERT_TRUE(side.Write(samples.data() + at, 320));
    }
}

struct WavFile {
    SF_INFO info{};
    std::vector<std::int16_t> samples;
    // The raw file, kept so header fields can be checked byte by byte.
    std::vector<std::uint8_t> bytes;
};

WavFile ReadWav(const std::filesystem::path& path) {
    WavFile wav;
    std::ifstream in(path, std::ios::binary);
    wav.bytes.assign(std::istreambuf_iterator<char>(in), {});
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &wav.info);
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    // On failure the samples stay empty, but the bytes are still returned.
    if (!file) return wav;
    wav.samples.resize(static_cast<std::size_t>(wav.info.frames * wav.info.channels));
    sf_read_short(file, wav.samples.data(), static_cast<sf_count_t>(wav.samples.size()));
    sf_close(file);
    return wav;
}

std::uint32_t Le32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    // A little-endian read. The top byte is widened to 32 bits first, so shifting it by 24 cannot
    // overflow a signed int.
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

class RecorderTest : public ::testing::Test {
  protected:
    // Named by process id and test name so that concurrent runs and tests never share files.
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("recorder-" + std::to_string(::getpid()) + "-" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(RecorderTest, LinearMixesBothSidesAt8kHz) {
    auto recorder = CallRecorder::Open(dir / "call.wav", CallRecorder::Format::kLinearMono);
    ASSERT_TRUE(recorder);
    // Each side gets two seconds at 16 kHz, 32000 input samples. The output is 16000 frames at 8
    // kHz, so 32000 data bytes follow the 44-byte header. The size field at offset 4 counts all
    // but the first 8 bytes, and the one at 40 counts only the data.
    Feed(recorder->microphone(), Sine(1000, 16000, 8000));
    Feed(recorder->playout(), Sine(440, 16000, 8000));
    // Far above the 4 kHz limit of the file: must not fold back to 2 kHz.
    Feed(recorder->microphone(), Sine(6000, 16000, 8000));
    Feed(recorder->playout(), std::vector<std::int16_t>(16000, 0));
    recorder->Finish();

    const WavFile wav = ReadWav(dir / "call.wav");
    EXPECT_EQ(wav.info.samplerate, 8000);
    EXPECT_EQ(wav.info.channels, 1);
    EXPECT_EQ(wav.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(wav.info.frames, 16000);
    ASSERT_EQ(wav.bytes.size(), 44u + 32000u);
    EXPECT_EQ(Le32(wav.bytes, 4), wav.bytes.size() - 8);
    EXPECT_EQ(Le32(wav.bytes, 40), 32000u);

    // Samples 400 to 7600 lie inside the first output second (1000 Hz plus 440 Hz), away from its
    // edges. 700 Hz is in neither tone, so it serves as the floor.
    const std::vector<std::int16_t> first(wav.samples.begin() + 400, wav.samples.begin() + 7600);
    EXPECT_GT(GoertzelPower(first, 1000, 8000), 100 * GoertzelPower(first, 700, 8000));
    EXPECT_GT(GoertzelPower(first, 440, 8000), 100 * GoertzelPower(first, 700, 8000));
    // From 8400 on, only the 6 kHz microphone tone and playout silence were fed, so any energy
    // there is folded-back tone.
    const std::vector<std::int16_t> second(wav.samples.begin() + 8400, wav.samples.end());
    EXPECT_LT(Energy(second), 1000.0) << "6 kHz aliased into the recording";
}

TEST_F(RecorderTest, LoudSidesSaturateInsteadOfWrapping) {
    auto recorder = CallRecorder::Open(dir / "loud.wav", CallRecorder::Format::kLinearMono);
    ASSERT_TRUE(recorder);
    // Each side peaks at 30000, so the in-phase sum reaches 60000, beyond the 16-bit range.
    const std::vector<std::int16_t> loud = Sine(200, 16000, 30000);
    Feed(recorder->microphone(), loud);
    Feed(recorder->playout(), loud);
    recorder->Finish();
    const WavFile wav = ReadWav(dir / "loud.wav");
    // Two in-phase sides of a 200 Hz sine sum to twice full scale: clipped,
    // the mix stays a smooth wave; wrapped, it would jump by about 65536.
    int largest_step = 0;
    for (std::size_t i = 1; i < wav.samples.size(); ++i) {
        largest_step = std::max(largest_step, std::abs(wav.samples[i] - wav.samples[i - 1]));
    }
    EXPECT_LT(largest_step, 20000);
    // Both extremes are expected, so the mix is clipped to exactly the 16-bit limits.
    EXPECT_EQ(*std::min_element(wav.samples.begin(), wav.samples.end()), -32768);
    EXPECT_EQ(*std::max_element(wav.samples.begin(), wav.samples.end()), 32767);
}

TEST_F(RecorderTest, MuLawIsStereoWithSidesApart) {
    auto recorder = CallRecorder::Open(dir / "ulaw.wav", CallRecorder::Format::kMuLawStereo);
    ASSERT_TRUE(recorder);
    // Ten seconds of a call, the playout side stopping two seconds early.
    Feed(recorder->microphone(), Sine(1000, 160000, 8000));
    Feed(recorder->playout(), Sine(440, 128000, 8000));
    recorder->Finish();
    const WavFile wav = ReadWav(dir / "ulaw.wav");
    EXPECT_EQ(wav.info.format, SF_FORMAT_WAV | SF_FORMAT_ULAW);
    EXPECT_EQ(wav.info.channels, 2);
    EXPECT_EQ(wav.info.samplerate, 8000);
    EXPECT_EQ(wav.bytes.size(), 44u + 160000u);
    // Byte 20 is the format tag in the 44-byte header.
    EXPECT_EQ(wav.bytes[20], 7);
    std::vector<std::int16_t> left;
    std::vector<std::int16_t> right;
    // Takes the second second of the recording, frame by frame: even samples are the microphone
    // channel and odd ones are playout.
    for (std::size_t i = 8000; i < 16000; ++i) {
        left.push_back(wav.samples[2 * i]);
        right.push_back(wav.samples[2 * i + 1]);
    }
    EXPECT_GT(GoertzelPower(left, 1000, 8000), 1000 * GoertzelPower(left, 440, 8000));
    EXPECT_GT(GoertzelPower(right, 440, 8000), 1000 * GoertzelPower(right, 1000, 8000));
    // The padding of the short side is µ-law silence.
    EXPECT_EQ(wav.bytes.back(), 0xFF);
}

TEST_F(RecorderTest, MuLawCodes) {
    // The code for zero, 0xFF, is the same one the padded tail of the stereo test ends in.
    EXPECT_EQ(MuLaw(0), 0xFF);
    EXPECT_EQ(MuLaw(-1), 0x7F);
    EXPECT_EQ(MuLaw(32767), 0x80);
    EXPECT_EQ(MuLaw(-32768), 0x00);
    EXPECT_EQ(MuLaw(1000), 0xCE);
}

TEST_F(RecorderTest, SidesWrittenFromTwoThreads) {
    auto recorder = CallRecorder::Open(dir / "threads.wav", CallRecorder::Format::kLinearMono);
    ASSERT_TRUE(recorder);
    const std::vector<std::int16_t> tone = Sine(300, 32000, 1000);
    // Each thread writes 32000 samples to its own side, and the mix must still come to 16000
    // frames.
    std::thread microphone([&] { Feed(recorder->microphone(), tone); });
    std::thread playout([&] { Feed(recorder->playout(), tone); });
    microphone.join();
    playout.join();
    recorder->Finish();
    EXPECT_EQ(ReadWav(dir / "threads.wav").info.frames, 16000);
}

TEST_F(RecorderTest, CallRecordingThroughTheKit) {
    FakeKit kit;
    CallMedia call(kit.Interfaces(), nullptr);
    // The recording starts on a call with a channel, and both kit recorder streams are then set
    // until stopping clears them. 1600 samples per side give 800 frames.
    call.channel.Create();
    ASSERT_TRUE(
        StartRecording(call, (dir / "kit.wav").string(), CallRecorder::Format::kLinearMono));
    ASSERT_NE(kit.playout_recorder, nullptr);
    ASSERT_NE(kit.microphone_recorder, nullptr);
    Feed(*kit.microphone_recorder, Sine(1000, 1600, 8000));
    Feed(*kit.playout_recorder, Sine(1000, 1600, 8000));
    EXPECT_TRUE(StopRecording(call));
    EXPECT_EQ(kit.playout_recorder, nullptr);
    EXPECT_EQ(kit.microphone_recorder, nullptr);
    EXPECT_EQ(ReadWav(dir / "kit.wav").info.frames, 800);
}

// A recording that cannot start answers so, and leaves nothing recording
// and no file written through a link.
TEST_F(RecorderTest, ARecordingThatCannotStartIsRefused) {
    const std::filesystem::path target = dir / "target.wav";
    // link.wav points at target.wav, which does not exist, so the final check shows that no
    // recording followed the link.
    std::filesystem::create_symlink(target, dir / "link.wav");
    struct Case {
        const char* what;
        std::string path;
        bool kit_has_files;
        int microphone_result;
    };
    const Case cases[] = {
        {"a missing folder", (dir / "no" / "such" / "dir.wav").string(), true, 0},
        {"a device that takes nothing", "/dev/full", true, 0},
        {"a symbolic link", (dir / "link.wav").string(), true, 0},
        {"a kit without files", (dir / "nokit.wav").string(), false, 0},
        {"a kit refusing the microphone side", (dir / "refused.wav").string(), true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeKit kit;
        kit.microphone_recording_result = c.microphone_result;
        KitInterfaces interfaces = kit.Interfaces();
        // A null file slot stands for a kit without file support.
        if (!c.kit_has_files) interfaces.file = nullptr;
        CallMedia call(interfaces, nullptr);
        call.channel.Create();
        EXPECT_FALSE(StartRecording(call, c.path, CallRecorder::Format::kLinearMono));
        EXPECT_EQ(call.recorder, nullptr);
        EXPECT_EQ(kit.playout_recorder, nullptr);
        EXPECT_EQ(kit.microphone_recorder, nullptr);
        EXPECT_FALSE(StopRecording(call)) << "nothing to stop";
    }
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(RecorderTest, IsCreatedWithModeSixHundred) {
    // A umask of 0 lets the mode Open requests show unmasked, and the old mask is restored right
    // after Open.
    const mode_t old_mask = umask(0);
    auto recorder = CallRecorder::Open(dir / "private.wav", CallRecorder::Format::kLinearMono);
    umask(old_mask);
    ASSERT_TRUE(recorder);
    EXPECT_TRUE(recorder->Finish());
    EXPECT_EQ(std::filesystem::status(dir / "private.wav").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// A file that stops taking frames ends the recording there: what it holds
// is a whole WAV file whose header claims no more, later frames are
// dropped, and the recording is not reported as written.
TEST_F(RecorderTest, ARecordingWhoseWritesFailStopsThereAndIsNotASuccess) {
    // Repeated for each way FileSqueeze can make the file stop taking data.
    for (const auto kind : peers::FileSqueeze::AvailableKinds()) {
        SCOPED_TRACE(peers::FileSqueeze::Name(kind));
        peers::FileSqueeze squeeze(kind, "squeezed.wav");
        FakeKit kit;
        CallMedia call(kit.Interfaces(), nullptr);
        call.channel.Create();
        ASSERT_TRUE(StartRecording(call, squeeze.file(), CallRecorder::Format::kMuLawStereo));
        const std::vector<std::int16_t> second = Sine(1000, 16000, 8000);
        // Writes one second per side (16000 samples, 8000 frames) straight into the kit's stored
        // streams, ignoring each write's result.
        const auto feed = [&] {
            for (std::size_t at = 0; at + 160 <= second.size(); at += 160) {
                kit.microphone_recorder->Write(second.data() + at, 320);
                kit.playout_recorder->Write(second.data() + at, 320);
            }
        };
        // The first second goes in while writes succeed and the second meets the squeezed file.
        // The third comes after the release and must still be dropped.
        feed();
        squeeze.Squeeze();
        feed();
        squeeze.Release();
        feed();
        EXPECT_FALSE(StopRecording(call));

        const WavFile wav = ReadWav(squeeze.file());
        ASSERT_GE(wav.bytes.size(), 44u);
        // Both size fields must match what the file really holds, so the header claims no frame
        // that was not written.
        EXPECT_EQ(Le32(wav.bytes, 40), wav.bytes.size() - 44);
        EXPECT_EQ(Le32(wav.bytes, 4), wav.bytes.size() - 8);
        EXPECT_GE(wav.info.frames, 8000) << "the first second is kept";
        EXPECT_LT(wav.info.frames, 16000) << "frames after the failed write are dropped";
    }
}

}  // namespace
}  // namespace telvane::media
