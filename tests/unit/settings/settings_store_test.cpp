#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/fileconf.h>

#include <array>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "peers/file_squeeze.h"
#include "settings/settings_config.h"
#include "settings/settings_store.h"
#include "temp_home.h"

namespace {

constexpr int kLogFiles = 0;
constexpr int kFlag = 1;
constexpr int kText = 2;

std::array<spSettingDef, 4> SmallSchema() {
    return {{
        {kLogFiles, "/NumberLogfiles", SETTING_INT, 10, nullptr},
        {kFlag, "/Settings/Flag", SETTING_BOOL, 1, nullptr},
        {kText, "/Settings/Text", SETTING_STRING, 0, "  schema default "},
        {-1, nullptr, SETTING_INT, 0, nullptr},
    }};
}

class SettingsStore : public ::testing::Test {
  protected:
    void TearDown() override { Close(); }

    void Open() {
        CreateSettingsConfig("Test Phone", "Test Vendor", m_home.Files());
        ASSERT_TRUE(m_store.Init(m_schema.data()));
    }
    void Close() {
        m_store.Reset();
        DestroySettingsConfig();
    }
    wxString UserFile() const { return m_home.Files().user_file; }
    wxString GlobalFile() const { return m_home.Files().global_file; }

    TempHome m_home;
    std::array<spSettingDef, 4> m_schema = SmallSchema();
    spSettings m_store;
};

// Which files hold NumberLogfiles, and what the store reads for it.
struct LayerCase {
    const char* name;
    std::string user_file;
    std::string global_file;
    long expected;
};

TEST_F(SettingsStore, ValueComesFromTheFirstLayerThatHasIt) {
    const LayerCase cases[] = {
        {"schema default only", "", "", 10},
        {"machine default branch", "", "[.default]\nNumberLogfiles=11\n", 11},
        {"user default branch beats machine's", "[.default]\nNumberLogfiles=12\n",
         "[.default]\nNumberLogfiles=11\n", 12},
        {"machine value beats default branches", "[.default]\nNumberLogfiles=12\n",
         "NumberLogfiles=13\n[.default]\nNumberLogfiles=11\n", 13},
        {"user value beats everything", "NumberLogfiles=14\n[.default]\nNumberLogfiles=12\n",
         "NumberLogfiles=13\n", 14},
        {"unreadable number falls to the default branch",
         "NumberLogfiles=ten\n[.default]\nNumberLogfiles=12\n", "", 12},
    };
    for (const LayerCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_home.WriteFile(UserFile(), c.user_file);
        m_home.WriteFile(GlobalFile(), c.global_file);
        Open();
        long value = -5;
        m_store.GetInt(kLogFiles, value);
        EXPECT_EQ(value, c.expected);
        Close();
    }
}

// Numbers are 32-bit; a hand-edited file may hold anything a long takes.
TEST_F(SettingsStore, NumbersBeyondThe32BitRangeReadAsItsEnds) {
    const struct {
        const char* stored;
        long expected;
    } cases[] = {
        {"9223372036854775807", 2147483647},
        {"2147483648", 2147483647},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483648L},
        {"-9223372036854775808", -2147483648L},
        {"-2147483649", -2147483648L},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const std::string line = std::string("NumberLogfiles=") + c.stored + "\n";
        m_home.WriteFile(UserFile(), line);
        m_home.WriteFile(GlobalFile(), "[.default]\n" + line);
        Open();
        long value = 0;
        m_store.GetInt(kLogFiles, value);
        EXPECT_EQ(value, c.expected);
        m_store.GetDefaultInt(kLogFiles, value);
        EXPECT_EQ(value, c.expected);
        Close();
    }
}

TEST_F(SettingsStore, DefaultReadsSkipTheStoredValue) {
    m_home.WriteFile(UserFile(), "NumberLogfiles=14\n[Settings]\nFlag=0\n");
    Open();
    long number = 0;
    m_store.GetDefaultInt(kLogFiles, number);
    EXPECT_EQ(number, 10);
    bool flag = false;
    m_store.GetBool(kFlag, flag);
    EXPECT_FALSE(flag);
    m_store.GetDefaultBool(kFlag, flag);
    EXPECT_TRUE(flag);
}

