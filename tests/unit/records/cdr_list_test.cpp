#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <filesystem>

#include "peers/file_squeeze.h"
#include "peers/wait.h"
#include "records/cdr_file.h"
#include "records/records_path.h"
#include "records_fixture.h"

namespace {

std::string FolderOf(const wxString& file) {
    return std::filesystem::path(file.utf8_string()).parent_path().string();
}

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// Whether the file, read as the next login reads it, holds exactly these
// locations in this order.
bool HoldsLocations(const wxString& file, const std::vector<wxString>& locations) {
    std::vector<spCDR> stored;
    if (ReadCDRFile(file, stored) != spCDRReadResult::kRead || stored.size() != locations.size())
        return false;
    for (std::size_t k = 0; k < stored.size(); ++k)
        if (stored[k].location != locations[k]) return false;
    return true;
}

// A call's record written in a child process that the file-size limit kills
// when the copy holds 100 bytes, as a kill in the middle of a write would.
bool KillARecordsWriteMidway(const char* account) {
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_DFL);
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        const rlimit hundred_bytes{100, 100};
        setrlimit(RLIMIT_FSIZE, &hundred_bytes);
        spCDRListHandler list;
        list.LoginAs(account);
        list.AddCDR("Sat, 05 Mar 2011 19:30:00 GMT", "Chile", "562", "$0.10", "00:07");
        list.OnQuit(false);
        _exit(0);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFSIGNALED(status) &&
           WTERMSIG(status) == SIGXFSZ;
}

