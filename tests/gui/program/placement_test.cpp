// Where the real program's screens and notices open, under the window
// manager and in both styles, measured as the screen shows them: frame and
// all, against the main window's frame.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "desktop_frames.h"
#include "desktop_tools.h"
#include "peers/baresip.h"
#include "peers/kamailio.h"
#include "peers/private_mounts.h"
#include "peers/wav.h"
#include "program_fixture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The product's own notices are captioned with its name.
constexpr char kNoticeTitle[] = "Varnistrale";

struct Style {
    const char* name;
    std::vector<std::pair<std::string, std::string>> brand;
    // The globe button that opens the country codes, in the main window.
    desktop::Point country_codes;
};

void PrintTo(const Style& style, std::ostream* out) {
    *out << style.name;
}

const Style kStyles[] = {
    {"full", {}, {131, 129}},
    {"minimal",
     {{"DIALER_TYPE", "minimal"}, {"GUI_RESOURCE_FILENAME", "skin_minimal.xrc"}},
     {232, 101}},
};

// Kamailio with the account and a far end, the calling service in front of
// it, and a baresip far end as 11002 (the number with the country code the
// program adds), which rings until told what to do.
struct CallPeers {
    static peers::KamailioOptions ProxyOptions() {
        peers::KamailioOptions options;
        options.realm = "Varnistrale";
        options.server = "Varnistrale Test Service";
        options.users = {{"1001", "1234"}, {"11002", "far-end"}};
        return options;
    }
    static peers::ServiceStubOptions Upstream(peers::ServiceStubOptions options,
                                              const std::string& upstream) {
        options.upstream = upstream;
        return options;
    }
    static peers::BaresipOptions FarEndOptions(const std::string& registrar,
                                               const fs::path& audio) {
        peers::BaresipOptions options;
        options.user = "11002";
        options.password = "far-end";
        options.registrar = registrar;
        options.answer_mode = "manual";
        peers::WriteToneWav(audio, 440, 10);
        options.audio_in = audio;
        return options;
    }
    CallPeers(const peers::ServiceStubOptions& service, const fs::path& audio)
        : proxy(ProxyOptions()),
          stub(Upstream(service, proxy.hostport())),
          far(FarEndOptions(proxy.hostport(), audio)) {}

    peers::Kamailio proxy;
    peers::ServiceStub stub;
    peers::Baresip far;
};

}  // namespace

class PlacementTest : public ProgramFixture, public ::testing::WithParamInterface<Style> {
  protected:
    PlacementTest() : ProgramFixture("placement_gui") {
        // No sound card here: the kit takes its null device, the program
        // finds none and says so before the first call.
        setenv("VOICEKIT_AUDIO_DEVICE", "null", 1);
    }

    // Opens a window (open() does what the user does), waits until it
    // shows and keeps still, and tells how far its centre lies from the
    // main window's; then closes it with keys.
    void ExpectCentred(const std::string& main, const std::string& what,
                       const std::function<void()>& open, const std::string& close = "Escape") {
        SCOPED_TRACE(what);
        const std::vector<std::string> before = desktop::Stacking();
        open();
        const std::string window = desktop::WaitForNewTopWindow(before, 10000);
        ASSERT_FALSE(window.empty()) << "it did not open";
        const desktop::Rect frame = desktop::Frame(window);
        const desktop::Rect parent = desktop::Frame(main);
        // Halves round either way.
        EXPECT_LE(std::abs(frame.CentreDx(parent)), 1)
            << "its centre lies " << frame.CentreDx(parent) << " px right of the main window's";
        EXPECT_LE(std::abs(frame.CentreDy(parent)), 1)
            << "its centre lies " << frame.CentreDy(parent) << " px below the main window's";
        desktop::Keys(window, close);
        EXPECT_TRUE(WaitFor([&] { return desktop::Stacking() == before; }, 5s)) << "still open";
    }