TEST_F(SettingsStore, TrimAppliesToStoredTextsOnly) {
    m_home.WriteFile(GlobalFile(), "[.default/Settings]\nText=\"  from default \"\n");
    Open();
    wxString text;
    m_store.GetString(kText, text, true);
    EXPECT_EQ(text, "  from default ");

    m_store.SetString(kText, "  stored \t", false);
    m_store.GetString(kText, text, false);
    EXPECT_EQ(text, "  stored \t");
    m_store.GetString(kText, text, true);
    EXPECT_EQ(text, "stored");

    m_store.SetString(kText, "\n  trimmed on write ", true);
    m_store.GetString(kText, text, false);
    EXPECT_EQ(text, "trimmed on write");
}

TEST_F(SettingsStore, SchemaDefaultTextIsNotTrimmed) {
    Open();
    wxString text;
    m_store.GetString(kText, text, true);
    EXPECT_EQ(text, "  schema default ");
}

TEST_F(SettingsStore, WrongIdOrTypeIsIgnored) {
    Open();
    m_store.SetInt(kLogFiles, 42);
    m_store.SetString(kText, "kept", false);

    long number = 7;
    for (int id : {-1, 3, 1000, kFlag, kText}) {
        SCOPED_TRACE(id);
        number = 7;
        m_store.GetInt(id, number);
        EXPECT_EQ(number, 0);
        m_store.GetDefaultInt(id, number);
        EXPECT_EQ(number, 0);
    }
    bool flag = true;
    m_store.GetBool(kLogFiles, flag);
    EXPECT_FALSE(flag);
    wxString text = "x";
    m_store.GetString(kLogFiles, text, false);
    EXPECT_EQ(text, "");

    m_store.SetInt(kFlag, 5);
    m_store.SetInt(-1, 5);
    m_store.SetBool(kLogFiles, false);
    m_store.SetString(kLogFiles, "99", false);
    m_store.SetString(3, "99", false);
    m_store.GetInt(kLogFiles, number);
    EXPECT_EQ(number, 42);
    m_store.GetString(kText, text, false);
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(ReadWholeFile(UserFile()).find("Flag"), std::string::npos);
}

TEST_F(SettingsStore, UninitialisedStoreReadsNothingAndWritesNothing) {
    CreateSettingsConfig("Test Phone", "Test Vendor", m_home.Files());
    m_store.SetInt(kLogFiles, 3);
    long number = 9;
    m_store.GetInt(kLogFiles, number);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(FileMode(UserFile()), -1);
}

TEST_F(SettingsStore, ValuesReachTheFileAtOnceAndSurviveReopen) {
    Open();
    m_store.SetInt(kLogFiles, -3);
    m_store.SetBool(kFlag, false);
    const wxString odd_text = wxString::FromUTF8("  Zürich \"quoted\" = 1 ");
    m_store.SetString(kText, odd_text, false);

    // Another reader of the file sees the values before the store closes.
    wxFileConfig reader("", "", UserFile(), "", wxCONFIG_USE_LOCAL_FILE);
    EXPECT_EQ(reader.ReadLong("/NumberLogfiles", 0), -3);
    EXPECT_EQ(reader.Read("/Settings/Flag", "?"), "0");

    Close();
    Open();
    long number = 0;
    m_store.GetInt(kLogFiles, number);
    EXPECT_EQ(number, -3);
    bool flag = true;
    m_store.GetBool(kFlag, flag);
    EXPECT_FALSE(flag);
    wxString text;
    m_store.GetString(kText, text, false);
    EXPECT_EQ(text, odd_text);
}

TEST_F(SettingsStore, FileIsPrivateToTheUser) {
    Open();
    m_store.SetInt(kLogFiles, 1);
    EXPECT_EQ(UserFile(), m_home.path() + "/config/Test Phone/Test Phone.conf");
    EXPECT_EQ(FileMode(UserFile()), 0600);
    EXPECT_EQ(FileMode(m_home.path() + "/config/Test Phone"), 0700);
}

TEST_F(SettingsStore, NothingIsWrittenToTheMachineFile) {
    m_home.WriteFile(GlobalFile(), "NumberLogfiles=13\n");
    Open();
    m_store.SetInt(kLogFiles, 20);
    EXPECT_EQ(ReadWholeFile(GlobalFile()), "NumberLogfiles=13\n");
}

