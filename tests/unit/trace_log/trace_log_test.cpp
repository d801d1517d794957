/*
 * Exercises the enciphered trace log. A spTraceLog is initialised with a name prefix, a category
 * mask and a level, then pointed at a folder. Enabling it opens a new file, trace_print writes to
 * it, and disabling it closes the file. The tests decipher the file and check the banners, the
 * line stamps, filtering, block-wise writing, file naming, folder permissions and whole lines
 * under threads. Two helpers are also checked: password masking and the choice of the user's log
 * folder.
 */
#include "trace/trace_log.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <ctime>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "paths/private_directory.h"
#include "trace/log_directory.h"
#include "trace/password_mask.h"
#include "trace_test_support.h"

namespace {

// Lines carry "HH:MM:SS:mmm " stamps; tests compare them as "T ".
std::string NormaliseStamps(const std::string& text) {
    // The trailing space is part of the pattern, so only a stamp that is followed by text is
    // replaced; being static, the regex is compiled once.
    static const std::regex stamp("\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d ");
    return std::regex_replace(text, stamp, "T ");
}

std::string ExpectedBanner(const char* what, std::time_t when) {
    // The zone is fixed to UTC+9 by the fixture: the local part shows +0900,
    // the bracketed part is the same instant at UTC-5.
    std::tm local{};
    std::tm est{};
    // Shifting the instant by the zone's offset and formatting it with gmtime_r gives that zone's
    // wall clock without going through TZ. For when = 0 the banner reads Thu 01/01/1970 09:00:00
    // +0900 [Wed 12/31/1969 19:00:00 EST].
    const std::time_t local_shifted = when + 9 * 3600;
    const std::time_t est_shifted = when - 5 * 3600;
    gmtime_r(&local_shifted, &local);
    gmtime_r(&est_shifted, &est);
    char a[64], b[64];
    std::strftime(a, sizeof a, "%a %m/%d/%Y %H:%M:%S +0900", &local);
    std::strftime(b, sizeof b, "%a %m/%d/%Y %H:%M:%S", &est);
    return std::string("--- Logging ") + what + " at " + a + " [" + b + " EST] ---\n";
}

// Drops the zero bytes that pad the deciphered text out to a whole 8-byte block.
std::string StripTrailingZeros(std::string text) {
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

class TraceLogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The POSIX zone JST-9 is nine hours east of UTC, which matches the +0900 banners and the
        // hour check below. tzset makes the change take effect at once.
        setenv("TZ", "JST-9", 1);
        tzset();
        log_dir = folder.Path() + "state/app/logs/";
        // CategoryAndLevelFilter relies on mask 0xffff and level 4: bits outside the mask and
        // levels above 4 are expected to be dropped.
        ASSERT_TRUE(log.Init("GUI", 0xffff, 4));
        ASSERT_TRUE(log.SetDirectory(log_dir));
    }
    void TearDown() override {
        unsetenv("TZ");
        tzset();
    }

    TempFolder folder;
    std::string log_dir;
    spTraceLog log;
};

