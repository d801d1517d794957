#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <csignal>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <utility>

#include "desktop_tools.h"
#include "peers/net.h"
#include "program_fixture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ProgramTest : public ProgramFixture {
  protected:
    ProgramTest() : ProgramFixture("program_gui") {}

    // Pictures of the menus after a login. The Account menu, opened twice,
    // looks the same both times: its first item names the account in full
    // from the first opening on.
    static void CheckMenus(const std::string& main, const std::string& style) {
        // Clicked on the menu bar: Alt+C is the call-history key of the
        // minimal style.
        for (const auto& [menu, x] : {std::pair<std::string, int>{"calls", 92}, {"help", 139}}) {
            desktop::Click(main, x, 12);
            desktop::Screenshot("menu_" + menu + "_" + style);
            desktop::Keys(main, "Escape");
        }
        const std::string name = "menu_account_" + style;
        for (const char* opening : {"_1", "_2"}) {
            desktop::Keys(main, "alt+a");
            desktop::Screenshot(name + opening);
            desktop::Keys(main, "Escape");
        }
        // The first item's row, below the menu bar at the window's left.
        const desktop::Point at = desktop::Position(main);
        const std::string row = "320x24+" + std::to_string(at.x) + "+" + std::to_string(at.y + 27);
        EXPECT_EQ(desktop::Difference(name + "_1", name + "_2", row), 0) << row;
    }
};

TEST_F(ProgramTest, StartsToLoginWindowAndQuitsCleanlyOnTerminate) {
    peers::ChildProcess program;
    Start(program);
    const std::string login = desktop::WaitForWindow(kLoginTitle, 20s);
    ASSERT_FALSE(login.empty()) << program.Log();
    EXPECT_TRUE(desktop::WaitForWindow("Varnistrale", 100ms).empty())
        << "the main window stays hidden until a login succeeds";
    desktop::Screenshot("login_window");

    // A session that ends sends SIGTERM: the program quits as by its menu and
    // tells a later start that no window is left to raise.
    const int status = program.Stop(10s);
    EXPECT_TRUE(ExitedWith(status, 0)) << status << program.Log();
    EXPECT_NE(Settings().find("MainWindowHandle=0"), std::string::npos) << Settings();
    EXPECT_NE(Settings().find("LoginX="), std::string::npos) << "placement saved at quit";
}

// A session that ends while a dialog or message box of the program waits for
// an answer: the program closes it, then quits as by its menu.
TEST_F(ProgramTest, TerminateWhileADialogIsOpenQuitsCleanly) {
    peers::ServiceStub service(DemoService());
    PointAt(service);
    const struct {
        const char* title;
        bool logged_in;
        const char* keys;
    } cases[] = {{"Settings", false, ""},           {"About Varnistrale", true, "alt+h a"},
                 {"Contact us", true, "alt+h c"},   {"Version information", true, "alt+h v"},
                 {"Call history", true, "alt+c h"}, {"Settings", true, "alt+a s"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.title) + (c.logged_in ? " over the main window" : ""));
        peers::ChildProcess program;
        if (c.logged_in) {
            const std::string main = StartAndLogIn(program);
            ASSERT_FALSE(main.empty()) << program.Log();
            desktop::Keys(main, c.keys);
        } else {
            Start(program);
            const std::string login = desktop::WaitForWindow(kLoginTitle, 20s);
            ASSERT_FALSE(login.empty()) << program.Log();
            desktop::Click(login, 69, 382);  // the settings button
        }
        ASSERT_FALSE(desktop::WaitForWindow(c.title, 10s).empty()) << program.Log();
        const int status = program.Stop(10s);
        EXPECT_TRUE(ExitedWith(status, 0)) << status << program.Log();
        EXPECT_EQ(program.Log().find("Sanitizer"), std::string::npos) << program.Log();
    }
}

