#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "desktop_tools.h"
#include "peers/private_mounts.h"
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

// The settings file holds the remembered PIN. Kept elsewhere behind a
// relative link, with a mode that lets others read it: the program's first
// save goes to the link's target and leaves it 0600 in a 0700 folder. What a
// save cut short left beside it is gone at the start; the user's own files
// named like the settings file, beside the link or its target, all stay.
TEST_F(ProgramFilesTest, SettingsFileStaysLinkedPrivateAndFreeOfLeftoverSaves) {
    const fs::path folder = m_home.path() / "config/Varnistrale";
    const fs::path link = folder / "Varnistrale.conf";
    const fs::path target = m_home.path() / "dotfiles/phone.conf";
    fs::create_directories(folder);
    fs::create_directories(target.parent_path());
    peers::WriteFile(target, "[Settings]\nLanguage=\n");  // start stores the brand's
    fs::permissions(target, fs::perms(0644));
    fs::permissions(folder, fs::perms(0755));
    fs::create_symlink("../../dotfiles/phone.conf", link);
    const fs::path leftover = target.parent_path() / ".phone.conf.saving-Zz9Yx8";
    peers::WriteFile(leftover, "Password=0123\n");
    const fs::path kept[] = {folder / "Varnistrale.conf.old", folder / "VarnistraleBackup",
                             folder / "Varnistrale123456", target.parent_path() / "phone202401",
                             target.parent_path() / "phoneXXXXXX"};
    for (const fs::path& path : kept) peers::WriteFile(path, "mine");

    peers::ChildProcess program;
    Start(program);
    ASSERT_FALSE(desktop::WaitForWindow(kLoginTitle, 20s).empty()) << program.Log();
    EXPECT_TRUE(WaitFor(
        [&] { return peers::ReadFile(target).find("Language=en") != std::string::npos; }, 5s));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ModeOf(target), 0600);
    EXPECT_EQ(ModeOf(folder), 0700);
    EXPECT_FALSE(fs::exists(leftover));
    for (const fs::path& path : kept) EXPECT_EQ(peers::ReadFile(path), "mine") << path;
    EXPECT_TRUE(ExitedWith(program.Stop(10s), 0));
}

