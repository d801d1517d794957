/*
 * Checks how playback and record devices are looked up by name and index, how a card number is
 * read out of a device name, and that no mixer is found without sound cards. Lookup by name is
 * exact, so case changes, prefixes and the empty name all give -1, and any index outside the
 * device list gives an empty name.
 */
#include "sound/sound_devices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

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
    // Valid indices run from 0 to count minus one, so the count itself names no device.
    EXPECT_EQ(GetPlaybackDeviceName(GetPlaybackDeviceCount()), "");
    EXPECT_EQ(GetRecordDeviceName(GetRecordDeviceCount()), "");
}

TEST(SoundDevices, HardwareDeviceNamesCarryTheirCard) {
    // Only a name ending in "(hw:N,M)" or "(plughw:N,M)" gives N. A missing device number, a card
    // that is not a non-negative number, text after the closing parenthesis or a card number
    // beyond int range all give -1.
    const std::pair<const char*, int> cases[] = {
        {"HDA Intel PCH: ALC892 Analog (hw:0,0)", 0},
        {"HDA Intel PCH: ALC892 Alt Analog (hw:0,2)", 0},
        {"USB Audio Device: - (hw:1,0)", 1},
        {"HDA NVidia: HDMI 3 (plughw:12,8)", 12},
        {"pulse", -1},
        {"default", -1},
        {"sptest", -1},
        {"Card (2): x", -1},
        {"Card: x (hw:a,0)", -1},
        {"Card: x (hw:1)", -1},
        {"Card: x (hw:-1,0)", -1},
        {"Card: x (hw:1,0) ", -1},
        {"(hw:99999999999,0)", -1},
        {"", -1},
    };
    for (const auto& [name, card] : cases) EXPECT_EQ(CardOfDeviceName(name), card) << name;
}

TEST(SoundDevices, NoSoundCardMeansNoMixer) {
    if (std::filesystem::exists("/dev/snd")) GTEST_SKIP() << "this machine has sound cards";
    EXPECT_EQ(GetDefaultPlaybackMixerId(), -1);
    EXPECT_EQ(GetDefaultRecordMixerId(), -1);
}