// Quit while the service does not answer: the login's balance query is
// still open, and the engine waits for it (some seconds) after the windows
// are gone. The user sees that the program is closing until it has.
TEST_F(ProgramTest, QuitWhileTheServiceDoesNotAnswerShowsThatItIsClosing) {
    peers::SilentUdpSocket silent_service;
    WriteSettings("[Network]\nSipProxy=127.0.0.1\nSipProxyPort=" +
                  std::to_string(silent_service.port()) + "\nEnableBackupSipProxy=0\n");
    peers::ChildProcess program;
    Start(program);
    const std::string login = desktop::WaitForWindow(kLoginTitle, 20s);
    ASSERT_FALSE(login.empty()) << program.Log();
    LogIn(login);
    ASSERT_FALSE(desktop::WaitForWindow(kLoggingInTitle, 10s).empty()) << program.Log();

    const auto asked = std::chrono::steady_clock::now();
    kill(program.pid(), SIGTERM);
    const std::string closing = desktop::WaitForWindow("Varnistrale - Closing", 3s);
    EXPECT_FALSE(closing.empty()) << "nothing on screen while the program waits";
    if (!closing.empty()) desktop::Screenshot("closing_notice");
    EXPECT_TRUE(WaitFor([&] { return !program.Running(); }, 15s));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 10s);
    EXPECT_TRUE(desktop::WaitForWindowGone("Varnistrale - Closing", 1s));
    EXPECT_TRUE(ExitedWith(program.status(), 0)) << program.Log();
}

// On a machine without a sound card, ALSA and JACK complain at length
// while PortAudio looks for devices: the program's start keeps them off its
// output, whether the engine's voice kit looked first (its real device) or
// not at all (a test's null device).
TEST_F(ProgramTest, StartWritesNoSoundLibraryComplaints) {
    for (const char* kit_device : {"", "null"}) {
        SCOPED_TRACE(kit_device);
        setenv("VOICEKIT_AUDIO_DEVICE", kit_device, 1);
        peers::ChildProcess program;
        Start(program, PROGRAM_DIR, std::string("start") + kit_device + ".log");
        const std::string login = desktop::WaitForWindow(kLoginTitle, 20s);
        unsetenv("VOICEKIT_AUDIO_DEVICE");
        ASSERT_FALSE(login.empty()) << program.Log();
        EXPECT_TRUE(ExitedWith(program.Stop(10s), 0));
        std::istringstream output(program.Log());
        for (std::string line; std::getline(output, line);) {
            std::string lower = line;
            for (char& c : lower) c = static_cast<char>(std::tolower(c));
            EXPECT_EQ(line.rfind("ALSA lib", 0), std::string::npos) << line;
            EXPECT_EQ(lower.find("jack"), std::string::npos) << line;
            EXPECT_EQ(line.find("Cannot connect to server"), std::string::npos) << line;
        }
    }
}

