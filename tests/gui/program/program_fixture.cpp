/*
 * Gives each test a home of its own under a temporary folder, with the program's settings, traces
 * and runtime files kept there. The constructor must run before anything starts the program, since
 * it exports HOME and the XDG variables. The other helpers share these paths: they write or read
 * the settings under config/Varnistrale, decipher the traces under state/Varnistrale/logs, build
 * numbered program folders with a rewritten brand file, and start the program and log in. WaitFor
 * is the polling loop behind TraceShows.
 */
#include "program_fixture.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <thread>

#include "desktop_tools.h"
#include "trace_file.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

ProgramFixture::ProgramFixture(const std::string& name) : m_home(name) {
    const char* names[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                           "XDG_RUNTIME_DIR"};
    const char* folders[] = {"", "config", "data", "state", "run"};
    for (std::size_t k = 0; k < std::size(names); ++k) {
        const fs::path folder = m_home.path() / folders[k];
        fs::create_directories(folder);
        // create_directories leaves the mode to the umask, so each folder is set to owner-only
        // access explicitly.
        chmod(folder.c_str(), 0700);
        // The last argument, 1, replaces any value the test runner inherited.
        setenv(names[k], folder.c_str(), 1);
    }
    // The demo keeps a style or product name tried in bin/'s brand file; the
    // tests expect the shipped one and would fail on the changed windows.
    if (peers::ReadFile(fs::path(PROGRAM_DIR) / "Settings.xrc") != peers::ReadFile(SHIPPED_BRAND))
        ADD_FAILURE() << PROGRAM_DIR
            "/Settings.xrc is not the shipped brand file: put it back "
            "(DEMO_STYLE=full scripts/run.sh, or copy " SHIPPED_BRAND ")";
}

// The account key "1001" and PIN "1234" are what LogIn types and what kMainTitle names.
peers::ServiceStubOptions ProgramFixture::DemoService() {
    peers::ServiceStubOptions options;
    options.realm = "Varnistrale";
    options.server = "Varnistrale Test Service";
    peers::StubAccount account;
    account.pin = "1234";
    account.balance = 2500;
    account.caller_name = "Demo User";
    options.accounts["1001"] = account;
    return options;
}

void ProgramFixture::WriteSettings(const std::string& text) const {
    const fs::path folder = m_home.path() / "config/Varnistrale";
    fs::create_directories(folder);
    peers::WriteFile(folder / "Varnistrale.conf", text);
}

void ProgramFixture::PointAt(const peers::ServiceStub& service, const std::string& more) const {
    // more goes before the [Network] header, so lines it adds without a header of their own stay
    // outside that section, as "EnableTrace=1\n" does.
    WriteSettings(more + "[Network]\nSipProxy=" + service.ip() + "\nSipProxyPort=" +
                  std::to_string(service.port()) + "\nEnableBackupSipProxy=0\n");
}

std::string ProgramFixture::Settings() const {
    return peers::ReadFile(m_home.path() / "config/Varnistrale/Varnistrale.conf");
}

std::string ProgramFixture::TraceText() const {
    std::string text;
    std::error_code error;
    // The error_code overload makes a missing logs folder give "" instead of throwing. Files are
    // joined in directory order, which is unspecified.
    for (const auto& entry :
         fs::directory_iterator(m_home.path() / "state/Varnistrale/logs", error))
        text += test_trace::DecipherFile(entry.path().string());
    return text;
}

bool ProgramFixture::TraceShows(const std::string& text, std::chrono::milliseconds timeout) const {
    // Each poll rereads and deciphers every trace file.
    return WaitFor([&] { return TraceText().find(text) != std::string::npos; }, timeout);
}

fs::path ProgramFixture::ProgramFolder(
    const std::vector<std::pair<std::string, std::string>>& brand,
    const std::vector<std::string>& leave_out) {
    // The counter gives each call a fresh folder: program1, then program2, and so on.
    const fs::path folder = m_home.path() / ("program" + std::to_string(++m_folders));
    fs::create_directories(folder);
    for (const auto& entry : fs::directory_iterator(PROGRAM_DIR)) {
        const std::string name = entry.path().filename().string();
        if (std::find(leave_out.begin(), leave_out.end(), name) != leave_out.end()) continue;
        // The program finds its folder from its own path: a copy, not a link.
        if (name == "Varnistrale")
            fs::copy_file(entry.path(), folder / name);
        else if (name != "Settings.xrc")
            fs::create_symlink(entry.path(), folder / name);
    }
    std::string text = peers::ReadFile(fs::path(PROGRAM_DIR) / "Settings.xrc");
    for (const auto& [key, value] : brand) {
        // Only the first match of name="KEY"> is rewritten. For example, name="DIALER_TYPE">full<
        // becomes name="DIALER_TYPE">minimal<.
        const std::string start = "name=\"" + key + "\">";
        const auto at = text.find(start);
        EXPECT_NE(at, std::string::npos) << key;
        if (at == std::string::npos) continue;
        const auto from = at + start.size();
        // With no later '<', the count exceeds the remaining text and the replacement runs to its
        // end.
        text.replace(from, text.find('<', from) - from, value);
    }
    peers::WriteFile(folder / "Settings.xrc", text);
    return folder;
}

void ProgramFixture::Start(peers::ChildProcess& program, const fs::path& folder,
                           const std::string& log,
                           const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv{(folder / "Varnistrale").string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // log is relative to the home, so each run's output lands beside the settings.
    program.Start(argv, m_home.path() / log);
}

void ProgramFixture::LogIn(const std::string& login_window) {
    desktop::Type(login_window, "1001");
    desktop::Keys(login_window, "Tab");
    desktop::Type(login_window, "1234");
    desktop::Keys(login_window, "Return");
}

std::string ProgramFixture::StartAndLogIn(peers::ChildProcess& program, const fs::path& folder) {
    Start(program, folder);
    const std::string login = desktop::WaitForWindow(kLoginTitle, 20s);
    EXPECT_FALSE(login.empty()) << "no login window";
    // A missing login window is recorded as a failure here, and the login is not attempted.
    if (login.empty()) return {};
    LogIn(login);
    return desktop::WaitForWindow(kMainTitle, 20s);
}

bool ExitedWith(int status, int code) {
    // A status of -1 is rejected before the wait macros read it.
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == code;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    // done is checked before the clock, so a condition that is already true succeeds even with a
    // zero timeout. False is returned only after a check fails past the deadline.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}
