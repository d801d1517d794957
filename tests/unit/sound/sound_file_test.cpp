/*
 * Checks how a sound setting becomes a file path. Surrounding spaces are trimmed, a relative path
 * is joined to the program folder and an absolute one is kept. With the third argument true, the
 * resource file under the program folder comes back instead. The settings config must exist before
 * Init, and both are torn down at the end.
 */
#include "sound/sound_file.h"

#include <gtest/gtest.h>

#include "brand/global_settings.h"
#include "settings/setting_ids.h"
#include "settings/setting_schema.h"
#include "settings/settings_config.h"
#include "settings/settings_store.h"
#include "temp_home.h"

TEST(ResolveSoundFile, RelativePathsStartInTheProgramFolder) {
    TempHome home;
    home.WriteFile(
        home.Files().user_file,
        "[Sounds]\nDialToneWave=  tones/dial.wav  \nStartupSound=/usr/share/start.wav\n");
    CreateSettingsConfig("Test Phone", "Test Vendor", home.Files());
    auto table = g_setting_defs;
    ASSERT_TRUE(g_settings.Init(table.data()));
    GetGlobalSettings()->m_program_directory = "/opt/phone/";

    wxString path;
    ResolveSoundFile(path, SID_DIAL_TONE_WAVE, false);
    EXPECT_EQ(path, "/opt/phone/tones/dial.wav");
    ResolveSoundFile(path, SID_DIAL_TONE_WAVE, true);
    EXPECT_EQ(path, "/opt/phone/resource/dialtone.wav");
    ResolveSoundFile(path, SID_STARTUP_SOUND, false);
    EXPECT_EQ(path, "/usr/share/start.wav");

    g_settings.Reset();
    DestroySettingsConfig();
}