TEST_F(ProgramTest, LoginReachesTheMainWindowAndLogOutReturnsToLogin) {
    peers::ServiceStub service(DemoService());
    PointAt(service);
    peers::ChildProcess program;
    Start(program);
    const std::string login = desktop::WaitForWindow(kLoginTitle, 20s);
    ASSERT_FALSE(login.empty()) << program.Log();
    const desktop::Point login_at = desktop::Position(login);

    desktop::Type(login, "10a01");  // the letter is refused by the field's character list
    desktop::Keys(login, "Tab");
    desktop::Type(login, "1234");
    desktop::Screenshot("login_filled");
    desktop::Keys(login, "Return");

    const std::string main = desktop::WaitForWindow(kMainTitle, 20s);
    ASSERT_FALSE(main.empty()) << program.Log();
    EXPECT_TRUE(desktop::WaitForWindowGone(kLoginTitle, 2s));
    desktop::Screenshot("main_window_full");
    // The login showed a checked box, no page was fetched and no sound file
    // played: neither the SVG image loader nor the HTTP or sound file
    // library is in the program's memory.
    std::ifstream maps_file("/proc/" + std::to_string(program.pid()) + "/maps");
    const std::string maps((std::istreambuf_iterator<char>(maps_file)),
                           std::istreambuf_iterator<char>());
    ASSERT_FALSE(maps.empty());
    for (const char* library : {"librsvg", "libcurl", "libsndfile"})
        EXPECT_EQ(maps.find(library), std::string::npos) << library << " loaded";
    CheckMenus(main, "full");

    desktop::Keys(main, "alt+h a");
    const std::string about = desktop::WaitForWindow("About Varnistrale", 5s);
    EXPECT_FALSE(about.empty());
    desktop::Screenshot("about");
    if (!about.empty()) desktop::Keys(about, "Return");
    EXPECT_TRUE(desktop::WaitForWindowGone("About Varnistrale", 5s));

    desktop::Keys(main, "alt+h c");
    const std::string popup = desktop::WaitForWindow("Contact us", 5s);
    EXPECT_FALSE(popup.empty());
    desktop::Screenshot("popup");
    if (!popup.empty()) desktop::Keys(popup, "Return");
    EXPECT_TRUE(desktop::WaitForWindowGone("Contact us", 5s));

    // The login window, let go while logged in, comes back where it stood.
    desktop::Keys(main, "alt+a o");
    const std::string login_again = desktop::WaitForWindow(kLoginTitle, 5s);
    ASSERT_FALSE(login_again.empty()) << "log out shows the login";
    EXPECT_TRUE(desktop::WaitForWindowGone(kMainTitle, 5s));
    const desktop::Point login_again_at = desktop::Position(login_again);
    EXPECT_EQ(login_again_at.x, login_at.x);
    EXPECT_EQ(login_again_at.y, login_at.y);
    // Saving was not chosen: the next user finds empty fields, and Enter
    // asks for an account number and PIN instead of logging in.
    desktop::Keys(login_again, "Return");
    const std::string missing = desktop::WaitForWindow("Varnistrale", 5s);
    EXPECT_FALSE(missing.empty()) << "no question for the account number and PIN";
    EXPECT_TRUE(desktop::WaitForWindow(kMainTitle, 1s).empty()) << "logged in again";
    if (!missing.empty()) desktop::Keys(missing, "Return");
    EXPECT_TRUE(ExitedWith(program.Stop(10s), 0));
    // Nothing of the credentials is stored either.
    EXPECT_EQ(Settings().find("LoginPassword="), std::string::npos) << Settings();
}

TEST_F(ProgramTest, RememberedLoginStartsByItselfWithAuto) {
    peers::ServiceStub service(DemoService());
    PointAt(service, "[Settings]\nMaxPasswordChars=40\n");
    {
        peers::ChildProcess program;
        Start(program, PROGRAM_DIR, "first.log");
        const std::string login = desktop::WaitForWindow(kLoginTitle, 20s);
        ASSERT_FALSE(login.empty()) << program.Log();
        desktop::Type(login, "1001");
        desktop::Keys(login, "Tab");
        // A PIN too long to be remembered whole: the user is told, nothing
        // is stored and the login waits for a shorter PIN.
        desktop::Type(login, "123456789012345678901234567890");
        desktop::Keys(login, "Tab space");  // remember the account number and PIN
        desktop::Keys(login, "alt+l");
        const std::string too_long = desktop::WaitForWindow("Varnistrale", 5s);
        ASSERT_FALSE(too_long.empty()) << "the too-long PIN is not told";
        EXPECT_TRUE(desktop::WaitForWindow(kLoggingInTitle, 500ms).empty());
        EXPECT_EQ(Settings().find("LoginPassword="), std::string::npos) << Settings();
        desktop::Keys(too_long, "Return");
        EXPECT_TRUE(desktop::WaitForWindowGone("Varnistrale", 5s));
        // The PIN field has the focus again.
        desktop::Keys(login, "ctrl+a");
        desktop::Type(login, "1234");
        desktop::Screenshot("login_remember");
        desktop::Keys(login, "Return");
        ASSERT_FALSE(desktop::WaitForWindow(kMainTitle, 20s).empty()) << program.Log();
        EXPECT_TRUE(ExitedWith(program.Stop(10s), 0));
    }
    const std::string settings = Settings();
    EXPECT_NE(settings.find("LoginUsername=1001"), std::string::npos) << settings;
    EXPECT_EQ(settings.find("LoginPassword=1234"), std::string::npos) << "never in the clear";
    EXPECT_NE(settings.find("LoginPassword="), std::string::npos) << settings;

    peers::ChildProcess program;
    Start(program, PROGRAM_DIR, "auto.log", {"-auto"});
    EXPECT_FALSE(desktop::WaitForWindow(kMainTitle, 20s).empty()) << program.Log();
    EXPECT_TRUE(ExitedWith(program.Stop(10s), 0));
}

