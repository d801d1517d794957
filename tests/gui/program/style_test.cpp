#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "desktop_tools.h"
#include "program_fixture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class StyleTest : public ProgramFixture {
  protected:
    StyleTest() : ProgramFixture("style_gui") {}

    // The demo's style step on a program folder's brand file.
    static int DemoStyle(const fs::path& folder, const std::string& style) {
        return std::system(("'" DEMO_STYLE_SCRIPT "' '" + (folder / "Settings.xrc").string() +
                            "' " + style + " >/dev/null 2>&1")
                               .c_str());
    }

    // Starts the program of folder, logs in and takes pictures of both
    // windows; the main window's size.
    desktop::Point LogInAndShow(const fs::path& folder, const std::string& name) {
        peers::ChildProcess program;
        Start(program, folder, name + ".log");
        const std::string login = desktop::WaitForWindow(kLoginTitle, 20s);
        EXPECT_FALSE(login.empty()) << program.Log();
        if (login.empty()) return {};
        desktop::Screenshot(name + "_login");
        LogIn(login);
        const std::string main = desktop::WaitForWindow(kMainTitle, 20s);
        EXPECT_FALSE(main.empty()) << program.Log();
        if (main.empty()) return {};
        desktop::Screenshot(name + "_main");
        const desktop::Point size = desktop::Size(main);
        EXPECT_TRUE(ExitedWith(program.Stop(10s), 0));
        return size;
    }
};

constexpr char kMismatch[] = "does not match the layout";

}  // namespace

// The demo's style step switches the style and its layout together, to
// minimal and back to full: each start shows one style whole, as a brand
// made for that style does, and full is the shipped brand file again.
TEST_F(StyleTest, DemoStyleSwitchesTheStyleWithItsLayout) {
    peers::ServiceStub service(DemoService());
    PointAt(service, "EnableTrace=1\n");
    const fs::path folder = ProgramFolder({});
    const fs::path minimal_brand =
        ProgramFolder({{"DIALER_TYPE", "minimal"}, {"GUI_RESOURCE_FILENAME", "skin_minimal.xrc"}});

    ASSERT_EQ(DemoStyle(folder, "minimal"), 0);
    EXPECT_TRUE(peers::ReadFile(folder / "Settings.xrc") ==
                peers::ReadFile(minimal_brand / "Settings.xrc"))
        << "not the minimal style with its layout";
    const desktop::Point minimal = LogInAndShow(folder, "demo_style_minimal");

    ASSERT_EQ(DemoStyle(folder, "full"), 0);
    EXPECT_TRUE(peers::ReadFile(folder / "Settings.xrc") == peers::ReadFile(SHIPPED_BRAND))
        << "full is not the shipped brand file again";
    const desktop::Point full = LogInAndShow(folder, "demo_style_full");

    EXPECT_NE(minimal.x, full.x) << "the same main window in both styles";
    EXPECT_EQ(TraceText().find(kMismatch), std::string::npos);
    EXPECT_NE(DemoStyle(folder, "compact"), 0);
}

// The style step leaves a brand file without both of its values as it is
// and fails, saying so; a brand file that is a symbolic link stays one,
// and its target gets the style.
TEST_F(StyleTest, DemoStyleRefusesABrandWithoutItsValuesAndEditsALinksTarget) {
    const std::string shipped = peers::ReadFile(SHIPPED_BRAND);
    for (const std::string key : {"DIALER_TYPE", "GUI_RESOURCE_FILENAME"}) {
        SCOPED_TRACE(key);
        std::string text = shipped;
        const auto at = text.find("name=\"" + key + "\"");
        ASSERT_NE(at, std::string::npos);
        const auto line = text.rfind('\n', at) + 1;
        text.erase(line, text.find('\n', at) + 1 - line);
        const fs::path folder = m_home / ("without_" + key);
        fs::create_directories(folder);
        peers::WriteFile(folder / "Settings.xrc", text);
        EXPECT_NE(DemoStyle(folder, "minimal"), 0);
        EXPECT_TRUE(peers::ReadFile(folder / "Settings.xrc") == text) << "the file changed";
    }

    const fs::path target = m_home / "brands" / "Settings.xrc";
    fs::create_directories(target.parent_path());
    peers::WriteFile(target, shipped);
    const fs::path linked = m_home / "linked";
    fs::create_directories(linked);
    fs::create_symlink(target, linked / "Settings.xrc");
    const fs::path minimal_brand =
        ProgramFolder({{"DIALER_TYPE", "minimal"}, {"GUI_RESOURCE_FILENAME", "skin_minimal.xrc"}});
    ASSERT_EQ(DemoStyle(linked, "minimal"), 0);
    EXPECT_TRUE(fs::is_symlink(linked / "Settings.xrc")) << "the link became a file";
    EXPECT_TRUE(peers::ReadFile(target) == peers::ReadFile(minimal_brand / "Settings.xrc"))
        << "the link's target is not the minimal style with its layout";
}