TEST_F(SettingsStore, ParallelReadersAndWritersKeepTheirValues) {
    Open();
    auto worker = [this](int id, int rounds) {
        for (int i = 0; i < rounds; ++i) {
            if (id == kLogFiles) {
                m_store.SetInt(kLogFiles, i);
                long number = -1;
                m_store.GetInt(kLogFiles, number);
                EXPECT_EQ(number, i);
            } else {
                const wxString value = wxString::Format("v%d", i);
                m_store.SetString(kText, value, false);
                wxString text;
                m_store.GetString(kText, text, false);
                EXPECT_EQ(text, value);
            }
        }
    };
    std::thread numbers(worker, kLogFiles, 100);
    std::thread texts(worker, kText, 100);
    numbers.join();
    texts.join();
}

// ---- Init: the schema's checks ----

class SchemaCheck : public ::testing::Test {
  protected:
    void SetUp() override { CreateSettingsConfig("Test Phone", "Test Vendor", m_home.Files()); }
    void TearDown() override { DestroySettingsConfig(); }

    TempHome m_home;
};

struct RejectCase {
    const char* name;
    void (*spoil)(std::array<spSettingDef, 4>&);
};

TEST_F(SchemaCheck, InvalidRowsAreRejected) {
    static const std::string too_long(256, 'x');
    const RejectCase cases[] = {
        {"duplicate id", [](auto& t) { t[2].id = 0; }},
        {"id equal to the row count", [](auto& t) { t[1].id = 3; }},
        {"negative id other than -1", [](auto& t) { t[1].id = -2; }},
        {"missing key", [](auto& t) { t[0].key = nullptr; }},
        {"empty key", [](auto& t) { t[0].key = ""; }},
        {"type 0", [](auto& t) { t[1].type = static_cast<spSettingType>(0); }},
        {"type 4", [](auto& t) { t[1].type = static_cast<spSettingType>(4); }},
        {"text default of 256 characters", [](auto& t) { t[2].default_text = too_long.c_str(); }},
        {"missing text default", [](auto& t) { t[2].default_text = nullptr; }},
    };
    for (const RejectCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto table = SmallSchema();
        c.spoil(table);
        const auto before = table;
        spSettings store;
        EXPECT_FALSE(store.Init(table.data()));
        EXPECT_FALSE(store.IsInitialised());
        long number = 5;
        store.GetInt(kLogFiles, number);
        EXPECT_EQ(number, 0);
        EXPECT_EQ(table[0].key, before[0].key);
    }
}

TEST_F(SchemaCheck, PermutedRowsAreArrangedById) {
    static const std::string longest(255, 'y');
    std::array<spSettingDef, 4> table = {{
        {2, "/Settings/Text", SETTING_STRING, 0, longest.c_str()},
        {0, "/NumberLogfiles", SETTING_INT, 10, nullptr},
        {1, "/Settings/Flag", SETTING_BOOL, 1, nullptr},
        {-1, nullptr, SETTING_INT, 0, nullptr},
    }};
    spSettings store;
    ASSERT_TRUE(store.Init(table.data()));
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(table[k].id, k);
    }
    EXPECT_STREQ(table[0].key, "/NumberLogfiles");
    EXPECT_STREQ(table[2].key, "/Settings/Text");
    wxString text;
    store.GetString(2, text, false);
    EXPECT_EQ(text, longest);
}

TEST_F(SchemaCheck, SecondInitFailsAndChangesNothing) {
    auto first = SmallSchema();
    spSettings store;
    ASSERT_TRUE(store.Init(first.data()));
    std::array<spSettingDef, 4> second = {{
        {1, "/Other/A", SETTING_INT, 1, nullptr},
        {0, "/Other/B", SETTING_INT, 2, nullptr},
        {2, "/Other/C", SETTING_INT, 3, nullptr},
        {-1, nullptr, SETTING_INT, 0, nullptr},
    }};
    EXPECT_FALSE(store.Init(second.data()));
    EXPECT_STREQ(second[0].key, "/Other/A");
    long number = 0;
    store.GetInt(kLogFiles, number);
    EXPECT_EQ(number, 10);
}

// Every save writes a temporary file beside the user file and renames it
// over: with a folder in the way each save used to leave one behind.
TEST(SettingsConfig, FolderAtTheUserFilePathIsRefused) {
    TempHome home;
    const spSettingsFiles files = home.Files();
    const std::filesystem::path user_file(files.user_file.utf8_string());
    ASSERT_TRUE(std::filesystem::create_directories(user_file));
    auto table = SmallSchema();
    spSettings store;
    const bool created = CreateSettingsConfig("Test Phone", "Test Vendor", files);
    if (created && store.Init(table.data())) {
        store.SetInt(kLogFiles, 3);
        store.SetString(kText, "saved", false);
    }
    EXPECT_FALSE(created);
    EXPECT_FALSE(IsSettingsConfigReady());
    std::vector<std::string> beside;
    for (const auto& entry : std::filesystem::directory_iterator(user_file.parent_path()))
        beside.push_back(entry.path().filename().string());
    EXPECT_EQ(beside, std::vector<std::string>{user_file.filename().string()});
    store.Reset();
    DestroySettingsConfig();
}

