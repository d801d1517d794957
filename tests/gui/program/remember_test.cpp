// What the program keeps of a user in its settings file, and what it must
// not keep: the login's account number and PIN as the user chose, and on a
// computer that other people use, no dialled number.

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <thread>

#include "desktop_tools.h"
#include "program_fixture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The value of key in the settings file; "" when it has none.
std::string Value(const std::string& settings, const std::string& key) {
    const auto at = settings.find("\n" + key + "=");
    if (at == std::string::npos) return {};
    const auto from = at + key.size() + 2;
    return settings.substr(from, settings.find('\n', from) - from);
}

// Whether the settings file holds key with a non-empty value.
bool Holds(const std::string& settings, const std::string& key) {
    return !Value(settings, key).empty();
}

// A screen area, as ImageMagick writes it: "WxH+X+Y".
struct Area {
    int w = 0, h = 0, x = 0, y = 0;
    std::string Text() const {
        return std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" +
               std::to_string(y);
    }
};

// A screenshot's area, as ImageMagick reads it.
std::string Shot(const std::string& name, const Area& area) {
    return std::string("'") + ARTEFACT_DIR + "/" + name + ".png[" + area.Text() + "]'";
}

// The bounds of what differs between two screenshots within area, in the
// screen's coordinates; empty when nothing does.
Area Changed(const std::string& first, const std::string& second, const Area& area) {
    const std::string out = desktop::Run("convert " + Shot(first, area) + " " + Shot(second, area) +
                                         " -compose difference -composite -threshold 0 "
                                         "-format '%@' info: 2>/dev/null");
    Area changed;
    if (std::sscanf(out.c_str(), "%dx%d+%d+%d", &changed.w, &changed.h, &changed.x, &changed.y) !=
            4 ||
        changed.w <= 1)
        return {};
    changed.x += area.x;
    changed.y += area.y;
    return changed;
}

// The darkest grey level of a screenshot's area, in percent; -1 when it
// cannot be read.
int DarkestLevel(const std::string& shot, const Area& area) {
    const std::string out =
        desktop::Run("convert " + Shot(shot, area) +
                     " -colorspace Gray -format '%[fx:round(100*minima)]' info: 2>/dev/null");
    return out.empty() ? -1 : std::atoi(out.c_str());
}

// The keys of each style's save choice in the login window: `remember` from
// the PIN field, `forget` from the account field. The minimal style's radio
// button takes the focus on the choice shown; Up selects the one that
// remembers, Down the other. Return on either logs in.
struct SaveChoiceKeys {
    const char* style;
    const char* remember;
    const char* forget;
};
constexpr SaveChoiceKeys kSaveChoiceKeys[] = {
    {"full", "Tab space", "Tab Tab space"},
    {"minimal", "Tab Up", "Tab Tab Down"},
};

// Where each style's login window has its save choice and its Exit button,
// from the window's top left: "forget" turns the choice off, "remember" on.
struct LoginWindowPoints {
    desktop::Point forget, remember, exit;
};
const LoginWindowPoints kFullLoginWindow{{40, 290}, {40, 290}, {165, 386}};
const LoginWindowPoints kMinimalLoginWindow{{32, 202}, {32, 160}, {176, 326}};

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

    // Types the account number and PIN, over what the fields hold; the PIN
    // field keeps the focus.
    static void TypeAccount(const std::string& login) {
        desktop::Keys(login, "ctrl+a");
        desktop::Type(login, "1001");
        desktop::Keys(login, "Tab ctrl+a");
        desktop::Type(login, "1234");
    }

    // Types the account number and PIN, presses keys (the save choice and
    // the login) and waits for the main window.
    static std::string LogInWith(const std::string& login, const std::string& keys) {
        TypeAccount(login);
        desktop::Keys(login, keys);
        return desktop::WaitForWindow(kMainTitle, 20s);
    }

    // Starts the program of folder, logs in with the style's choice to be
    // remembered and logs out: the login window shown again, "" when a
    // window did not come (the program's log tells why).
    std::string LogInRememberedAndOut(peers::ChildProcess& program, const fs::path& folder,
                                      const SaveChoiceKeys& c) const {
        Start(program, folder, std::string(c.style) + ".log");
        const std::string login = desktop::WaitForWindow(kLoginTitle, 20s);
        if (login.empty()) return {};
        const std::string main = LogInWith(login, c.remember + std::string(" Return"));
        if (main.empty()) return {};
        desktop::Keys(main, "alt+a o");
        return desktop::WaitForWindow(kLoginTitle, 10s);
    }
};

}  // namespace

