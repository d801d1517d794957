#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/settings_access.h"
#include "settings/setting_schema.h"
#include "settings/settings_config.h"
#include "settings/settings_store.h"
#include "temp_home.h"

namespace fs = std::filesystem;

namespace {

std::string Quoted(const std::string& text) {
    return "'" + text + "'";
}

int RunQuietly(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

std::string Read(const fs::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// The program's settings of one start: opened over the demo's file with the
// program's schema, closed (and so written) when it goes.
class ProgramSettings {
  public:
    explicit ProgramSettings(const spSettingsFiles& files) {
        CreateSettingsConfig("Varnistrale", "Varnistrale Labs", files);
        m_ready = g_settings.Init(g_setting_defs.data());
    }
    ~ProgramSettings() {
        g_settings.Reset();
        DestroySettingsConfig();
    }
    bool ready() const { return m_ready; }

  private:
    bool m_ready = false;
};

class DemoSettings : public ::testing::Test {
  protected:
    DemoSettings() {
        m_files = DefaultSettingsFiles("Varnistrale");
        m_files.global_file = m_home.path() + "/etc-xdg/Varnistrale/Varnistrale.conf";
        fs::create_directories(fs::path(m_files.user_file.utf8_string()).parent_path());
    }

    // scripts/run.sh's settings step.
    int Step(int port, const std::string& language = "") const {
        std::string command = std::string(PYTHON) + " " + Quoted(DEMO_SETTINGS_SCRIPT) + " " +
                              Quoted(m_files.user_file.utf8_string()) + " " + std::to_string(port);
        if (!language.empty()) command += " " + Quoted(language);
        return RunQuietly(command);
    }

    TempHome m_home;
    spSettingsFiles m_files;
};

// The demo started twice: what the user did in the first run (a number
// dialled, Spanish chosen, the login remembered, the window moved, tracing
// on) is there in the second, and only the proxy follows the demo's port.
TEST_F(DemoSettings, SecondStartKeepsWhatTheFirstRunStored) {
    ASSERT_EQ(Step(5070), 0);
    {
        ProgramSettings first(m_files);
        ASSERT_TRUE(first.ready());
        EXPECT_EQ(SettingText(SID_SIP_PROXY), "127.0.0.1");
        EXPECT_EQ(SettingInt(SID_SIP_PROXY_PORT), 5070);
        EXPECT_FALSE(SettingBool(SID_ENABLE_BACKUP_SIP_PROXY));
        EXPECT_TRUE(SettingBool(SID_SHOW_CALL_LENGTH));
        EXPECT_TRUE(SettingBool(SID_SAVE_CALL_HISTORY));
        EXPECT_EQ(SettingText(SID_LANGUAGE), "en");

        g_settings.SetString(SID_RECENT_NUMBER_FIRST, "+1   1002       | 00:04 | United States",
                             false);
        g_settings.SetString(SID_LANGUAGE, "es", true);
        g_settings.SetBool(SID_LOGIN_SAVE_USERNAME, true);
        g_settings.SetString(SID_LOGIN_USERNAME, "1001", true);
        g_settings.SetInt(SID_MAIN_X, 480);
        g_settings.SetBool(SID_ENABLE_TRACE, true);
        g_settings.SetBool(SID_SAVE_CALL_HISTORY, false);
    }
    const std::string after_first_run = Read(m_files.user_file.utf8_string());

    ASSERT_EQ(Step(5070), 0);
    EXPECT_EQ(Read(m_files.user_file.utf8_string()), after_first_run) << "nothing to change";

    ASSERT_EQ(Step(5080), 0);
    ProgramSettings second(m_files);
    ASSERT_TRUE(second.ready());
    EXPECT_EQ(SettingText(SID_RECENT_NUMBER_FIRST), "+1   1002       | 00:04 | United States");
    EXPECT_EQ(SettingText(SID_LANGUAGE), "es");
    EXPECT_TRUE(SettingBool(SID_LOGIN_SAVE_USERNAME));
    EXPECT_EQ(SettingText(SID_LOGIN_USERNAME), "1001");
    EXPECT_EQ(SettingInt(SID_MAIN_X), 480);
    EXPECT_TRUE(SettingBool(SID_ENABLE_TRACE));
    EXPECT_FALSE(SettingBool(SID_SAVE_CALL_HISTORY)) << "the user's choice, not the demo's";
    EXPECT_EQ(SettingInt(SID_SIP_PROXY_PORT), 5080);
    EXPECT_EQ(SettingText(SID_SIP_PROXY), "127.0.0.1");
    EXPECT_EQ(fs::status(m_files.user_file.utf8_string()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// A language asked for is the program's from then on, on new settings and
// on kept ones alike; a code that is none is refused and changes nothing.
TEST_F(DemoSettings, AskedLanguageIsStoredAndStays) {
    ASSERT_EQ(Step(5070, "es"), 0);
    {
        ProgramSettings first(m_files);
        EXPECT_EQ(SettingText(SID_LANGUAGE), "es");
        EXPECT_TRUE(SettingBool(SID_SHOW_CALL_LENGTH));
    }
    ASSERT_EQ(Step(5070), 0);
    {
        ProgramSettings second(m_files);
        EXPECT_EQ(SettingText(SID_LANGUAGE), "es");
    }
    const std::string before = Read(m_files.user_file.utf8_string());
    EXPECT_NE(Step(5070, "es\n[Network]"), 0);
    EXPECT_NE(Step(0), 0);
    EXPECT_EQ(Read(m_files.user_file.utf8_string()), before);
    ASSERT_EQ(Step(5070, "en"), 0);
    ProgramSettings third(m_files);
    EXPECT_EQ(SettingText(SID_LANGUAGE), "en");
}

// The build's copy of the program folder: the shipped files always, the
// brand file only while the folder has none or the shipped one is newer.
TEST(ProgramFolderCopy, BrandFileChangedInTheFolderStaysUntilTheShippedOneChanges) {
    TempHome home;
    const fs::path shipped = fs::path(home.path()) / "resources";
    const fs::path program = fs::path(home.path()) / "bin";
    const auto copy = [&] {
        return RunQuietly(std::string(CMAKE_PROGRAM) + " -DSOURCE=" + Quoted(shipped.string()) +
                          " -DDESTINATION=" + Quoted(program.string()) + " -P " +
                          Quoted(PROGRAM_FILES_SCRIPT));
    };
    const auto age = [](const fs::path& file, int seconds) {
        fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::seconds(seconds));
    };
    Write(shipped / "Settings.xrc", "<DIALER_TYPE>full</DIALER_TYPE>");
    Write(shipped / "strings.xrc", "first strings");
    Write(shipped / "skin/panel.png", "picture");
    age(shipped / "Settings.xrc", 60);
    age(shipped / "strings.xrc", 60);

    ASSERT_EQ(copy(), 0);
    EXPECT_EQ(Read(program / "Settings.xrc"), "<DIALER_TYPE>full</DIALER_TYPE>");
    EXPECT_EQ(Read(program / "skin/panel.png"), "picture");

    // The user tries the minimal style; the shipped strings change.
    Write(program / "Settings.xrc", "<DIALER_TYPE>minimal</DIALER_TYPE>");
    Write(shipped / "strings.xrc", "second strings");
    ASSERT_EQ(copy(), 0);
    EXPECT_EQ(Read(program / "Settings.xrc"), "<DIALER_TYPE>minimal</DIALER_TYPE>");
    EXPECT_EQ(Read(program / "strings.xrc"), "second strings");

    // The shipped brand file changes: the folder takes it.
    Write(shipped / "Settings.xrc", "<DIALER_TYPE>full</DIALER_TYPE><NEW/>");
    ASSERT_EQ(copy(), 0);
    EXPECT_EQ(Read(program / "Settings.xrc"), "<DIALER_TYPE>full</DIALER_TYPE><NEW/>");

    // Removed from the folder: copied again.
    fs::remove(program / "Settings.xrc");
    ASSERT_EQ(copy(), 0);
    EXPECT_EQ(Read(program / "Settings.xrc"), "<DIALER_TYPE>full</DIALER_TYPE><NEW/>");
    EXPECT_FALSE(fs::exists(program / ".brand"));
}

}  // namespace
