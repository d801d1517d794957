/*
 * Checks that pruning the log folder deletes the oldest program logs beyond a kept count and
 * leaves every other entry alone. SetUp points the shared g_log_directory at a fresh temporary
 * folder. Each test fills that folder with one-byte files, calls PruneLogFiles or
 * PruneCaptureFiles, and compares the sorted names that remain.
 */
#include "trace/log_pruning.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "trace/log_directory.h"
#include "trace_test_support.h"

namespace {

// The numbers all have the same digit count, so numeric and alphabetical order agree:
// Numbered("GUI", 3, ".log") gives GUI1700000000.log, GUI1700000001.log and GUI1700000002.log,
// oldest first.
std::vector<std::string> Numbered(const char* prefix, int count, const char* suffix) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        names.push_back(prefix + std::to_string(1700000000 + i) + suffix);
    }
    return names;
}

class LogPruningTest : public ::testing::Test {
  protected:
    void SetUp() override { g_log_directory = folder.Path(); }
    // The pruning functions read g_log_directory, so it is cleared here and does not keep naming
    // this folder after the folder is removed.
    void TearDown() override { g_log_directory.clear(); }
    void Create(const std::vector<std::string>& names) {
        for (const auto& name : names) WriteFileBytes(folder.Path() + name, "x");
    }
    TempFolder folder;
};

TEST_F(LogPruningTest, KeepsTheNewestLogFiles) {
    struct Case {
        int files;
        int keep;
        int deleted;
    } const cases[] = {{3, 0, 3}, {3, 10, 0}, {12, 10, 2}, {10, 10, 0}, {4, -1, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.files) + " keep " + std::to_string(c.keep));
        const auto names = Numbered("GUI", c.files, ".log");
        Create(names);
        PruneLogFiles(c.keep);
        const std::vector<std::string> expected(names.begin() + c.deleted, names.end());
        EXPECT_EQ(FileNames(folder.Path()), expected);
        // The cases reuse the same names, so the folder is emptied of program logs before the next
        // case.
        PruneLogFiles(0);
    }
}

TEST_F(LogPruningTest, EngineTracesSortWithProgramLogsAndForeignFilesAreLeftAlone) {
    Create({"GUI1700000001.log", "GUI1700000002ENGINE.log", "GUI1700000003.log",
            "GUI1700000001.cap", ".hidden.log", "notes.txt", "notes.log", "GUI1700000000_x.log",
            "1700000000.log.log", "my.cap", "CALL1700000004.cap", "257.cap"});
    mkdir((folder.Path() + "sub.log").c_str(), 0700);
    // The expected list shows that GUI<digits>.log and GUI<digits>ENGINE.log both count as program
    // logs and are ordered by their number. Keeping one leaves GUI1700000003.log; other name
    // shapes, other suffixes and the sub.log folder stay.
    PruneLogFiles(1);
    EXPECT_EQ(FileNames(folder.Path()),
              (std::vector<std::string>{".hidden.log", "1700000000.log.log", "257.cap",
                                        "CALL1700000004.cap", "GUI1700000000_x.log",
                                        "GUI1700000001.cap", "GUI1700000003.log", "my.cap",
                                        "notes.log", "notes.txt", "sub.log"}));
    // Here the expected list loses 257.cap, CALL1700000004.cap and GUI1700000001.cap, with or
    // without a letter prefix, while my.cap, which has no number, stays.
    PruneCaptureFiles(0);
    EXPECT_EQ(FileNames(folder.Path()),
              (std::vector<std::string>{".hidden.log", "1700000000.log.log", "GUI1700000000_x.log",
                                        "GUI1700000003.log", "my.cap", "notes.log", "notes.txt",
                                        "sub.log"}));
}

TEST_F(LogPruningTest, WithoutALogFolderNothingIsTouched) {
    Create({"GUI1700000001.log"});
    // With the folder setting empty, pruning has nowhere to work and deletes nothing.
    g_log_directory.clear();
    PruneLogFiles(0);
    EXPECT_EQ(FileNames(folder.Path()).size(), 1u);
}

}  // namespace