TEST_F(TraceLogTest, FileDeciphersToBannersAndLinesHoweverWritesSplit) {
    const std::time_t before = std::time(nullptr);
    ASSERT_TRUE(log.Enable(true));
    const std::string path = log.FilePath();
    // The file name is GUI followed by the opening second, so skipping the folder and the three
    // prefix characters leaves digits that stoll reads up to ".log".
    const std::time_t opened = std::stoll(path.substr(log_dir.size() + 3));
    EXPECT_GE(opened, before);

    std::string expected_lines;
    // Consecutive lengths put the line ends at every offset within an 8-byte block, so writes that
    // split across blocks are covered.
    for (int length = 0; length <= 40; ++length) {
        const std::string message(length, static_cast<char>('a' + length % 26));
        trace_print(log, TRACE_GUI, 1, "%s", message.c_str());
        expected_lines += "T " + message + "\n";
    }
    trace_print(log, TRACE_VOIP, 0, "value %d of %s", 42, "forty-two");
    expected_lines += "T value 42 of forty-two\n";
    // A line longer than 1023 bytes is cut there and loses its line end.
    const std::string long_message(2000, 'x');
    trace_print(log, TRACE_GUI, 2, "%s", long_message.c_str());
    // The line is cut at 1023 bytes. The 13-byte "HH:MM:SS:mmm " stamp leaves 1010 x's and no
    // newline, so the closing banner follows directly.
    expected_lines += "T " + std::string(1023 - 13, 'x');

    const std::time_t closing = std::time(nullptr);
    ASSERT_TRUE(log.Enable(false));
    const std::string text = DecipherTraceFile(path);
    const std::string plain = StripTrailingZeros(text);
    // Zero padding only fills out the final block, so fewer than 8 zero bytes may trail.
    EXPECT_LT(text.size() - plain.size(), 8u);

    const std::string opening_banner = ExpectedBanner("enabled", opened);
    ASSERT_EQ(plain.substr(0, opening_banner.size()), opening_banner);
    std::string rest = plain.substr(opening_banner.size());
    std::string closing_banner = ExpectedBanner("disabled", closing);
    // Disabling may stamp the closing banner a second after `closing` was read, so that second is
    // tried before the test fails.
    if (rest.size() < closing_banner.size() ||
        rest.substr(rest.size() - closing_banner.size()) != closing_banner) {
        closing_banner = ExpectedBanner("disabled", closing + 1);
    }
    ASSERT_GE(rest.size(), closing_banner.size());
    EXPECT_EQ(rest.substr(rest.size() - closing_banner.size()), closing_banner);
    rest.resize(rest.size() - closing_banner.size());
    EXPECT_EQ(NormaliseStamps(rest), expected_lines);
}

TEST_F(TraceLogTest, LineStampIsLocalTimeWithMilliseconds) {
    ASSERT_TRUE(log.Enable(true));
    const std::string path = log.FilePath();
    trace_print(log, TRACE_GUI, 0, "stamped");
    ASSERT_TRUE(log.Enable(false));
    const std::string text = DecipherTraceFile(path);
    std::smatch match;
    ASSERT_TRUE(std::regex_search(
        text, match, std::regex("\n(\\d\\d):(\\d\\d):(\\d\\d):(\\d\\d\\d) stamped\n")));
    const std::time_t opened = std::stoll(path.substr(log_dir.size() + 3));
    const int hour_local = (opened + 9 * 3600) / 3600 % 24;
    const int hour_line = std::stoi(match[1]);
    // The line may land in the next hour if the file opened at the end of one. For example,
    // opening at 14:59:59 local and writing at 15:00:00 still passes.
    EXPECT_TRUE(hour_line == hour_local || hour_line == (hour_local + 1) % 24);
}

TEST_F(TraceLogTest, CategoryAndLevelFilter) {
    struct Case {
        std::uint32_t category;
        int level;
        bool written;
    } const cases[] = {
        {TRACE_VOIP, 3, true}, {TRACE_GUI, 4, true},  {TRACE_GUI | TRACE_VOIP, 0, true},
        {0, 3, false},         {TRACE_GUI, 5, false}, {0x10000, 1, false},
    };
    ASSERT_TRUE(log.Enable(true));
    const std::string path = log.FilePath();
    for (const Case& c : cases) {
        trace_print(log, c.category, c.level, "case %u/%d", c.category, c.level);
    }
    ASSERT_TRUE(log.Enable(false));
    const std::string text = DecipherTraceFile(path);
    // Category 0 shares no bit with the mask and is dropped. Two categories together are written.
    // 0x10000 lies outside the 0xffff mask.
    for (const Case& c : cases) {
        const std::string line =
            " case " + std::to_string(c.category) + "/" + std::to_string(c.level) + "\n";
        EXPECT_EQ(text.find(line) != std::string::npos, c.written) << line;
    }
}