bool IsOwnCopyName(const std::string& name) {
    const std::string prefix = ".cdr_list.xml.saving-";
    return name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

TEST_F(RecordsTest, FirstLoginCreatesPrivateFolderAndEmptyList) {
    m_list.LoginAs("1001");
    const wxString file = AccountFile("1001");
    EXPECT_EQ(m_list.GetFilePath(), file);
    EXPECT_EQ(ReadWholeFile(file), Golden("empty.xml"));
    EXPECT_EQ(FileMode(FolderOf(file)), 0700);
    EXPECT_EQ(FileMode(file), 0600);
    EXPECT_EQ(m_list.GetCount(), 0);
}

TEST_F(RecordsTest, LoadRenumbersKeepsKnownFieldsAndWritesExactLayout) {
    g_settings.SetInt(SID_DAYS_TO_KEEP, 1000000);
    const wxString file = AccountFile("1001");
    m_home.WriteFile(file, Golden("mixed_in.xml"));
    m_list.LoginAs("1001");

    ASSERT_EQ(m_list.GetCount(), 3);
    EXPECT_EQ(m_list.GetCDRByNumber(1)->number, "1");
    EXPECT_EQ(m_list.GetCDRByNumber(1)->location, wxString::FromUTF8("España & Canarias"));
    EXPECT_EQ(m_list.GetCDRByNumber(2)->location, wxString::FromUTF8("<Côte \"d'Ivoire\">"));
    EXPECT_EQ(m_list.GetCDRByNumber(3)->number, "3");
    EXPECT_EQ(m_list.GetCDRByNumber(3)->location, wxString::FromUTF8("日本"));
    EXPECT_EQ(m_list.GetCDRByNumber(4), nullptr);
    EXPECT_EQ(m_list.GetCDRByNumber(0), nullptr);

    m_list.OnLoggedOut();
    EXPECT_EQ(ReadWholeFile(file), Golden("mixed_out.xml"));
    EXPECT_EQ(m_list.GetCount(), 0);
    EXPECT_TRUE(m_list.GetFilePath().empty());
}

TEST_F(RecordsTest, AddedRecordsSurviveLogoutAndLoginAgain) {
    ScopedTimeZone zone("UTC0");
    m_list.LoginAs("1001");
    const std::time_t clock = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&clock, &utc);
    char now[64];
    std::strftime(now, sizeof now, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    m_list.AddCDR(now, "Line\nbreak\ttab", "4420", "$0.10", "00:07");
    m_list.AddCDR("not a date", "Chile", "562", "", "01:00");
    EXPECT_EQ(m_list.GetCDRByNumber(2)->number, "2");
    const spCDR first = *m_list.GetCDRByNumber(1);
    m_list.OnLoggedOut();

    m_list.LoginAs("1001");
    ASSERT_EQ(m_list.GetCount(), 2);
    EXPECT_EQ(*m_list.GetCDRByNumber(1), first);
    EXPECT_EQ(m_list.GetCDRByNumber(2)->location, "Chile");
    // A service date that cannot be read dates the record now.
    EXPECT_EQ(m_list.GetCDRByNumber(2)->year, first.year);
}

// A call's record used to reach the file only at logout or quit: a crash or
// a kill lost every call since the login. Each is written as it is added,
// the file replaced whole, and stays private.
TEST_F(RecordsTest, EachAddedRecordReachesTheFileAtOnce) {
    g_settings.SetInt(SID_DAYS_TO_KEEP, 1000000);
    m_list.LoginAs("1001");
    const wxString file = AccountFile("1001");
    std::vector<wxString> added;
    for (const char* location : {"Chile", "Zambia", "Japan"}) {
        m_list.AddCDR("Sat, 05 Mar 2011 19:30:00 GMT", location, "4420", "$0.10", "00:07");
        added.push_back(location);
        EXPECT_TRUE(
            peers::WaitUntil([&] { return HoldsLocations(file, added); }, std::chrono::seconds(10)))
            << ReadWholeFile(file);
    }
    EXPECT_EQ(FileMode(file), 0600);
    EXPECT_EQ(FilesIn(FolderOf(file)), std::vector<std::string>{"cdr_list.xml"});
}

// A write the disk cannot take leaves the file as it was, and the next one
// writes every record again, the refused one too.
TEST_F(RecordsTest, AnAddedRecordTheDiskRefusesLeavesTheFileWhole) {
    const auto kind = peers::FileSqueeze::kDiskFull;
    const std::string why = peers::FileSqueeze::Unavailable(kind);
    if (!why.empty()) GTEST_SKIP() << why;
    peers::FileSqueeze squeeze(kind, "cdr_list.xml");
    g_settings.SetInt(SID_DAYS_TO_KEEP, 1000000);
    g_settings.SetString(SID_CDR_LIST_FILE, wxString::FromUTF8(squeeze.file().string()), false);
    m_list.LoginAs("1001");
    const wxString file = wxString::FromUTF8(squeeze.file().string());
    m_list.AddCDR("Sat, 05 Mar 2011 19:30:00 GMT", "Chile", "562", "", "");
    ASSERT_TRUE(peers::WaitUntil([&] { return HoldsLocations(file, {"Chile"}); },
                                 std::chrono::seconds(10)));
    const std::string before = ReadWholeFile(file);

    squeeze.Squeeze();
    // More than the squeezed disk takes, less than it holds twice over.
    const wxString long_text(wxUniChar('x'), 16000);
    m_list.AddCDR("Sat, 05 Mar 2011 19:30:00 GMT", long_text, "4420", "", "");
    m_list.OnQuit(false);  // returns once the writes have ended
    EXPECT_EQ(ReadWholeFile(file), before);
    for (const std::string& name : FilesIn(squeeze.file().parent_path().string()))
        EXPECT_EQ(name.find("cdr_list.xml."), std::string::npos) << "left behind: " << name;

    squeeze.Release();
    m_list.AddCDR("Sat, 05 Mar 2011 19:30:00 GMT", "Zambia", "260", "", "");
    EXPECT_TRUE(peers::WaitUntil(
        [&] {
            return HoldsLocations(file, {"Chile", long_text, "Zambia"});
        },
        std::chrono::seconds(10)));
}

// With a write at every call, a kill in the middle of one is no rarity: it
// used to leave a whole copy of the history beside the file for good, named
// as any file of the user may be. What it leaves now has a name and a lock
// of the program's own, and the start removes it: in every account's
// folder, and nothing else. A copy whose lock is held (a write under way in
// another copy of the program), the user's files named like the records
// file and the copies of earlier versions all stay.
TEST_F(RecordsTest, AWriteKilledMidwayLeavesACopyOfItsOwnThatTheStartRemoves) {
    namespace fs = std::filesystem;
    g_settings.SetInt(SID_DAYS_TO_KEEP, 1000000);
    const fs::path folder = FolderOf(AccountFile("1001"));
    const std::string before = Golden("empty.xml");
    m_home.WriteFile(AccountFile("1001"), before);
    m_home.WriteFile(AccountFile("1002"), before);
    ASSERT_TRUE(KillARecordsWriteMidway("1001"));
    ASSERT_TRUE(KillARecordsWriteMidway("1002"));

    std::vector<std::string> names = FilesIn(folder);
    ASSERT_EQ(names.size(), 2u) << ::testing::PrintToString(names);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names[1], "cdr_list.xml");
    EXPECT_TRUE(IsOwnCopyName(names[0])) << names[0];
    const fs::path leftover = folder / names[0];
    EXPECT_EQ(fs::file_size(leftover), 100u);
    EXPECT_EQ(FileMode(leftover.string()), 0600);
    EXPECT_EQ(ReadWholeFile(AccountFile("1001")), before);

    const std::vector<fs::path> users = {folder / "cdr_list.xml.bak",
                                         folder / "cdr_list.xml.Ab12Cd",
                                         folder / "cdr_list.xml.saving-Ab12Cd",
                                         folder / ".cdr_list.xml.saving-",
                                         folder / ".cdr_list.xml.saving-Ab12Cde",
                                         folder / ".cdr_list.xml.saving-Ab.2Cd",
                                         folder.parent_path() / ".cdr_list.xml.saving-Ab12Cd"};
    for (const fs::path& path : users) m_home.WriteFile(path.string(), "mine");
    fs::create_directories(folder / ".cdr_list.xml.saving-Folder");
    fs::create_symlink(folder / "cdr_list.xml.bak", folder / ".cdr_list.xml.saving-Link12");
    const fs::path busy = folder / ".cdr_list.xml.saving-Busy12";
    m_home.WriteFile(busy.string(), "written now");
    const int busy_fd = open(busy.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(busy_fd, LOCK_EX), 0);

    EXPECT_EQ(RemoveLeftoverRecordsSaves(), 2);
    close(busy_fd);
    EXPECT_FALSE(fs::exists(leftover));
    for (const std::string& name : FilesIn(FolderOf(AccountFile("1002"))))
        EXPECT_FALSE(IsOwnCopyName(name)) << name;
    for (const fs::path& path : users) EXPECT_EQ(ReadWholeFile(path.string()), "mine") << path;
    EXPECT_TRUE(fs::is_directory(folder / ".cdr_list.xml.saving-Folder"));
    EXPECT_TRUE(fs::is_symlink(folder / ".cdr_list.xml.saving-Link12"));
    EXPECT_EQ(ReadWholeFile(busy.string()), "written now");
    EXPECT_EQ(ReadWholeFile(AccountFile("1001")), before);
}