// The program's settings in UTF-8 and a line the user added by hand in
// Latin-1: the saves of a login and a quit change neither value, the name
// of the recording device among them.
TEST_F(ProgramFilesTest, SettingsLinesInTwoEncodingsKeepTheirCharacters) {
    peers::ServiceStub service(DemoService());
    const std::string device = "Micr\u00f3fono Se\u00f1al";
    PointAt(service, "[Audio]\nRecordDev=" + device + "\n[Notas]\nNota=A\xF1o\n");
    peers::ChildProcess program;
    ASSERT_FALSE(StartAndLogIn(program).empty()) << program.Log();
    EXPECT_TRUE(ExitedWith(program.Stop(10s), 0));
    const std::string settings = Settings();
    EXPECT_NE(settings.find("\nRecordDev=" + device + "\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("\nNota=A\xC3\xB1o\n"), std::string::npos) << settings;
}

// With a write of the call records at every call, a kill in the middle of
// one leaves a copy of the history beside the account's file. The start
// removes what is the program's own: a copy with its name whose lock is
// free. A copy whose write is under way (its lock held), the user's files
// named like the records file and what earlier versions left, which no name
// tells from a user's file, all stay.
TEST_F(ProgramFilesTest, CallRecordsLeftoversOfCutWritesGoAtTheStart) {
    const fs::path folder = m_home.path() / "data/Varnistrale/1001";
    fs::create_directories(folder);
    const std::string records =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<list>\n  <CDR_list/>\n</list>\n";
    peers::WriteFile(folder / "cdr_list.xml", records);
    // The account page and the log-on entry are written the same way: their
    // cut copies (the page's may hold the PIN in its address) go too.
    const fs::path leftovers[] = {
        folder / ".cdr_list.xml.saving-Zz9Yx8",
        m_home.path() / "data/Varnistrale/1002/.cdr_list.xml.saving-a1B2c3",
        m_home.path() / "data/Varnistrale/.index.htm.saving-Qw3Er4",
        m_home.path() / "config/autostart/.Varnistrale.desktop.saving-Ty5Ui6"};
    for (const fs::path& path : leftovers) {
        fs::create_directories(path.parent_path());
        peers::WriteFile(path, records.substr(0, 50));
    }
    const fs::path kept[] = {folder / "cdr_list.xml.bak",
                             folder / "cdr_list.xml.Ab12Cd",
                             m_home.path() / "data/Varnistrale/index.htm.Ab12Cd",
                             m_home.path() / "config/autostart/other.desktop",
                             folder / ".cdr_list.xml.saving-Ab12Cde",
                             m_home.path() / "data/Varnistrale/.cdr_list.xml.saving-Zz9Yx8"};
    for (const fs::path& path : kept) peers::WriteFile(path, "mine");
    const fs::path busy = folder / ".cdr_list.xml.saving-Busy12";
    peers::WriteFile(busy, records);
    const int busy_fd = open(busy.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(busy_fd, LOCK_EX), 0);

    peers::ChildProcess program;
    Start(program);
    ASSERT_FALSE(desktop::WaitForWindow(kLoginTitle, 20s).empty()) << program.Log();
    for (const fs::path& path : leftovers) EXPECT_FALSE(fs::exists(path)) << path;
    for (const fs::path& path : kept) EXPECT_EQ(peers::ReadFile(path), "mine") << path;
    EXPECT_EQ(peers::ReadFile(busy), records);
    EXPECT_EQ(peers::ReadFile(folder / "cdr_list.xml"), records);
    close(busy_fd);
    EXPECT_TRUE(ExitedWith(program.Stop(10s), 0));
}

// Saves the settings folder does not take (read-only here, as a full disk
// would refuse them): the user is told at the first, at start, that what is
// changed from then on is lost, and is not told again at every later save,
// the login's remembered account and PIN among them. Each failure is in the
// trace; the file stays as it was.
TEST_F(ProgramFilesTest, SettingsThatCannotBeSavedAreToldOnce) {
    peers::ServiceStub service(DemoService());
    PointAt(service, "EnableTrace=1\n[Settings]\nLanguage=en\n");
    const std::string before = Settings();
    const peers::ReadOnlyFolder read_only(m_home.path() / "config/Varnistrale");

    peers::ChildProcess program;
    Start(program);
    const std::string login = desktop::WaitForWindow(kLoginTitle, 20s);
    ASSERT_FALSE(login.empty()) << program.Log();
    const std::string notice = desktop::WaitForWindow("Varnistrale", 10s);
    ASSERT_FALSE(notice.empty()) << "a failed save is not told";
    desktop::Screenshot("settings_not_saved");
    desktop::Keys(notice, "Return");
    EXPECT_TRUE(desktop::WaitForWindowGone("Varnistrale", 5s));

    desktop::Type(login, "1001");
    desktop::Keys(login, "Tab");
    desktop::Type(login, "1234");
    desktop::Keys(login, "Tab space");  // remember the account number and PIN
    desktop::Keys(login, "Return");
    const std::string main = desktop::WaitForWindow(kMainTitle, 20s);
    ASSERT_FALSE(main.empty()) << program.Log();
    desktop::Keys(main, "alt+a o");
    ASSERT_FALSE(desktop::WaitForWindow(kLoginTitle, 5s).empty());
    EXPECT_TRUE(desktop::WaitForWindow("Varnistrale", 1s).empty()) << "told again";
    EXPECT_TRUE(ExitedWith(program.Stop(10s), 0));

    const std::string line = "spSettings, the settings were not saved to \"" +
                             (m_home.path() / "config/Varnistrale/Varnistrale.conf").string() +
                             "\": creating its new copy failed: ";
    const std::string trace = TraceText();
    std::size_t lines = 0;
    for (auto at = trace.find(line); at != std::string::npos; at = trace.find(line, at + 1))
        ++lines;
    EXPECT_GE(lines, 3u) << trace;
    EXPECT_EQ(Settings(), before);
}