TEST_F(TraceLogTest, DisabledLogWritesNothingAndRepeatsAreHarmless) {
    trace_print(log, TRACE_GUI, 0, "dropped");
    // Printing while disabled creates neither the file nor its folders, and a disable that has
    // nothing to close succeeds.
    EXPECT_TRUE(FileNames(folder.Path()).empty());
    EXPECT_TRUE(log.Enable(false));
    EXPECT_TRUE(FileNames(folder.Path()).empty());

    ASSERT_TRUE(log.Enable(true));
    const std::string path = log.FilePath();
    // Enabling again keeps the open file instead of starting another one.
    EXPECT_TRUE(log.Enable(true));
    EXPECT_EQ(log.FilePath(), path);
    EXPECT_EQ(FileNames(log_dir).size(), 1u);
    ASSERT_TRUE(log.Enable(false));
    const std::string closed = ReadFileBytes(path);
    EXPECT_TRUE(log.Enable(false));
    trace_print(log, TRACE_GUI, 0, "dropped");
    // A repeated disable, and a print after it, leave the closed file byte for byte as it was.
    EXPECT_EQ(ReadFileBytes(path), closed);
}

TEST_F(TraceLogTest, OpenFileHoldsAllButTheLastPartialBlock) {
    ASSERT_TRUE(log.Enable(true));
    const std::string path = log.FilePath();
    trace_print(log, TRACE_GUI, 0, "abc");
    // While the file is open it holds only whole 8-byte blocks; the bytes of an unfinished block
    // appear once disabling writes them with the banner.
    const std::string partial = DecipherTraceFile(path);
    ASSERT_TRUE(log.Enable(false));
    const std::string full = DecipherTraceFile(path);
    EXPECT_EQ(full.substr(0, partial.size()), partial);
    const std::size_t stream_end = full.find("--- Logging disabled");
    ASSERT_NE(stream_end, std::string::npos);
    EXPECT_EQ(full.substr(stream_end - 4, 5), "abc\n-");
    // The open file ends at the last block boundary before the banner. For example, a banner
    // starting at offset 77 means the earlier read held 72 bytes.
    EXPECT_EQ(partial.size(), stream_end / 8 * 8);
}

TEST_F(TraceLogTest, NewFileNeverOverwritesAnEarlierOneOfTheSameSecond) {
    const std::time_t now = std::time(nullptr);
    // WriteFileBytes makes no folders, so the log folder is created first.
    ASSERT_TRUE(CreatePrivateDirectories(log_dir));
    for (std::time_t t = now; t <= now + 2; ++t) {
        // Plain files take the names for this second and the next two, which the new log could
        // otherwise have chosen.
        WriteFileBytes(log_dir + "GUI" + std::to_string(t) + ".log", "earlier session");
    }
    ASSERT_TRUE(log.Enable(true));
    const std::string path = log.FilePath();
    trace_print(log, TRACE_GUI, 0, "later session");
    ASSERT_TRUE(log.Enable(false));
    for (std::time_t t = now; t <= now + 2; ++t) {
        EXPECT_EQ(ReadFileBytes(log_dir + "GUI" + std::to_string(t) + ".log"), "earlier session");
    }
    EXPECT_NE(DecipherTraceFile(path).find(" later session\n"), std::string::npos);
}

TEST_F(TraceLogTest, MissingFoldersAreCreatedPrivate) {
    ASSERT_TRUE(log.Enable(true));
    ASSERT_TRUE(log.Enable(false));
    // Both the first missing folder and the log folder itself must be owner-only.
    for (const std::string& dir : {folder.Path() + "state", log_dir}) {
        struct stat info {};
        ASSERT_EQ(stat(dir.c_str(), &info), 0) << dir;
        EXPECT_EQ(info.st_mode & 0777, 0700u) << dir;
    }
}

