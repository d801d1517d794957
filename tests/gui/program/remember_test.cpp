// What the program keeps of a user in its settings file, and what it must
// not keep: the login's account number and PIN as the user chose, and on a
// computer that other people use, no dialled number.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "desktop_tools.h"
#include "program_fixture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Whether the settings file holds key with a non-empty value.
bool Holds(const std::string& settings, const std::string& key) {
    const auto at = settings.find("\n" + key + "=");
    return at != std::string::npos && settings.compare(at + key.size() + 2, 1, "\n") != 0;
}

class RememberTest : public ProgramFixture {
  protected:
    RememberTest() : ProgramFixture("remember_gui") {
        // No sound card here: the kit takes its null device.
        setenv("VOICEKIT_AUDIO_DEVICE", "null", 1);
    }

    fs::path StyleFolder(const std::string& style) {
        if (style == "full") return PROGRAM_DIR;
        return ProgramFolder(
            {{"DIALER_TYPE", "minimal"}, {"GUI_RESOURCE_FILENAME", "skin_minimal.xrc"}});
    }

    // Types the account number and PIN, presses keys (the save choice and
    // the login) and waits for the main window.
    static std::string LogInWith(const std::string& login, const std::string& keys) {
        desktop::Keys(login, "ctrl+a");
        desktop::Type(login, "1001");
        desktop::Keys(login, "Tab ctrl+a");
        desktop::Type(login, "1234");
        desktop::Keys(login, keys);
        return desktop::WaitForWindow(kMainTitle, 20s);
    }
};

}  // namespace

// Logged in remembered, logged out, then in again with the choice to be
// remembered turned off in the login window: the PIN and the account number
// leave the settings file, and the full style's auto-login box, which
// follows the choice, stores no automatic login either.
TEST_F(RememberTest, LoginNoLongerRememberedLeavesNoPinInTheFile) {
    peers::ServiceStub service(DemoService());
    const struct {
        const char* style;
        const char* remember;  // from the PIN field: choose to be remembered
        const char* forget;    // from the account field: choose not to be
    } cases[] = {
        {"full", "Tab space", "Tab Tab space"},
        // The radio button takes the focus on the choice shown; Up selects
        // the one that remembers, Down the other. Return on either logs in.
        {"minimal", "Tab Up", "Tab Tab Down"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        PointAt(service);
        const fs::path folder = StyleFolder(c.style);
        peers::ChildProcess program;
        Start(program, folder, std::string(c.style) + ".log");
        const std::string login = desktop::WaitForWindow(kLoginTitle, 20s);
        ASSERT_FALSE(login.empty()) << program.Log();
        std::string main = LogInWith(login, c.remember + std::string(" Return"));
        ASSERT_FALSE(main.empty()) << program.Log();
        std::string settings = Settings();
        EXPECT_TRUE(Holds(settings, "LoginUsername")) << settings;
        EXPECT_TRUE(Holds(settings, "LoginPassword")) << settings;

        desktop::Keys(main, "alt+a o");
        const std::string again = desktop::WaitForWindow(kLoginTitle, 10s);
        ASSERT_FALSE(again.empty()) << "log out shows the login";
        desktop::Keys(again, c.forget);
        desktop::Screenshot(std::string("login_remember_off_") + c.style);
        desktop::Keys(again, "Return");
        main = desktop::WaitForWindow(kMainTitle, 20s);
        ASSERT_FALSE(main.empty()) << program.Log();
        EXPECT_TRUE(ExitedWith(program.Stop(10s), 0));

        settings = Settings();
        EXPECT_NE(settings.find("SavePassword=0"), std::string::npos) << settings;
        EXPECT_FALSE(Holds(settings, "LoginUsername")) << settings;
        EXPECT_FALSE(Holds(settings, "LoginPassword")) << settings;
        if (std::string(c.style) == "full") {
            EXPECT_NE(settings.find("AutoLogin=0"), std::string::npos) << settings;
        }
    }
}

// A login that does not remember the user takes away a PIN the file still
// holds (as a settings file left by an earlier version can); the choice to
// keep the account number alone keeps it.
TEST_F(RememberTest, LoginNotRememberedTakesAStoredPinAway) {
    peers::ServiceStub service(DemoService());
    const struct {
        const char* save_username;
        bool username_kept;
    } choices[] = {{"0", false}, {"1", true}};
    for (const char* style : {"full", "minimal"}) {
        for (const auto& choice : choices) {
            SCOPED_TRACE(std::string(style) + " SaveUsername=" + choice.save_username);
            PointAt(service, std::string("[Login]\nSaveUsername=") + choice.save_username +
                                 "\nSavePassword=0\nLoginUsername=1001\n"
                                 "LoginPassword=00112233445566778899aabbccddeeff\n");
            peers::ChildProcess program;
            Start(program, StyleFolder(style));
            const std::string login = desktop::WaitForWindow(kLoginTitle, 20s);
            ASSERT_FALSE(login.empty()) << program.Log();
            if (choice.username_kept) {
                // The account number kept shows, and the PIN field waits.
                desktop::Type(login, "1234");
                desktop::Keys(login, "Return");
                ASSERT_FALSE(desktop::WaitForWindow(kMainTitle, 20s).empty()) << program.Log();
            } else {
                ASSERT_FALSE(LogInWith(login, "Return").empty()) << program.Log();
            }
            EXPECT_TRUE(ExitedWith(program.Stop(10s), 0));
            const std::string settings = Settings();
            EXPECT_EQ(Holds(settings, "LoginUsername"), choice.username_kept) << settings;
            EXPECT_FALSE(Holds(settings, "LoginPassword")) << settings;
        }
    }
}

// With "Other people use this computer" on, a number dialled is never
// written to the settings file and is gone after the logout; on a computer
// of one user it stays in the recent numbers as before.
TEST_F(RememberTest, SharedComputerKeepsNoDialledNumber) {
    peers::ServiceStub service(DemoService());  // no proxy behind it: calls fail
    for (const bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "shared" : "not shared");
        PointAt(service, std::string("ComputerShared=") + (shared ? "1" : "0") +
                             "\n[Settings]\nSaveCallHistory=1\n");
        peers::ChildProcess program;
        const std::string main = StartAndLogIn(program);
        ASSERT_FALSE(main.empty()) << program.Log();
        desktop::Type(main, "5551234");
        desktop::Keys(main, "Return");
        // No sound device here: the first call says so; the call fails.
        const std::string notice = desktop::WaitForWindow("Sound device", 10s);
        if (!notice.empty()) desktop::Keys(notice, "Return");
        const std::string failed = desktop::WaitForWindow("Calling", 15s);
        ASSERT_FALSE(failed.empty()) << program.Log();
        desktop::Keys(failed, "Return");
        EXPECT_TRUE(desktop::WaitForWindowGone("Calling", 5s));
        EXPECT_EQ(Settings().find("5551234") != std::string::npos, !shared) << Settings();

        desktop::Keys(main, "alt+a o");
        ASSERT_FALSE(desktop::WaitForWindow(kLoginTitle, 10s).empty()) << "log out shows the login";
        EXPECT_TRUE(ExitedWith(program.Stop(10s), 0));
        const std::string settings = Settings();
        EXPECT_EQ(settings.find("5551234") != std::string::npos, !shared) << settings;
    }
}
