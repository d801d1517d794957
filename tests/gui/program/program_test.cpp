#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "blowfish.h"
#include "build_settings.h"
#include "desktop_tools.h"
#include "peers/child_process.h"
#include "peers/temp_dir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr char kLoginTitle[] = "Varnistrale - Log in";
constexpr char kLoggingInTitle[] = "Varnistrale - Logging in";

std::string DecipherTraceFile(const fs::path& path) {
    spBlowfish cipher;
    cipher.SetKey(reinterpret_cast<const std::uint8_t*>(build_settings::kTraceKey),
                  std::strlen(build_settings::kTraceKey));
    std::string bytes = peers::ReadFile(path);
    bytes.resize(bytes.size() / 8 * 8);
    for (std::size_t i = 0; i < bytes.size(); i += 8) {
        auto* block = reinterpret_cast<std::uint8_t*>(bytes.data() + i);
        cipher.CryptBlock(block, block, spBlowfish::kDecipher);
    }
    return bytes;
}

bool ExitedWith(int status, int code) {
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == code;
}

}  // namespace

// Each test runs the program with a home of its own, so settings, the
// instance lock and the instance socket never meet another test's.
class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* names[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                               "XDG_RUNTIME_DIR"};
        const char* folders[] = {"", "config", "data", "state", "run"};
        for (std::size_t k = 0; k < std::size(names); ++k) {
            const fs::path folder = m_home.path() / folders[k];
            fs::create_directories(folder);
            chmod(folder.c_str(), 0700);
            setenv(names[k], folder.c_str(), 1);
        }
    }

    void WriteSettings(const std::string& text) {
        const fs::path folder = m_home.path() / "config/Varnistrale";
        fs::create_directories(folder);
        peers::WriteFile(folder / "Varnistrale.conf", text);
    }

    std::string Settings() const {
        return peers::ReadFile(m_home.path() / "config/Varnistrale/Varnistrale.conf");
    }

    void Start(peers::ChildProcess& program, const fs::path& folder, const std::string& log) {
        program.Start({(folder / "Varnistrale").string()}, m_home.path() / log);
    }

    std::string TraceText() const {
        std::string text;
        const fs::path logs = m_home.path() / "state/Varnistrale/logs";
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(logs, error))
            text += DecipherTraceFile(entry.path());
        return text;
    }

    peers::TempDir m_home{"program_gui"};
};

TEST_F(ProgramTest, StartsToLoginWindowAndQuitsCleanlyOnTerminate) {
    peers::ChildProcess program;
    Start(program, PROGRAM_DIR, "program.log");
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

TEST_F(ProgramTest, LoginWithoutAnEngineAnswerShowsTheFailureText) {
    WriteSettings("[Network]\nSipProxy=127.0.0.1\nSipProxyPort=9\nEnableBackupSipProxy=0\n");
    peers::ChildProcess program;
    Start(program, PROGRAM_DIR, "program.log");
    const std::string login = desktop::WaitForWindow(kLoginTitle, 20s);
    ASSERT_FALSE(login.empty()) << program.Log();

    desktop::Type(login, "10a01");  // the letter is refused by the field's character list
    desktop::Keys(login, "Tab");
    desktop::Type(login, "1234");
    desktop::Screenshot("login_filled");
    desktop::Keys(login, "Return");

    const std::string failed = desktop::WaitForWindow(kLoggingInTitle, 10s);
    ASSERT_FALSE(failed.empty()) << program.Log();
    desktop::Screenshot("login_failed");

    // Retry goes back to the login panel without sending anything.
    desktop::Keys(failed, "Return");
    EXPECT_FALSE(desktop::WaitForWindow(kLoginTitle, 5s).empty());
    EXPECT_TRUE(ExitedWith(program.Stop(10s), 0));
    // Saving was not chosen: nothing of the credentials is stored.
    EXPECT_EQ(Settings().find("LoginPassword"), std::string::npos) << Settings();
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

TEST_F(ProgramTest, MissingEngineLibraryEndsStartUpWithTheFailureMessage) {
    // A program folder like the shipped one, but without the engine library.
    peers::TempDir folder("program_no_engine");
    for (const auto& entry : fs::directory_iterator(PROGRAM_DIR)) {
        const std::string name = entry.path().filename().string();
        if (name == "libtelvane.so") continue;
        if (name == "Varnistrale")
            fs::copy_file(entry.path(), folder / name);
        else
            fs::create_symlink(entry.path(), folder / name);
    }
    WriteSettings("EnableTrace=1\n");

    peers::ChildProcess program;
    Start(program, folder.path(), "program.log");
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