// A brand file whose style is minimal over the full layout runs the full
// style whole and says so: its save box shows what is remembered, and
// unticked, nothing of the PIN is kept.
TEST_F(StyleTest, StyleThatDisagreesWithTheLayoutFollowsTheLayout) {
    peers::ServiceStub service(DemoService());
    PointAt(service, "EnableTrace=1\n[Login]\nSaveUsername=1\nSavePassword=1\n");
    const fs::path folder = ProgramFolder({{"DIALER_TYPE", "minimal"}});
    peers::ChildProcess program;
    Start(program, folder);
    const std::string login = desktop::WaitForWindow(kLoginTitle, 20s);
    ASSERT_FALSE(login.empty()) << program.Log();
    EXPECT_TRUE(TraceShows("DIALER_TYPE \"minimal\" does not match the layout \"skin.xrc\""))
        << TraceText();
    desktop::Type(login, "1001");
    desktop::Keys(login, "Tab");
    desktop::Type(login, "1234");
    desktop::Keys(login, "Tab space");  // the remember box, ticked as stored: unticked
    desktop::Screenshot("style_mismatch_login");
    desktop::Keys(login, "Return");
    ASSERT_FALSE(desktop::WaitForWindow(kMainTitle, 20s).empty()) << program.Log();
    EXPECT_TRUE(ExitedWith(program.Stop(10s), 0));
    const std::string settings = Settings();
    EXPECT_EQ(settings.find("SavePassword=1"), std::string::npos) << settings;
    const auto pin = settings.find("LoginPassword=");
    if (pin != std::string::npos) {
        EXPECT_EQ(settings.compare(pin, 15, "LoginPassword=\n"), 0) << settings;
    }
}

// The minimal style's error panel after a refused login leaves on the
// keyboard too: Return, Space on its button, which has the focus, and
// Return after Tab. Each goes back to the login panel without a request.
TEST_F(StyleTest, MinimalErrorPanelLeavesOnTheKeyboard) {
    peers::ServiceStub service(DemoService());
    PointAt(service);
    const fs::path folder =
        ProgramFolder({{"DIALER_TYPE", "minimal"}, {"GUI_RESOURCE_FILENAME", "skin_minimal.xrc"}});
    peers::ChildProcess program;
    Start(program, folder);
    const std::string login = desktop::WaitForWindow(kLoginTitle, 20s);
    ASSERT_FALSE(login.empty()) << program.Log();
    for (const char* keys : {"Return", "space", "Tab Return"}) {
        SCOPED_TRACE(keys);
        desktop::Keys(login, "ctrl+a");
        desktop::Type(login, "1001");
        desktop::Keys(login, "Tab ctrl+a");
        desktop::Type(login, "9999");
        desktop::Keys(login, "Return");
        const std::string failed = desktop::WaitForWindow(kNotLoggedInTitle, 10s);
        ASSERT_FALSE(failed.empty()) << program.Log();
        // A user's pause before the key.
        desktop::Screenshot(std::string("minimal_login_failed_") + keys[0]);
        desktop::Keys(failed, keys);
        EXPECT_FALSE(desktop::WaitForWindow(kLoginTitle, 5s).empty());
        EXPECT_TRUE(desktop::WaitForWindow(kLoggingInTitle, 300ms).empty());
    }
    EXPECT_TRUE(ExitedWith(program.Stop(10s), 0));
}