TEST_F(ProgramTest, FailedLoginsShowTheTextOfTheirCode) {
    struct Case {
        const char* name;
        const char* pin;
        const char* failure;
        const char* code;
    } cases[] = {{"login_failed_403", "9999", "", "code=403"},
                 {"login_failed_503", "1234", "503", "code=503"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_home.path() / "state");
        auto options = DemoService();
        options.failure = c.failure;
        peers::ServiceStub service(options);
        PointAt(service, "EnableTrace=1\n");
        peers::ChildProcess program;
        Start(program, PROGRAM_DIR, std::string(c.name) + ".log");
        const std::string login = desktop::WaitForWindow(kLoginTitle, 20s);
        ASSERT_FALSE(login.empty()) << program.Log();
        desktop::Type(login, "1001");
        desktop::Keys(login, "Tab");
        desktop::Type(login, c.pin);
        desktop::Keys(login, "Return");
        // The failure's screen is titled as such, not as a login under way.
        const std::string window = desktop::WaitForWindow(kNotLoggedInTitle, 10s);
        ASSERT_FALSE(window.empty());
        bool answered = false;
        for (int k = 0; k < 100 && !answered; ++k) {
            answered = TraceText().find(c.code) != std::string::npos;
            if (!answered) std::this_thread::sleep_for(100ms);
        }
        EXPECT_TRUE(answered) << TraceText();
        desktop::Screenshot(c.name);
        EXPECT_TRUE(desktop::WaitForWindow(kMainTitle, 100ms).empty());
        // Retry goes back to the login panel without sending anything.
        desktop::Keys(window, "Return");
        EXPECT_FALSE(desktop::WaitForWindow(kLoginTitle, 5s).empty());
        EXPECT_TRUE(ExitedWith(program.Stop(10s), 0));
    }
}

TEST_F(ProgramTest, CancelWhileLoggingInStopsTheRequest) {
    auto options = DemoService();
    options.failure = "silence";
    peers::ServiceStub service(options);
    PointAt(service);
    peers::ChildProcess program;
    Start(program);
    const std::string login = desktop::WaitForWindow(kLoginTitle, 20s);
    ASSERT_FALSE(login.empty()) << program.Log();
    LogIn(login);
    const std::string window = desktop::WaitForWindow(kLoggingInTitle, 10s);
    ASSERT_FALSE(window.empty());
    desktop::Screenshot("logging_in");

    desktop::Keys(window, "Return");  // the Cancel button has the focus
    desktop::Screenshot("login_cancelled");
    EXPECT_TRUE(desktop::WaitForWindow(kLoginTitle, 500ms).empty()) << "the cancelled text stays";
    desktop::Keys(window, "Return");  // OK
    EXPECT_FALSE(desktop::WaitForWindow(kLoginTitle, 5s).empty());
    EXPECT_TRUE(ExitedWith(program.Stop(10s), 0));
}