TEST_F(RecordsTest, QuitSavesAndKeepsTheListWhileOtherAccountsHaveTheirOwnFile) {
    m_list.OnQuit(true);
    m_list.LoginAs("1001");
    m_list.AddCDR("Sat, 05 Mar 2011 19:30:00 GMT", "X", "1", "", "");
    g_settings.SetInt(SID_DAYS_TO_KEEP, 1000000);
    EXPECT_TRUE(m_list.OnQuit(false));
    EXPECT_EQ(m_list.GetCount(), 1);
    m_list.OnLoggedOut();
    m_list.LoginAs("2002");
    EXPECT_EQ(m_list.GetCount(), 0);
    std::vector<spCDR> stored;
    ASSERT_EQ(ReadCDRFile(AccountFile("1001"), stored), spCDRReadResult::kRead);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].location, "X");
}

TEST_F(RecordsTest, OldRecordsLeaveTheFileButStayInMemoryUntilLogout) {
    ScopedTimeZone zone("UTC0");
    g_settings.SetInt(SID_DAYS_TO_KEEP, 30);
    m_list.LoginAs("1001");
    m_list.AddCDR("Sat, 05 Mar 2011 19:30:00 GMT", "Old", "1", "", "");
    m_list.save_local_list();
    EXPECT_EQ(m_list.GetCount(), 1);
    EXPECT_EQ(ReadWholeFile(AccountFile("1001")), Golden("empty.xml"));
}

