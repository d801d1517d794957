#include <wx/choice.h>
#include <wx/msgdlg.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/settings_access.h"
#include "settings_fixture.h"
#include "wx_printers.h"

namespace {

namespace fs = std::filesystem;

// Devices that play and record into nothing: "sptest", "sploop", and the
// system's default, which is neither the first nor named like either.
const bool g_devices = [] {
    const fs::path folder =
        fs::temp_directory_path() / ("sp_settings_alsa_" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path conf = folder / "asoundrc";
    std::ofstream(conf) << "pcm.sptest {\n  type file\n  slave.pcm \"null\"\n  file \"/dev/null\"\n"
                           "  format \"raw\"\n}\n"
                        << "pcm.sploop {\n  type file\n  slave.pcm \"null\"\n  file \"/dev/null\"\n"
                           "  format \"raw\"\n}\n"
                        << "pcm.!default sploop\n";
    setenv("ALSA_CONFIG_PATH", ("/usr/share/alsa/alsa.conf:" + conf.string()).c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    return true;
}();

class SettingsSoundTest : public SettingsWindowFixture {};

}  // namespace

// A stored device that is not there (or none stored) shows the system's
// default device, which OK then keeps; a stored one that is there shows
// itself. Both styles.
TEST_F(SettingsSoundTest, DevicesShowTheStoredNameElseTheSystemDefault) {
    ASSERT_TRUE(g_devices);
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {{"", "default"}, {"USB headset", "default"}, {"sptest", "sptest"}};
    for (const bool minimal : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << (minimal ? "minimal " : "full ") << c.stored);
            g_settings.SetString(SID_RECORD_DEV, c.stored, false);
            g_settings.SetString(SID_PLAYBACK_DEV, c.stored, false);
            g_settings.SetString(SID_SIP_PROXY, "127.0.0.1", false);
            Open(minimal);
            // The minimal style shows the choices of its options panel.
            wxWindow* root = minimal ? Get<wxWindow>("ID_PANEL_OPTIONS") : m_window;
            for (const char* id : {"ID_CHOICE_MIC", "ID_CHOICE_SPK"}) {
                auto* choice = dynamic_cast<wxChoice*>(root->FindWindow(XRCID(id)));
                ASSERT_NE(choice, nullptr);
                EXPECT_EQ(choice->GetStringSelection(), c.shown) << id;
                EXPECT_EQ(choice->FindString(""), wxNOT_FOUND) << id;
            }
            {
                ScriptedMessageBoxes boxes;
                ClickOk();
                EXPECT_TRUE(boxes.shown.empty());
            }
            EXPECT_EQ(SettingText(SID_RECORD_DEV), c.shown);
            EXPECT_EQ(SettingText(SID_PLAYBACK_DEV), c.shown);
            Close();
        }
    }
}