TEST_F(ProgramTest, MinimalDialerStyle) {
    const fs::path folder =
        ProgramFolder({{"DIALER_TYPE", "minimal"}, {"GUI_RESOURCE_FILENAME", "skin_minimal.xrc"}});
    peers::ServiceStub service(DemoService());
    PointAt(service);
    peers::ChildProcess program;
    Start(program, folder);
    const std::string login = desktop::WaitForWindow(kLoginTitle, 20s);
    ASSERT_FALSE(login.empty()) << program.Log();
    desktop::Screenshot("login_window_minimal");
    LogIn(login);
    const std::string main = desktop::WaitForWindow(kMainTitle, 20s);
    ASSERT_FALSE(main.empty()) << program.Log();
    desktop::Screenshot("main_window_minimal");
    CheckMenus(main, "minimal");
    EXPECT_TRUE(ExitedWith(program.Stop(10s), 0));
}

TEST_F(ProgramTest, SecondStartRaisesTheFirstAndExits) {
    peers::ChildProcess first;
    Start(first, PROGRAM_DIR, "first.log");
    const std::string login = desktop::WaitForWindow(kLoginTitle, 20s);
    ASSERT_FALSE(login.empty()) << first.Log();
    desktop::Run("xdotool windowunmap --sync " + login);
    ASSERT_TRUE(desktop::WaitForWindowGone(kLoginTitle, 5s));

    peers::ChildProcess second;
    Start(second, PROGRAM_DIR, "second.log");
    second.WaitUntil([] { return false; }, 15s);
    EXPECT_FALSE(second.Running()) << "the second start ends by itself";
    EXPECT_TRUE(second.status() != -1 && WIFEXITED(second.status())) << second.status();
    EXPECT_FALSE(desktop::WaitForWindow(kLoginTitle, 10s).empty())
        << "the first program's login window came back";
    EXPECT_TRUE(first.Running());
    EXPECT_TRUE(ExitedWith(first.Stop(10s), 0));
}

// A runtime folder the lock cannot be made in, as after su, is no second
// instance: the start fails as any other step does.
TEST_F(ProgramTest, InstanceLockThatCannotBeMadeEndsStartUpWithTheFailureMessage) {
    const fs::path not_a_folder = m_home.path() / "run-file";
    peers::WriteFile(not_a_folder, "");
    WriteSettings("EnableTrace=1\n");
    setenv("XDG_RUNTIME_DIR", not_a_folder.c_str(), 1);
    peers::ChildProcess program;
    Start(program);
    setenv("XDG_RUNTIME_DIR", (m_home.path() / "run").c_str(), 1);
    const std::string box = desktop::WaitForWindow("Error", 20s);
    ASSERT_FALSE(box.empty()) << program.Log();
    desktop::Keys(box, "Return");
    program.WaitUntil([] { return false; }, 10s);
    EXPECT_FALSE(program.Running());
    EXPECT_FALSE(ExitedWith(program.status(), 0));
    const std::string trace = TraceText();
    EXPECT_NE(trace.find("GUI::OnInit(), failed to create the single-instance lock in '" +
                         not_a_folder.string() + "'."),
              std::string::npos)
        << trace;
    EXPECT_EQ(trace.find("another instance is running"), std::string::npos);
}

TEST_F(ProgramTest, MissingEngineLibraryEndsStartUpWithTheFailureMessage) {
    // A program folder like the shipped one, but without the engine library.
    const fs::path folder = ProgramFolder({}, {"libtelvane.so"});
    WriteSettings("EnableTrace=1\n");

    peers::ChildProcess program;
    Start(program, folder);
    const std::string box = desktop::WaitForWindow("Error", 20s);
    ASSERT_FALSE(box.empty()) << program.Log();
    desktop::Screenshot("failure_message");
    desktop::Keys(box, "Return");
    program.WaitUntil([] { return false; }, 10s);
    EXPECT_FALSE(program.Running());
    EXPECT_FALSE(ExitedWith(program.status(), 0)) << "start-up failed";

    const std::string trace = TraceText();
    EXPECT_NE(trace.find("GUI::OnInit(), failed to initialize VoipHandler."), std::string::npos)
        << trace;
}