// A save copies the mode of the file it replaces, and the file holds the
// remembered PIN: whatever mode it came with, every save leaves it 0600.
TEST_F(SettingsStore, EverySaveLeavesTheFileAndItsFolderPrivate) {
    const std::filesystem::path file(UserFile().utf8_string());
    m_home.WriteFile(UserFile(), "NumberLogfiles=3\n");
    std::filesystem::permissions(file, std::filesystem::perms(0644));
    std::filesystem::permissions(file.parent_path(), std::filesystem::perms(0755));
    Open();
    EXPECT_EQ(FileMode(file.parent_path().string()), 0700);
    for (const int mode : {0644, 0666, 0640}) {
        SCOPED_TRACE(mode);
        std::filesystem::permissions(file, std::filesystem::perms(mode));
        m_store.SetInt(kLogFiles, mode);
        EXPECT_EQ(FileMode(UserFile()), 0600);
    }
    EXPECT_EQ(ReadWholeFile(UserFile()), "NumberLogfiles=416\n");
}

// A settings file kept elsewhere behind a symbolic link keeps getting the
// saves: the link stays a link.
TEST(SettingsConfig, SavesGoThroughASymbolicLinkToItsTarget) {
    const struct {
        const char* name;
        const char* link;  // what the settings file's link holds
        bool target_exists;
    } cases[] = {
        {"absolute", "", true},
        {"relative", "../../elsewhere/kept.conf", true},
        {"chain of two", "chain", true},
        {"target not made yet", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        const std::filesystem::path user_file(home.Files().user_file.utf8_string());
        const std::filesystem::path target =
            std::filesystem::path(home.path()) / "elsewhere/kept.conf";
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::create_directories(user_file.parent_path());
        if (c.target_exists) home.WriteFile(target.string(), "[Settings]\nFlag=1\n");
        if (std::string(c.link) == "chain") {
            const auto middle = std::filesystem::path(home.path()) / "middle.conf";
            std::filesystem::create_symlink(target, middle);
            std::filesystem::create_symlink(middle, user_file);
        } else {
            std::filesystem::create_symlink(*c.link ? std::filesystem::path(c.link) : target,
                                            user_file);
        }
        ASSERT_TRUE(CreateSettingsConfig("Test Phone", "Test Vendor", home.Files()));
        auto table = SmallSchema();
        spSettings store;
        ASSERT_TRUE(store.Init(table.data()));
        bool flag = false;
        store.GetBool(kFlag, flag);
        EXPECT_EQ(flag, true);
        store.SetInt(kLogFiles, 7);
        store.SetInt(kLogFiles, 8);
        store.Reset();
        DestroySettingsConfig();
        EXPECT_TRUE(std::filesystem::is_symlink(user_file));
        EXPECT_NE(ReadWholeFile(target.string()).find("NumberLogfiles=8\n"), std::string::npos);
        EXPECT_EQ(FileMode(target.string()), 0600);
    }
}

std::string Latin1(const std::string& utf8) {
    return std::string(wxString::FromUTF8(utf8).mb_str(wxConvISO8859_1));
}

// Text in UTF-16, little-endian, after its byte order mark.
std::string Utf16WithMark(const std::string& utf8) {
    std::string bytes = "\xFF\xFE";
    for (const wxUniChar c : wxString::FromUTF8(utf8)) {
        bytes += static_cast<char>(c.GetValue() & 0xFF);
        bytes += static_cast<char>(c.GetValue() >> 8);
    }
    return bytes;
}

// The program writes UTF-8; a line the user added by hand, or a whole file
// an older program or an editor wrote, may be Latin-1. Each line reads with
// its own characters, whatever the others are in, and a save of another
// value writes them all back with those characters, in UTF-8.
TEST(SettingsConfig, EveryLineKeepsItsCharactersThroughASave) {
    const std::string device = "Micr\u00f3fono Se\u00f1al";
    const std::string note = "A\u00f1o";
    const auto file = [](const std::string& record_device, const std::string& text,
                         const char* end) {
        return std::string("[Audio]") + end + "RecordDev=" + record_device + end + "[Notas]" + end +
               "Nota=" + text + end;
    };
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"one line in Latin-1", file(device, Latin1(note), "\n")},
        {"wholly UTF-8", file(device, note, "\n")},
        {"wholly Latin-1", file(Latin1(device), Latin1(note), "\n")},
        {"one line in Latin-1, Windows line ends", file(device, Latin1(note), "\r\n")},
        {"one line in Latin-1 after a byte order mark",
         "\xEF\xBB\xBF" + file(device, Latin1(note), "\n")},
        {"UTF-16", Utf16WithMark(file(device, note, "\n"))},
    };
    enum { kCount, kDevice, kNote };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        home.WriteFile(home.Files().user_file, c.text);
        std::array<spSettingDef, 4> table = {{
            {kCount, "/NumberLogfiles", SETTING_INT, 10, nullptr},
            {kDevice, "/Audio/RecordDev", SETTING_STRING, 0, ""},
            {kNote, "/Notas/Nota", SETTING_STRING, 0, ""},
            {-1, nullptr, SETTING_INT, 0, nullptr},
        }};
        for (const char* read : {"as found", "after the save"}) {
            SCOPED_TRACE(read);
            ASSERT_TRUE(CreateSettingsConfig("Test Phone", "Test Vendor", home.Files()));
            spSettings store;
            ASSERT_TRUE(store.Init(table.data()));
            wxString text;
            store.GetString(kDevice, text, false);
            EXPECT_EQ(text.utf8_string(), device);
            store.GetString(kNote, text, false);
            EXPECT_EQ(text.utf8_string(), note);
            store.SetInt(kCount, 3);
            store.Reset();
            DestroySettingsConfig();
            EXPECT_EQ(ReadWholeFile(home.Files().user_file),
                      "NumberLogfiles=3\n" + file(device, note, "\n"));
        }
    }
}