    static void ExpectInFront(const std::string& window, const std::string& main) {
        const std::vector<std::string> stack = desktop::Stacking();
        const auto at = [&](const std::string& which) {
            return std::find(stack.begin(), stack.end(), which) - stack.begin();
        };
        EXPECT_GT(at(window), at(main)) << "the main window covers it";
    }

    // Once the notice and the main window keep still: the notice in front
    // of the main window and centred on it, and still so a while later.
    static void ExpectNoticeCentred(const std::string& notice, const std::string& main,
                                    const std::string& when) {
        SCOPED_TRACE(when);
        ASSERT_TRUE(desktop::WaitUntilStill({notice, main}, 10000)) << "they never kept still";
        for (const bool later : {false, true}) {
            if (later) std::this_thread::sleep_for(1s);
            ExpectInFront(notice, main);
            const desktop::Rect frame = desktop::Frame(notice);
            const desktop::Rect parent = desktop::Frame(main);
            EXPECT_LE(std::abs(frame.CentreDx(parent)), 1) << frame.CentreDx(parent) << " px right";
            EXPECT_LE(std::abs(frame.CentreDy(parent)), 1) << frame.CentreDy(parent) << " px low";
        }
    }

    // Account > Log out.
    static void LogOut(const std::string& main) {
        desktop::Keys(main, "alt+a o");
        ASSERT_FALSE(desktop::WaitForWindow(kLoginTitle, 10s).empty()) << "log out shows the login";
        ASSERT_TRUE(desktop::WaitForWindowGone(kMainTitle, 5s));
    }

    // Log out, then log in as remembered.
    void LogOutAndInAgain(const std::string& main) {
        ASSERT_NO_FATAL_FAILURE(LogOut(main));
        desktop::Keys(desktop::WaitForWindow(kLoginTitle, 0s), "Return");
        ASSERT_FALSE(desktop::WaitForWindow(kMainTitle, 20s).empty()) << TraceText();
    }

    // The three screens the main window opens from its menus and its globe
    // button.
    void ExpectScreensCentred(const std::string& main, const std::string& when) {
        ExpectCentred(main, "settings " + when, [&] { desktop::Keys(main, "alt+a s"); });
        ExpectCentred(main, "call history " + when, [&] { desktop::Keys(main, "alt+c h"); });
        const desktop::Point globe = GetParam().country_codes;
        ExpectCentred(main, "country codes " + when,
                      [&] { desktop::Click(main, globe.x, globe.y); });
    }
};

// Every screen and notice the main window opens stands centred on it, before
// and after calls. The notice of a first call without sound stood 20 px
// below the middle in every run (GTK centred the box's client area but the
// window manager put the frame's corner there); after it, the screens did
// too in some runs: closing a screen, the window manager writes an empty
// frame on it, which the toolkit took for every window's and then read the
// main window's next move with, holding it a title bar lower than it stood
// (and saving that place for the next start). Two calls: each ends with a message box, the second
// the busy one.
TEST_P(PlacementTest, ScreensAndNoticesOpenCentredOnTheMainWindowBeforeAndAfterCalls) {
    CallPeers peers(DemoService(), m_home.path() / "far.wav");
    PointAt(peers.stub);
    peers::ChildProcess program;
    const std::string main = StartAndLogIn(program, ProgramFolder(GetParam().brand));
    ASSERT_FALSE(main.empty()) << program.Log();
    ExpectScreensCentred(main, "before a call");

    desktop::Type(main, "1002");
    ExpectCentred(
        main, "the notice of no sound device", [&] { desktop::Keys(main, "Return"); }, "Return");
    ASSERT_TRUE(peers.far.WaitEvent("CALL_INCOMING", 15s)) << TraceText() << program.Log();
    peers.far.Accept();
    ASSERT_TRUE(peers.far.WaitEvent("CALL_ESTABLISHED", 10s));
    peers.far.Hangup();
    ASSERT_TRUE(peers.far.WaitEvent("CALL_CLOSED", 10s));
    ExpectScreensCentred(main, "after a call");

    desktop::Type(main, "1002");
    desktop::Keys(main, "Return");
    ASSERT_TRUE(peers.far.WaitEvent("CALL_INCOMING", 15s)) << program.Log();
    ExpectCentred(
        main, "the busy notice", [&] { peers.far.Hangup(); }, "Return");
    ExpectScreensCentred(main, "after a busy call");
    // The place kept for the next start is where the window stood, not a
    // title bar lower each time, nor higher for a program left logged out.
    const desktop::Rect stands = desktop::Frame(main);
    ASSERT_NO_FATAL_FAILURE(LogOut(main));
    EXPECT_TRUE(ExitedWith(program.Stop(10s), 0));
    const std::string settings = Settings();
    EXPECT_NE(settings.find("MainX=" + std::to_string(stands.x) + "\n"), std::string::npos)
        << "it stands at x " << stands.x << "\n"
        << settings;
    EXPECT_NE(settings.find("MainY=" + std::to_string(stands.y) + "\n"), std::string::npos)
        << "it stands at y " << stands.y << "\n"
        << settings;
}

