#include "sound/sound_devices.h"

#include <gtest/gtest.h>

#include <filesystem>

// Runs after the player test's environment has installed the ALSA file device,
// the only sound device there is, and no sound card.
TEST(SoundDevices, NamesAreFoundExactly) {
    const int device = FindPlaybackDevice("sptest");
    ASSERT_GE(device, 0);
    EXPECT_EQ(GetPlaybackDeviceName(device), "sptest");
    EXPECT_EQ(FindPlaybackDevice("SPTEST"), -1);
    EXPECT_EQ(FindPlaybackDevice("sptes"), -1);
    EXPECT_EQ(FindPlaybackDevice(""), -1);
    EXPECT_EQ(GetPlaybackDeviceName(-1), "");
    EXPECT_EQ(GetPlaybackDeviceName(GetPlaybackDeviceCount()), "");
    EXPECT_EQ(GetRecordDeviceName(GetRecordDeviceCount()), "");
}

TEST(SoundDevices, NoSoundCardMeansNoMixer) {
    if (std::filesystem::exists("/dev/snd")) GTEST_SKIP() << "this machine has sound cards";
    EXPECT_EQ(GetDefaultPlaybackMixerId(), -1);
    EXPECT_EQ(GetDefaultRecordMixerId(), -1);
}