// A save in a child process that the file-size limit kills at its first
// write, as a kill between the copy's creation and its rename would.
bool KillASaveMidway(spSettings& store) {
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_DFL);
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        const rlimit nothing{0, 0};
        setrlimit(RLIMIT_FSIZE, &nothing);
        store.SetString(kText, wxString('x', 4096), false);
        _exit(0);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFSIGNALED(status) &&
           WTERMSIG(status) == SIGXFSZ;
}

std::vector<std::string> CopiesOfSaves(const std::filesystem::path& folder,
                                       const std::string& file_name) {
    std::vector<std::string> copies;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("." + file_name + ".saving-", 0) == 0) copies.push_back(name);
    }
    return copies;
}

// What a kill in the middle of a save leaves behind is gone at the next
// start. Nothing the program did not make is touched: the user's files
// named like the settings file (beside it and beside its link's target),
// things that only look like a copy of a save, and the copy of a save that
// another running copy of the program has under way.
TEST(SettingsConfig, SweepRemovesOnlyTheLeftoversOfItsOwnSaves) {
    namespace fs = std::filesystem;
    TempHome home;
    const fs::path user_file(home.Files().user_file.utf8_string());
    const fs::path folder = user_file.parent_path();
    const fs::path dotfiles = fs::path(home.path()) / "dotfiles";
    fs::create_directories(folder);
    fs::create_directories(dotfiles);
    home.WriteFile((dotfiles / "phone.conf").string(), "NumberLogfiles=5\n");
    fs::create_symlink("../../dotfiles/phone.conf", user_file);

    ASSERT_TRUE(CreateSettingsConfig("Test Phone", "Test Vendor", home.Files()));
    auto table = SmallSchema();
    spSettings store;
    ASSERT_TRUE(store.Init(table.data()));
    ASSERT_TRUE(KillASaveMidway(store));
    const std::vector<std::string> leftovers = CopiesOfSaves(dotfiles, "phone.conf");
    EXPECT_EQ(leftovers.size(), 1u);

    const std::vector<fs::path> users = {dotfiles / "phone202401",
                                         dotfiles / "phoneXXXXXX",
                                         folder / "Test PhoneBackup",
                                         folder / "Test Phone123456",
                                         dotfiles / ".phone.conf.saving-",
                                         dotfiles / ".phone.conf.saving-Ab12Cde",
                                         dotfiles / "phone.conf.saving-Ab12Cd"};
    for (const auto& path : users) home.WriteFile(path.string(), "mine");
    const fs::path folder_named_like_one = dotfiles / ".phone.conf.saving-Folder";
    const fs::path link_named_like_one = dotfiles / ".phone.conf.saving-Link12";
    fs::create_directories(folder_named_like_one);
    fs::create_symlink(dotfiles / "phone202401", link_named_like_one);
    // Another copy of the program, with a lock of its own, in the middle of
    // a save: it holds its copy locked until the rename.
    const fs::path busy = dotfiles / ".phone.conf.saving-Busy12";
    home.WriteFile(busy.string(), "NumberLogfiles=6\n");
    const int busy_fd = open(busy.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(busy_fd, LOCK_EX), 0);
    fs::path strangers;
    if (geteuid() == 0) {
        strangers = dotfiles / ".phone.conf.saving-Other1";
        home.WriteFile(strangers.string(), "another user's");
        ASSERT_EQ(chown(strangers.c_str(), 1, 1), 0);
    }

    EXPECT_EQ(RemoveLeftoverSettingsSaves(), 1);
    close(busy_fd);
    store.Reset();
    DestroySettingsConfig();
    for (const auto& name : leftovers) EXPECT_FALSE(fs::exists(dotfiles / name)) << name;
    for (const auto& path : users) EXPECT_EQ(ReadWholeFile(path.string()), "mine") << path;
    EXPECT_TRUE(fs::is_directory(folder_named_like_one));
    EXPECT_TRUE(fs::is_symlink(link_named_like_one));
    EXPECT_EQ(ReadWholeFile(busy.string()), "NumberLogfiles=6\n");
    if (!strangers.empty()) {
        EXPECT_TRUE(fs::exists(strangers));
    }
    EXPECT_TRUE(fs::is_symlink(user_file));
    EXPECT_EQ(ReadWholeFile((dotfiles / "phone.conf").string()), "NumberLogfiles=5\n");
}

