#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "desktop_tools.h"
#include "program_fixture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

int ModeOf(const fs::path& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

// Unsets the locale variables for one scope: the C library's plain C locale.
class CLocale {
  public:
    CLocale() {
        for (std::size_t k = 0; k < std::size(kNames); ++k) {
            const char* value = getenv(kNames[k]);
            m_saved[k] = value ? value : "";
            m_had[k] = value != nullptr;
            unsetenv(kNames[k]);
        }
    }
    ~CLocale() {
        for (std::size_t k = 0; k < std::size(kNames); ++k)
            if (m_had[k]) setenv(kNames[k], m_saved[k].c_str(), 1);
    }

  private:
    static constexpr const char* kNames[] = {"LANG", "LC_ALL", "LC_CTYPE", "LC_MESSAGES",
                                             "LANGUAGE"};
    std::string m_saved[std::size(kNames)];
    bool m_had[std::size(kNames)] = {};
};

}  // namespace

// The files the program keeps for the user, as the real program leaves them.
class ProgramFilesTest : public ProgramFixture {
  protected:
    ProgramFilesTest() : ProgramFixture("program_files_gui") {}
};

// A product name with a letter beyond ASCII names the program's folders and
// its instance lock; under the C locale (no LANG) it used to end start-up
// with the failure box. File names are UTF-8 whatever the locale, and the
// brand file may come in either encoding.
TEST_F(ProgramFilesTest, ProductNameBeyondAsciiStartsUnderTheCLocale) {
    const std::string name = "Varnistr\xC3\xA1le";
    for (const char* encoding : {"UTF-8", "windows-1252"}) {
        SCOPED_TRACE(encoding);
        const fs::path folder = ProgramFolder({{"APP_NAME", name}});
        if (std::string(encoding) == "windows-1252") {
            std::string text = peers::ReadFile(folder / "Settings.xrc");
            text.replace(text.find("UTF-8"), 5, encoding);
            text.replace(text.find(name), name.size(), "Varnistr\xE1le");
            peers::WriteFile(folder / "Settings.xrc", text);
        }
        peers::ChildProcess program;
        {
            const CLocale c_locale;
            Start(program, folder, std::string("start-") + encoding + ".log");
        }
        const std::string login = desktop::WaitForWindow("Varnistr.+le - Log in", 20s);
        EXPECT_TRUE(desktop::WaitForWindow("Error", 100ms).empty());
        ASSERT_FALSE(login.empty()) << program.Log();
        EXPECT_TRUE(fs::is_directory(m_home.path() / "config" / name)) << encoding;
        EXPECT_TRUE(ExitedWith(program.Stop(10s), 0));
    }
}

// The settings file holds the remembered PIN. Kept elsewhere behind a link,
// with a mode that lets others read it and beside the temporary files of
// saves a kill cut short: the program's first save goes to the link's
// target, leaves it 0600 in a 0700 folder, and the leftovers are gone.
TEST_F(ProgramFilesTest, SettingsFileStaysLinkedPrivateAndFreeOfLeftoverSaves) {
    const fs::path folder = m_home.path() / "config/Varnistrale";
    const fs::path link = folder / "Varnistrale.conf";
    const fs::path target = m_home.path() / "dotfiles/phone.conf";
    fs::create_directories(folder);
    fs::create_directories(target.parent_path());
    peers::WriteFile(target, "[Settings]\nLanguage=\n");  // start stores the brand's
    fs::permissions(target, fs::perms(0644));
    fs::permissions(folder, fs::perms(0755));
    fs::create_symlink(target, link);
    const fs::path leftovers[] = {folder / "VarnistraleAb12Cd",
                                  target.parent_path() / "phoneZz9Yx8"};
    for (const fs::path& leftover : leftovers) peers::WriteFile(leftover, "Password=0123\n");
    const fs::path kept = folder / "Varnistrale.conf.old";
    peers::WriteFile(kept, "mine");

    peers::ChildProcess program;
    Start(program);
    ASSERT_FALSE(desktop::WaitForWindow(kLoginTitle, 20s).empty()) << program.Log();
    EXPECT_TRUE(WaitFor(
        [&] { return peers::ReadFile(target).find("Language=en") != std::string::npos; }, 5s));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ModeOf(target), 0600);
    EXPECT_EQ(ModeOf(folder), 0700);
    for (const fs::path& leftover : leftovers) EXPECT_FALSE(fs::exists(leftover)) << leftover;
    EXPECT_EQ(peers::ReadFile(kept), "mine");
    EXPECT_TRUE(ExitedWith(program.Stop(10s), 0));
}
