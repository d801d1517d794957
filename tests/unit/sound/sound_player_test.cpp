/*
 * Plays WAV files through the ALSA file device and compares what the device received with the
 * samples written. A global environment creates the device and the toolkit once for the run. Each
 * test then finds the "sptest" device by name, writes its files into the device's folder and plays
 * them. Async tests pump pending toolkit events while waiting for the clip count to reach a
 * target.
 */
#include "sound/sound_player.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "alsa_file_device.h"
#include "sound/sound_devices.h"
#include "wave_bytes.h"

using namespace wave_bytes;
using Clock = std::chrono::steady_clock;

namespace {

// One toolkit initialisation and one ALSA configuration for the whole program:
// both are process-wide.
class SoundEnvironment : public ::testing::Environment {
  public:
    // The file device is made before the toolkit and released after it, in reverse order in
    // TearDown.
    void SetUp() override {
        device = std::make_unique<AlsaFileDevice>();
        initializer = std::make_unique<wxInitializer>();
    }
    void TearDown() override {
        initializer.reset();
        device.reset();
    }
    // Static, so fixtures and tests reach the device through the class without holding the
    // environment object.
    static inline std::unique_ptr<AlsaFileDevice> device;
    std::unique_ptr<wxInitializer> initializer;
};

// Registering at namespace scope hands the environment to gtest before main runs tests, so SetUp
// has run before any test body.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new SoundEnvironment);

class SoundPlayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(wxAppConsole::GetInstance());
        device = FindPlaybackDevice("sptest");
        ASSERT_GE(device, 0) << "the test ALSA device is missing";
    }
    // Files go into the device's own folder, the one SoundEnvironment::device->Dir() names.
    std::string WriteWave(const std::string& name, const std::string& bytes) {
        const std::string path = SoundEnvironment::device->Dir() + "/" + name;
        Write(path, bytes);
        return path;
    }
    // Runs pending events until the condition holds or the time is up.
    template <typename Condition>
    bool RunUntil(Condition condition, std::chrono::milliseconds limit) {
        // The condition is checked once more after the loop, so a condition met right at the
        // deadline still counts. Events are pumped every 5 ms.
        const auto end = Clock::now() + limit;
        while (!condition() && Clock::now() < end) {
            wxAppConsole::GetInstance()->ProcessPendingEvents();
            wxMilliSleep(5);
        }
        return condition();
    }
    int device = -1;
};

std::vector<int16_t> Ramp(size_t count) {
    std::vector<int16_t> samples(count);
    // Computed in size_t and cut to 16 bits. For example, i=0 gives -9000 and i=1600 gives
    // 50200-65536 = -15336. Neighbouring samples differ by 37, so a lost or moved sample changes
    // the byte comparison.
    for (size_t i = 0; i < count; ++i) samples[i] = static_cast<int16_t>(i * 37 - 9000);
    return samples;
}

}  // namespace

TEST_F(SoundPlayerTest, PlaySyncReachesTheDeviceByteForByte) {
    const auto samples = Ramp(1601);  // 0.2 s at 8 kHz, not a whole number of slices
    const auto path = WriteWave("ramp.wav", PcmWave(samples));
    GetSoundPlayer().PlaySync(path, device);
    EXPECT_EQ(SoundEnvironment::device->Played(), Samples(samples));
}

TEST_F(SoundPlayerTest, PlaySyncReturnsAtOnceForFilesItCannotPlay) {
    // A file with a format chunk but no data chunk, which the player cannot play.
    const auto no_data = WriteWave("nodata.wav", Riff(Chunk("fmt ", PcmFormat(1, 8000))));
    for (const std::string& path : {std::string("/nonexistent/dial.wav"), no_data}) {
        const auto start = Clock::now();
        GetSoundPlayer().PlaySync(path, device);
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500)) << path;
    }
    // PlayAsync gives -1 instead of a clip number for a file it cannot play.
    EXPECT_EQ(GetSoundPlayer().PlayAsync(no_data, device, false), -1);
    EXPECT_EQ(GetSoundPlayer().PlayAsync("/nonexistent/dial.wav", device, false), -1);
}

TEST_F(SoundPlayerTest, PlaySyncRefusesASecondCallWhileItPlays) {
    const auto outer = Ramp(4000);
    const auto outer_path = WriteWave("outer.wav", PcmWave(outer));
    const auto inner_path = WriteWave("inner.wav", PcmWave(std::vector<int16_t>(800, 5)));
    bool nested_ran = false;
    // CallAfter only queues the lambda. It runs while the outer PlaySync processes events, which
    // nested_ran confirms, and its own PlaySync must then do nothing.
    wxAppConsole::GetInstance()->CallAfter([&] {
        nested_ran = true;
        GetSoundPlayer().PlaySync(inner_path, device);
    });
    GetSoundPlayer().PlaySync(outer_path, device);
    EXPECT_TRUE(nested_ran);
    // A second stream on the device would have truncated the file.
    EXPECT_EQ(SoundEnvironment::device->Played(), Samples(outer));
}

TEST_F(SoundPlayerTest, AsyncClipsAreNumberedAndStoppedThroughTheDoneHandler) {
    auto& player = GetSoundPlayer();
    const int device = FindPlaybackDevice("sploop");
    ASSERT_GE(device, 0);
    const auto path = WriteWave("loop.wav", PcmWave(Ramp(400)));  // 50 ms, looped
    // The third argument true makes the clip loop.
    const int first = player.PlayAsync(path, device, true);
    const int second = player.PlayAsync(path, device, true);
    ASSERT_GE(first, 0);
    // Clip numbers rise by one with each call.
    EXPECT_EQ(second, first + 1);
    // Looping clips never end by themselves.
    EXPECT_FALSE(
        RunUntil([&] { return player.GetAsyncClipCount() == 0; }, std::chrono::milliseconds(100)));
    // The count falls only once pending events are processed, so the test waits through RunUntil.
    player.Stop(first);
    EXPECT_TRUE(
        RunUntil([&] { return player.GetAsyncClipCount() == 1; }, std::chrono::milliseconds(2000)));
    player.Stop(12345);  // unknown: nothing happens
    // Stop(-1) ends the remaining clip, since the count then reaches zero.
    player.Stop(-1);
    EXPECT_TRUE(
        RunUntil([&] { return player.GetAsyncClipCount() == 0; }, std::chrono::milliseconds(2000)));
    // Numbers are not reused.
    const int third = player.PlayAsync(path, device, false);
    EXPECT_EQ(third, second + 1);
    // The third clip does not loop, so it ends by itself.
    EXPECT_TRUE(
        RunUntil([&] { return player.GetAsyncClipCount() == 0; }, std::chrono::milliseconds(2000)));
}

TEST_F(SoundPlayerTest, NoSuchDeviceIsRefused) {
    const auto path = WriteWave("short.wav", PcmWave(Ramp(80)));
    // Index 99 is past the device list: PlayAsync refuses it and PlaySync returns within 500 ms.
    EXPECT_EQ(GetSoundPlayer().PlayAsync(path, 99, false), -1);
    const auto start = Clock::now();
    GetSoundPlayer().PlaySync(path, 99);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
}