TEST_F(TraceLogTest, EnablingFailsWhereNoFolderCanBeMade) {
    WriteFileBytes(folder.Path() + "plainfile", "x");
    // Setting the folder still succeeds; the failure comes when enabling cannot make a folder
    // beneath a regular file.
    ASSERT_TRUE(log.SetDirectory(folder.Path() + "plainfile/logs/"));
    EXPECT_FALSE(log.Enable(true));
    EXPECT_FALSE(log.IsEnabled());
}

TEST_F(TraceLogTest, ClosedOrUninitialisedTracerDoesNothing) {
    spTraceLog fresh;
    // An empty prefix is refused, and a tracer that failed to initialise cannot be enabled;
    // printing to it is simply dropped.
    EXPECT_FALSE(fresh.Init("", 0xffff, 4));
    EXPECT_FALSE(fresh.Enable(true));
    trace_print(fresh, TRACE_GUI, 0, "nothing");

    ASSERT_TRUE(log.Enable(true));
    const std::string path = log.FilePath();
    // Close writes the closing banner and is final: later prints are dropped and enabling fails
    // without starting a new file.
    log.Close();
    const std::string closed = ReadFileBytes(path);
    EXPECT_NE(DecipherTraceFile(path).find("--- Logging disabled"), std::string::npos);
    trace_print(log, TRACE_GUI, 0, "after close");
    EXPECT_FALSE(log.Enable(true));
    EXPECT_EQ(ReadFileBytes(path), closed);
    EXPECT_EQ(FileNames(log_dir).size(), 1u);
}

TEST_F(TraceLogTest, LinesFromManyThreadsStayWhole) {
    ASSERT_TRUE(log.Enable(true));
    const std::string path = log.FilePath();
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < kLines; ++i) {
                trace_print(log, TRACE_VOIP, 1, "thread %d line %d end", t, i);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    ASSERT_TRUE(log.Enable(false));
    const std::string text = NormaliseStamps(DecipherTraceFile(path));
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kLines; ++i) {
            // Each line must appear whole between two newlines, so bytes from another thread
            // landing inside it would break the match.
            const std::string line =
                "\nT thread " + std::to_string(t) + " line " + std::to_string(i) + " end\n";
            EXPECT_NE(text.find(line), std::string::npos) << line;
        }
    }
}

TEST(PasswordMask, HidesTheSecretAndItsLength) {
    EXPECT_EQ(MaskPassword(""), "");
    // A one-character secret and a long one give the same mask, so the mask shows no length; only
    // the empty string stays empty.
    EXPECT_EQ(MaskPassword("1"), MaskPassword("a much longer secret"));
    EXPECT_EQ(MaskPassword("hunter2").find("hunter2"), std::string::npos);
}

TEST(UserLogDirectory, FollowsStateHomeOrFallsBackToHome) {
    struct Case {
        const char* state_home;
        const char* home;
        const char* expected;
    } const cases[] = {
        {"/x/state", "/home/u", "/x/state/Foo/logs/"},
        {nullptr, "/home/u", "/home/u/.local/state/Foo/logs/"},
        {"relative/state", "/home/u", "/home/u/.local/state/Foo/logs/"},
        {nullptr, nullptr, "logs/"},
    };
    const char* saved_home = getenv("HOME");
    // HOME's value is copied because the pointer from getenv may not survive the setenv and
    // unsetenv calls below.
    const std::string home_copy = saved_home ? saved_home : "";
    // An absolute XDG_STATE_HOME is used as it is. A relative one is ignored in favour of
    // HOME/.local/state. With neither set, the folder is the relative "logs/".
    for (const Case& c : cases) {
        c.state_home ? setenv("XDG_STATE_HOME", c.state_home, 1) : unsetenv("XDG_STATE_HOME");
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        EXPECT_EQ(UserLogDirectory("Foo"), c.expected);
    }
    // XDG_STATE_HOME is left unset rather than restored, while HOME gets back its earlier value if
    // it had one.
    unsetenv("XDG_STATE_HOME");
    if (saved_home) setenv("HOME", home_copy.c_str(), 1);
}

}  // namespace
