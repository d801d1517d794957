// Escape in the login window, in both styles: the window has no Cancel
// button, and the toolkit took its login button for Escape.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "desktop_tools.h"
#include "program_fixture.h"

using namespace std::chrono_literals;

namespace {

struct Style {
    const char* name;
    std::vector<std::pair<std::string, std::string>> brand;
    // The login window's settings and login buttons, within the window.
    desktop::Point settings_button;
    desktop::Point login_button;
};

void PrintTo(const Style& style, std::ostream* out) {
    *out << style.name;
}

const Style kStyles[] = {
    {"full", {}, {69, 382}, {300, 386}},
    {"minimal",
     {{"DIALER_TYPE", "minimal"}, {"GUI_RESOURCE_FILENAME", "skin_minimal.xrc"}},
     {49, 326},
     {269, 326}},
};

}  // namespace

class LoginKeysTest : public ProgramFixture, public ::testing::WithParamInterface<Style> {
  protected:
    LoginKeysTest() : ProgramFixture("login_keys_gui") {}
};

// Escape with the account number and PIN typed and "Remember" on: no login
// starts, nothing is stored and the program stays. While a login is under
// way, Escape cancels it as the Cancel button does.
TEST_P(LoginKeysTest, EscapeNeverLogsInAndCancelsALoginUnderWay) {
    auto options = DemoService();
    // The login stays under way until it is cancelled.
    options.failure = "silence";
    peers::ServiceStub service(options);
    PointAt(service, "[Login]\nSaveUsername=1\nSavePassword=1\n");
    peers::ChildProcess program;
    Start(program, ProgramFolder(GetParam().brand));
    const std::string login = desktop::WaitForWindow(kLoginTitle, 20s);
    ASSERT_FALSE(login.empty()) << program.Log();
    desktop::Type(login, "1001");
    desktop::Keys(login, "Tab");
    desktop::Type(login, "1234");
    desktop::Keys(login, "Escape");

    // The settings button is on the login panel only, and once the settings
    // window shows, the keys typed before the click have been handled.
    desktop::Click(login, GetParam().settings_button.x, GetParam().settings_button.y);
    const std::string settings = desktop::WaitForWindow("Settings", 10s);
    ASSERT_FALSE(settings.empty())
        << (desktop::WaitForWindow(kLoggingInTitle, 0s).empty() ? "no settings window"
                                                                : "Escape started a login");
    desktop::Keys(settings, "Escape");
    ASSERT_TRUE(desktop::WaitForWindowGone("Settings", 5s));
    EXPECT_FALSE(desktop::WaitForWindow(kLoginTitle, 0s).empty()) << "the login window went";
    EXPECT_EQ(service.Events().find("\"request\""), std::string::npos) << "a login was sent";
    EXPECT_EQ(Settings().find("LoginPassword="), std::string::npos) << Settings();

    desktop::Click(login, GetParam().login_button.x, GetParam().login_button.y);
    const std::string logging_in = desktop::WaitForWindow(kLoggingInTitle, 10s);
    ASSERT_FALSE(logging_in.empty()) << program.Log();
    desktop::Keys(logging_in, "Escape");
    EXPECT_FALSE(desktop::WaitForWindow(kNotLoggedInTitle, 5s).empty()) << "not cancelled";
    EXPECT_TRUE(ExitedWith(program.Stop(10s), 0));
}

INSTANTIATE_TEST_SUITE_P(Styles, LoginKeysTest, ::testing::ValuesIn(kStyles),
                         [](const ::testing::TestParamInfo<Style>& info) {
                             return std::string(info.param.name);
                         });