// A save of the login that fails (the settings folder turned read-only, as a
// full disk would refuse it) is told while the main window is still hidden.
// The main window used to open over the notice and hide its text; the notice
// now comes over it, centred on it, and stays there. On a busy machine the
// window manager's word on the frames came in another order, and the notice
// stood half a title bar low. A log-out and a new login bring it over the
// main window again, centred, unless the user moved it.
TEST_P(PlacementTest, NoticeOfTheLoginsFailedSaveShowsOverTheMainWindow) {
    // Before the program starts, so that it shares the read-only mount.
    const std::string why = peers::EnterPrivateMounts();
    if (!why.empty()) GTEST_SKIP() << why;
    peers::ServiceStub service(DemoService());
    // The login keeps the account number and PIN: it has a save to make.
    PointAt(service, "[Login]\nSaveUsername=1\nSavePassword=1\n");
    peers::ChildProcess program;
    Start(program, ProgramFolder(GetParam().brand));
    const std::string login = desktop::WaitForWindow(kLoginTitle, 20s);
    ASSERT_FALSE(login.empty()) << program.Log();
    ASSERT_TRUE(desktop::WaitForWindow(kNoticeTitle, 1s).empty()) << "start saved nothing";
    const peers::ReadOnlyFolder read_only(m_home.path() / "config/Varnistrale");
    LogIn(login);
    const std::string main = desktop::WaitForWindow(kMainTitle, 20s);
    ASSERT_FALSE(main.empty()) << program.Log();
    const std::string notice = desktop::WaitForWindow(kNoticeTitle, 10s);
    ASSERT_FALSE(notice.empty()) << "the failed save is not told";
    ExpectNoticeCentred(notice, main, "after the login");
    desktop::Screenshot(std::string("login_save_notice_") + GetParam().name);

    LogOutAndInAgain(main);
    ExpectNoticeCentred(notice, main, "after a log-out and a new login");

    // Where the user puts it, it stays.
    desktop::Run("xdotool windowmove " + notice + " 40 40");
    ASSERT_TRUE(desktop::WaitUntilStill({notice}, 10000));
    const desktop::Rect put = desktop::Frame(notice);
    ASSERT_GT(std::abs(put.CentreDy(desktop::Frame(main))), 1) << "the notice did not move";
    LogOutAndInAgain(main);
    ASSERT_TRUE(desktop::WaitUntilStill({notice, main}, 10000));
    const desktop::Rect stands = desktop::Frame(notice);
    EXPECT_EQ(stands.x, put.x);
    EXPECT_EQ(stands.y, put.y);
    ExpectInFront(notice, main);

    desktop::Keys(notice, "Return");
    EXPECT_TRUE(desktop::WaitForWindowGone(kNoticeTitle, 5s));
    EXPECT_TRUE(ExitedWith(program.Stop(10s), 0));
}

INSTANTIATE_TEST_SUITE_P(Styles, PlacementTest, ::testing::ValuesIn(kStyles),
                         [](const ::testing::TestParamInfo<Style>& info) {
                             return std::string(info.param.name);
                         });
