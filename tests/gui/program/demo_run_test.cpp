#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "desktop_tools.h"
#include "peers/net.h"
#include "program_fixture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

void WriteScript(const fs::path& path, const std::string& text) {
    peers::WriteFile(path, text);
    fs::permissions(path, fs::perms(0755));
}

// Sets an environment variable for one scope; the children started in it
// inherit it.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = getenv(name)) m_old = old, m_had = true;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (m_had)
            setenv(m_name, m_old.c_str(), 1);
        else
            unsetenv(m_name);
    }

  private:
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};

}  // namespace

// scripts/run.sh as the README has a user run it, in a checkout of the
// test's own: its scripts, the built program folder and demo service, and
// in place of the package install and the build, which are done, commands
// that do nothing.
class DemoRunTest : public ProgramFixture {
  protected:
    DemoRunTest() : ProgramFixture("demo_run_gui") {
        const fs::path scripts = m_top / "scripts";
        fs::create_directories(scripts);
        fs::create_directories(m_tools);
        for (const char* name : {"run.sh", "demo_style.sh", "demo_settings.py"})
            fs::copy_file(fs::path(SCRIPTS_DIR) / name, scripts / name,
                          fs::copy_options::overwrite_existing);
        WriteScript(scripts / "install-deps.sh", "#!/bin/sh\nexit 0\n");
        WriteScript(m_tools / "cmake", "#!/bin/sh\nexit 0\n");
        fs::create_directories(m_top / "build/tests/support/demo");
        fs::rename(ProgramFolder({}), m_top / "build/bin");
        fs::create_symlink(DEMO_SERVICE, m_top / "build/tests/support/demo/demo_service");
    }

    // Starts run.sh with these variables set, its output in log.
    void Run(peers::ChildProcess& run, const std::string& style, const std::string& log) {
        const ScopedVariable path("PATH", m_tools.string() + ":" + getenv("PATH"));
        const ScopedVariable port("DEMO_PORT", std::to_string(m_port));
        const ScopedVariable demo_style("DEMO_STYLE", style);
        run.Start({(m_top / "scripts/run.sh").string()}, m_home.path() / log);
    }

    const fs::path m_top = m_home.path() / "checkout";
    const fs::path m_tools = m_home.path() / "tools";
    const fs::path m_demo_home = m_top / "build/demo-home";
    const uint16_t m_port = peers::FreeUdpPort();
};

// A second demo started while one runs (another style asked for) used to
// rewrite the running program's brand file and settings, end the first
// one's service log and ready file, and then fail on the taken port. It
// changes nothing now, says that a demo runs, and the running program's
// window comes to the front, as at a second start of the program.
TEST_F(DemoRunTest, SecondRunWhileADemoRunsChangesNothingAndRaisesItsWindow) {
    peers::ChildProcess first;
    Run(first, "full", "first-run.log");
    const std::string login = desktop::WaitForWindow(kLoginTitle, 60s);
    ASSERT_FALSE(login.empty()) << first.Log();
    const fs::path brand = m_top / "build/bin/Settings.xrc";
    const fs::path settings = m_demo_home / "config/Varnistrale/Varnistrale.conf";
    const fs::path service_log = m_demo_home / "demo-service.log";
    const std::string brand_before = peers::ReadFile(brand);
    const std::string settings_before = peers::ReadFile(settings);
    const std::string service_log_before = peers::ReadFile(service_log);
    desktop::Run("xdotool windowunmap --sync " + login);
    ASSERT_TRUE(desktop::WaitForWindowGone(kLoginTitle, 5s));

    peers::ChildProcess second;
    Run(second, "minimal", "second-run.log");
    second.WaitUntil([] { return false; }, 30s);
    EXPECT_FALSE(second.Running()) << "the second run ends by itself";
    EXPECT_FALSE(ExitedWith(second.status(), 0)) << second.status();
    EXPECT_NE(second.Log().find("already running"), std::string::npos) << second.Log();
    EXPECT_EQ(peers::ReadFile(brand), brand_before);
    EXPECT_EQ(peers::ReadFile(settings), settings_before);
    EXPECT_EQ(peers::ReadFile(service_log), service_log_before);
    EXPECT_TRUE(fs::exists(m_demo_home / "demo-ready"));
    EXPECT_FALSE(desktop::WaitForWindow(kLoginTitle, 10s).empty())
        << "the running program's login window came back";

    EXPECT_TRUE(first.Running()) << first.Log();
    // As a session that ends: the program quits and run.sh stops the
    // service.
    kill(-first.pid(), SIGTERM);
    EXPECT_FALSE(first.WaitUntil([] { return false; }, 20s)) << first.Log();
    EXPECT_FALSE(first.Running());
    EXPECT_FALSE(fs::exists(m_demo_home / "demo-ready"));
}