// A save the file cannot take (its disk full, the file-size limit reached)
// leaves the file as it was and no copy beside it, and the listener hears
// of it; one set after a failure hears of that one as it is set. Once the
// file takes writes again, the next save holds everything set meanwhile.
TEST(SettingsConfig, FailedSaveLeavesTheFileAsItWasAndIsHeardOf) {
    const auto signal_before = signal(SIGXFSZ, SIG_IGN);
    for (const auto kind : peers::FileSqueeze::AvailableKinds()) {
        SCOPED_TRACE(peers::FileSqueeze::Name(kind));
        TempHome home;
        peers::FileSqueeze squeeze(kind, "Test Phone.conf");
        home.WriteFile(squeeze.file().string(), "NumberLogfiles=5\n");
        spSettingsFiles files = home.Files();
        files.user_file = wxString::FromUTF8(squeeze.file().string());
        ASSERT_TRUE(CreateSettingsConfig("Test Phone", "Test Vendor", files));
        auto table = SmallSchema();
        spSettings store;
        ASSERT_TRUE(store.Init(table.data()));

        squeeze.Squeeze();
        const wxString long_text('x', 8 * 1024);
        store.SetString(kText, long_text, false);
        std::vector<spSettingsSaveFailure> heard;
        SetSettingsSaveFailureListener(
            [&heard](const spSettingsSaveFailure& failure) { heard.push_back(failure); });
        EXPECT_EQ(heard.size(), 1u);
        store.SetInt(kLogFiles, 7);
        ASSERT_EQ(heard.size(), 2u);
        for (const spSettingsSaveFailure& failure : heard) {
            EXPECT_EQ(failure.file, squeeze.file().string());
            EXPECT_FALSE(failure.step.empty());
            EXPECT_FALSE(failure.reason.empty());
        }
        EXPECT_EQ(ReadWholeFile(squeeze.file().string()), "NumberLogfiles=5\n");
        EXPECT_TRUE(CopiesOfSaves(squeeze.file().parent_path(), "Test Phone.conf").empty());

        squeeze.Release();
        store.SetInt(kLogFiles, 8);
        EXPECT_EQ(heard.size(), 2u);
        store.Reset();
        DestroySettingsConfig();
        const std::string saved = ReadWholeFile(squeeze.file().string());
        EXPECT_NE(saved.find("NumberLogfiles=8\n"), std::string::npos);
        EXPECT_NE(saved.find(long_text.utf8_string()), std::string::npos);
    }
    signal(SIGXFSZ, signal_before);
}

TEST(SettingsConfig, InitFailsBeforeTheConfigurationExists) {
    auto table = SmallSchema();
    spSettings store;
    EXPECT_FALSE(store.Init(table.data()));
}

}  // namespace