TEST_F(ProgramTest, SettingsOpenFromTheLoginWindowAndOkStoresTheWindowsValues) {
    // The login window's settings button, within the window.
    constexpr int kSettingsButtonX = 69;
    constexpr int kSettingsButtonY = 382;
    WriteSettings(
        "[Network]\nSipProxy=127.0.0.1\nSipProxyPort=5070\n[Settings]\n"
        "LastVisitedSettingsPage=2\n");
    peers::ChildProcess program;
    Start(program);
    const std::string login = desktop::WaitForWindow(kLoginTitle, 20s);
    ASSERT_FALSE(login.empty()) << program.Log();

    desktop::Click(login, kSettingsButtonX, kSettingsButtonY);
    std::string settings = desktop::WaitForWindow("Settings", 10s);
    ASSERT_FALSE(settings.empty()) << program.Log();
    desktop::Screenshot("settings_from_login");
    desktop::Keys(settings, "Escape");
    EXPECT_TRUE(desktop::WaitForWindowGone("Settings", 5s));
    EXPECT_EQ(Settings().find("NumberLogfiles="), std::string::npos) << "Cancel stores nothing";

    desktop::Click(login, kSettingsButtonX, kSettingsButtonY);
    settings = desktop::WaitForWindow("Settings", 10s);
    ASSERT_FALSE(settings.empty()) << program.Log();
    desktop::Keys(settings, "Return");
    EXPECT_TRUE(desktop::WaitForWindowGone("Settings", 5s));
    const std::string stored = Settings();
    for (const char* line :
         {"SipProxy=127.0.0.1\n", "SipProxyPort=5070\n", "NumberLogfiles=10\n",
          "AutoPortAssignment=1\n", "Bandwidth=0\n", "LastVisitedSettingsPage=2\n"})
        EXPECT_NE(stored.find(line), std::string::npos) << line << stored;
    EXPECT_FALSE(desktop::WaitForWindow(kLoginTitle, 1s).empty()) << "the login window stays";
    EXPECT_TRUE(ExitedWith(program.Stop(10s), 0));
}

TEST_F(ProgramTest, SpanishShowsWithoutTheSystemsSpanishLocale) {
    // An empty locale folder: the C library knows no locale but C, as on a
    // plain install where es_ES was never generated.
    const fs::path no_locales = m_home.path() / "no-locales";
    fs::create_directories(no_locales);
    setenv("LOCPATH", no_locales.c_str(), 1);
    WriteSettings("[Settings]\nLanguage=es\n");
    peers::ChildProcess program;
    Start(program);
    const std::string login = desktop::WaitForWindow("Varnistrale - Iniciar sesión", 20s);
    unsetenv("LOCPATH");
    ASSERT_FALSE(login.empty()) << program.Log() << TraceText();
    desktop::Screenshot("es_login_window_no_locale");
    EXPECT_TRUE(ExitedWith(program.Stop(10s), 0));
}

// Catalogues laid out as the toolkit lays them out,
// <LOCALE_DIR>/es/LC_MESSAGES/, show the program in Spanish too.
TEST_F(ProgramTest, SpanishShowsFromCataloguesInTheStandardLayout) {
    const fs::path folder = ProgramFolder({}, {"locale"});
    const fs::path catalogues = folder / "locale/es/LC_MESSAGES";
    fs::create_directories(catalogues);
    for (const char* name : {"es.mo", "messages.mo"})
        fs::copy_file(fs::path(PROGRAM_DIR) / "locale/es" / name, catalogues / name);
    WriteSettings("[Settings]\nLanguage=es\n");
    peers::ChildProcess program;
    Start(program, folder);
    const std::string login = desktop::WaitForWindow("Varnistrale - Iniciar sesión", 20s);
    ASSERT_FALSE(login.empty()) << program.Log();
    EXPECT_TRUE(ExitedWith(program.Stop(10s), 0));
}