// A damaged settings file's count of days used to wrap the age limit, and
// the next save wrote an empty list.
TEST_F(RecordsTest, NoCountOfDaysInTheSettingsEmptiesTheFile) {
    const wxString file = AccountFile("1001");
    for (const long days : {LONG_MAX, 9223372036854775L, 2147483648L}) {
        SCOPED_TRACE(days);
        g_settings.SetInt(SID_DAYS_TO_KEEP, days);
        m_home.WriteFile(file, Golden("mixed_in.xml"));
        m_list.LoginAs("1001");
        EXPECT_EQ(m_list.GetCount(), 3);
        m_list.OnLoggedOut();
        EXPECT_EQ(ReadWholeFile(file), Golden("mixed_out.xml"));
    }
}

TEST_F(RecordsTest, UnreadableFileIsSetAsideNotOverwritten) {
    const wxString file = AccountFile("1001");
    const std::string damaged = "<?xml version=\"1.0\"?>\n<list><CDR_list><CDR>";
    m_home.WriteFile(file, damaged);
    m_list.LoginAs("1001");
    EXPECT_EQ(m_list.GetCount(), 0);
    EXPECT_EQ(ReadWholeFile(file + ".unreadable"), damaged);

    m_list.AddCDR("Sat, 05 Mar 2011 19:30:00 GMT", "New", "1", "", "");
    g_settings.SetInt(SID_DAYS_TO_KEEP, 1000000);
    m_list.OnLoggedOut();
    std::vector<spCDR> stored;
    ASSERT_EQ(ReadCDRFile(file, stored), spCDRReadResult::kRead);
    EXPECT_EQ(stored.size(), 1u);

    // A second damaged file does not replace the first one set aside.
    m_home.WriteFile(file, "garbage");
    m_list.LoginAs("1001");
    EXPECT_EQ(ReadWholeFile(file + ".unreadable"), damaged);
    EXPECT_EQ(ReadWholeFile(file + ".unreadable-2"), "garbage");
}

// The toolkit frees a document's nodes recursively: a file this deep used to
// overflow the stack at every login.
TEST_F(RecordsTest, DeeplyNestedFileIsSetAsideWithoutCrashing) {
    const wxString file = AccountFile("1001");
    std::string deep = "<?xml version=\"1.0\"?>\n<list><CDR_list>";
    for (int level = 0; level < 200000; ++level) deep += "<CDR>";
    for (int level = 0; level < 200000; ++level) deep += "</CDR>";
    deep += "</CDR_list></list>\n";
    m_home.WriteFile(file, deep);
    m_list.LoginAs("1001");
    EXPECT_EQ(m_list.GetCount(), 0);
    EXPECT_EQ(ReadWholeFile(file + ".unreadable"), deep);
}

TEST_F(RecordsTest, AccountNameThatCannotNameAFolderGetsNoFile) {
    m_list.LoginAs("../outside");
    EXPECT_TRUE(m_list.GetFilePath().empty());
    m_list.AddCDR("", "X", "1", "", "");
    m_list.OnLoggedOut();
    EXPECT_FALSE(std::filesystem::exists(m_home.path() + "/data/outside"));
}

TEST(RecordsPath, AccountNames) {
    const struct {
        const char* name;
        bool safe;
    } cases[] = {
        {"1001", true},  {"john.doe", true},   {"", false},
        {"a/b", false},  {"..", false},        {"x..y", false},
        {"a\nb", false}, {"tab\there", false}, {"del\x7f", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsSafeAccountName(wxString::FromUTF8(c.name)), c.safe) << c.name;
    }
}

TEST(RecordsPath, FormatIsFilledWithoutReadingValuesAsFormats) {
    const struct {
        const char* format;
        const char* expected;
    } cases[] = {
        {"%s%s/cdr_list.xml", "/d%s/1%n/cdr_list.xml"},
        {"%s/x/%s.xml", "/d%s//x/1%n.xml"},
        {"%s%d%%%s%s", "/d%s/%d%1%n%s"},
        {"plain", "plain"},
        {"%s", "/d%s/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FillRecordsPath(c.format, "/d%s/", "1%n"), c.expected) << c.format;
    }
}