// Logged in remembered, logged out, then in again with the choice to be
// remembered turned off in the login window: the PIN and the account number
// leave the settings file, and the full style's auto-login box, which
// follows the choice, stores no automatic login either.
TEST_F(RememberTest, LoginNoLongerRememberedLeavesNoPinInTheFile) {
    peers::ServiceStub service(DemoService());
    for (const SaveChoiceKeys& c : kSaveChoiceKeys) {
        SCOPED_TRACE(c.style);
        PointAt(service);
        peers::ChildProcess program;
        const std::string again = LogInRememberedAndOut(program, StyleFolder(c.style), c);
        ASSERT_FALSE(again.empty()) << program.Log();
        std::string settings = Settings();
        EXPECT_TRUE(Holds(settings, "LoginUsername")) << settings;
        EXPECT_TRUE(Holds(settings, "LoginPassword")) << settings;

        desktop::Keys(again, c.forget);
        desktop::Screenshot(std::string("login_remember_off_") + c.style);
        desktop::Keys(again, "Return");
        ASSERT_FALSE(desktop::WaitForWindow(kMainTitle, 20s).empty()) << program.Log();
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

// Choosing in the login window not to be remembered takes the remembered
// PIN (and the account number, unless the choice to keep it alone is on) out
// of the settings file at once: the user who then quits without logging in
// leaves none of it behind.
TEST_F(RememberTest, ForgettingInTheLoginWindowTakesThePinAwayAtOnce) {
    peers::ServiceStub service(DemoService());
    for (const SaveChoiceKeys& c : kSaveChoiceKeys) {
        SCOPED_TRACE(c.style);
        PointAt(service);
        peers::ChildProcess program;
        const std::string again = LogInRememberedAndOut(program, StyleFolder(c.style), c);
        ASSERT_FALSE(again.empty()) << program.Log();
        ASSERT_TRUE(Holds(Settings(), "LoginPassword")) << Settings();

        desktop::Keys(again, c.forget);
        EXPECT_TRUE(WaitFor(
            [&] {
                const std::string now = Settings();
                return !Holds(now, "LoginPassword") && !Holds(now, "LoginUsername");
            },
            5s))
            << Settings();
        EXPECT_TRUE(ExitedWith(program.Stop(10s), 0));
        const std::string settings = Settings();
        EXPECT_NE(settings.find("SaveUsername=0"), std::string::npos) << settings;
        EXPECT_NE(settings.find("SavePassword=0"), std::string::npos) << settings;
        EXPECT_FALSE(Holds(settings, "LoginUsername")) << settings;
        EXPECT_FALSE(Holds(settings, "LoginPassword")) << settings;
    }

    // The account number kept alone (the settings window's choice) stays
    // when the minimal style's choice goes from remembering to not; a PIN
    // left from an earlier version goes.
    SCOPED_TRACE("account number alone");
    PointAt(service,
            "[Login]\nSaveUsername=1\nSavePassword=0\nLoginUsername=1001\n"
            "LoginPassword=00112233445566778899aabbccddeeff\n");
    peers::ChildProcess program;
    Start(program, StyleFolder("minimal"));
    const std::string login = desktop::WaitForWindow(kLoginTitle, 20s);
    ASSERT_FALSE(login.empty()) << program.Log();
    // The PIN field has the focus: on to the choice, remember, then not.
    desktop::Keys(login, "Tab Up Down");
    EXPECT_TRUE(WaitFor([&] { return !Holds(Settings(), "LoginPassword"); }, 5s)) << Settings();
    EXPECT_TRUE(ExitedWith(program.Stop(10s), 0));
    const std::string settings = Settings();
    EXPECT_NE(settings.find("LoginUsername=1001"), std::string::npos) << settings;
    EXPECT_FALSE(Holds(settings, "LoginPassword")) << settings;
}

// A change of mind before logging in: the choice to be remembered turned
// off takes the remembered login out of the file at once, and turned on
// again puts it back as it was, so that Exit keeps it and the next start
// logs in with it by itself (the auto-login box, on by default, was stored
// at the first login). By the mouse and by the keys in both styles.
TEST_F(RememberTest, ChoosingToBeRememberedAgainKeepsTheSavedLogin) {
    peers::ServiceStub service(DemoService());
    const struct {
        const SaveChoiceKeys& keys;
        const LoginWindowPoints& at;
        const char* again;  // keys: the style's forget keys, then this one; none: clicks
    } changes[] = {
        {kSaveChoiceKeys[0], kFullLoginWindow, nullptr},
        {kSaveChoiceKeys[0], kFullLoginWindow, "space"},
        {kSaveChoiceKeys[1], kMinimalLoginWindow, nullptr},
        {kSaveChoiceKeys[1], kMinimalLoginWindow, "Up"},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(std::string(change.keys.style) + (change.again ? " keys" : " mouse"));
        PointAt(service);
        const fs::path folder = StyleFolder(change.keys.style);
        peers::ChildProcess program;
        const std::string again = LogInRememberedAndOut(program, folder, change.keys);
        ASSERT_FALSE(again.empty()) << program.Log();
        const std::string remembered = Settings();
        ASSERT_TRUE(Holds(remembered, "LoginPassword")) << remembered;

        if (change.again != nullptr)
            desktop::Keys(again, change.keys.forget);
        else
            desktop::Click(again, change.at.forget.x, change.at.forget.y);
        // The choice turned off has reached the program: a key or click that
        // went astray would leave the file as it was and pass.
        ASSERT_TRUE(WaitFor([&] { return !Holds(Settings(), "LoginPassword"); }, 5s)) << Settings();
        if (change.again != nullptr)
            desktop::Keys(again, change.again);
        else
            desktop::Click(again, change.at.remember.x, change.at.remember.y);
        EXPECT_TRUE(WaitFor([&] { return Holds(Settings(), "LoginPassword"); }, 5s)) << Settings();
        desktop::Click(again, change.at.exit.x, change.at.exit.y);
        EXPECT_TRUE(WaitFor([&] { return !program.Running(); }, 10s));
        EXPECT_TRUE(ExitedWith(program.status(), 0)) << program.Log();

        const std::string settings = Settings();
        for (const char* key : {"SaveUsername", "SavePassword", "LoginUsername", "LoginPassword"})
            EXPECT_EQ(Value(settings, key), Value(remembered, key)) << key << "\n" << settings;
        peers::ChildProcess next;
        Start(next, folder);
        EXPECT_FALSE(desktop::WaitForWindow(kMainTitle, 20s).empty()) << next.Log();
        EXPECT_TRUE(ExitedWith(next.Stop(10s), 0));
    }
}

// The auto-login box is stored as the user left it at login, in both
// styles, and the next start keeps to it: ticked, it logs in by itself;
// unticked, the login window waits (the setting's default is on, so a box
// not stored would log in).
TEST_F(RememberTest, AutoLoginBoxIsKeptAtLogin) {
    peers::ServiceStub service(DemoService());
    const struct {
        const char* before;  // the settings' auto-login: the box shows it
        const char* stored;
        bool logs_in_by_itself;
    } boxes[] = {
        {"[Login]\nAutoLogin=0\n", "AutoLogin=1", true},
        {"", "AutoLogin=0", false},
    };
    for (const SaveChoiceKeys& style : kSaveChoiceKeys) {
        const fs::path folder = StyleFolder(style.style);
        for (const auto& box : boxes) {
            SCOPED_TRACE(std::string(style.style) + " " + box.stored);
            PointAt(service, box.before);
            {
                peers::ChildProcess program;
                Start(program, folder);
                const std::string login = desktop::WaitForWindow(kLoginTitle, 20s);
                ASSERT_FALSE(login.empty()) << program.Log();
                TypeAccount(login);
                desktop::Keys(login, style.remember);
                // The box follows the choice when the window is next idle.
                std::this_thread::sleep_for(500ms);
                desktop::Keys(login, "Tab space Return");
                ASSERT_FALSE(desktop::WaitForWindow(kMainTitle, 20s).empty()) << program.Log();
                EXPECT_TRUE(ExitedWith(program.Stop(10s), 0));
            }
            const std::string settings = Settings();
            EXPECT_NE(settings.find(box.stored), std::string::npos) << settings;

            peers::ChildProcess program;
            Start(program, folder);
            if (box.logs_in_by_itself) {
                EXPECT_FALSE(desktop::WaitForWindow(kMainTitle, 20s).empty()) << program.Log();
            } else {
                EXPECT_FALSE(desktop::WaitForWindow(kLoginTitle, 20s).empty()) << program.Log();
                EXPECT_TRUE(desktop::WaitForWindow(kMainTitle, 2s).empty());
                EXPECT_FALSE(desktop::WaitForWindow(kLoginTitle, 0s).empty());
            }
            EXPECT_TRUE(ExitedWith(program.Stop(10s), 0));
        }
    }
}

// The auto-login box, disabled while saving is not chosen, looks it: its
// label is drawn as light as the toolkit draws a disabled control's, and
// in the skin's dark colour once saving is chosen. The box is the lowest of
// what changes between the two pictures; its label lies right of its
// indicator.
TEST_F(RememberTest, AutoLoginBoxLooksDisabledWhileSavingIsNotChosen) {
    peers::ServiceStub service(DemoService());
    const struct {
        const char* style;
        const char* to_choice;  // from the account field
        const char* save;
    } styles[] = {
        {"full", "Tab Tab", "space"},
        {"minimal", "Tab Tab", "Up"},
    };
    constexpr int kIndicator = 22;  // the box's indicator and the gap after it
    constexpr int kRow = 18;        // the height of the label's row
    for (const auto& c : styles) {
        SCOPED_TRACE(c.style);
        PointAt(service);
        peers::ChildProcess program;
        Start(program, StyleFolder(c.style));
        const std::string login = desktop::WaitForWindow(kLoginTitle, 20s);
        ASSERT_FALSE(login.empty()) << program.Log();
        desktop::Keys(login, c.to_choice);
        const std::string off = std::string("login_auto_off_") + c.style;
        desktop::Screenshot(off);
        desktop::Keys(login, c.save);
        const std::string on = std::string("login_auto_on_") + c.style;
        desktop::Screenshot(on);
        const desktop::Point at = desktop::Position(login);
        const desktop::Point size = desktop::Size(login);
        EXPECT_TRUE(ExitedWith(program.Stop(10s), 0));

        const Area window{size.x, size.y, at.x, at.y};
        const Area changed = Changed(off, on, window);
        ASSERT_GT(changed.w, 0) << "choosing to save changed nothing in " << window.Text();
        const int left = changed.x + kIndicator;
        const Area label{window.x + window.w - left, kRow, left, changed.y + changed.h - kRow};
        const int disabled = DarkestLevel(off, label);
        const int enabled = DarkestLevel(on, label);
        // The skin's label colour is dark; the toolkit's disabled text is
        // about half way to white.
        EXPECT_LT(enabled, 30) << label.Text();
        EXPECT_GT(disabled, enabled + 20) << label.Text();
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
