/*
 * Provides the trace tests' helpers: a temporary folder that deletes itself with its content,
 * sorted folder listings, whole-file reads and writes, and deciphering of a trace file read back
 * from disk.
 */
#include "trace_test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "trace_file.h"

namespace fs = std::filesystem;

TempFolder::TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "trace_test_XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place and makes the folder owner-only; on failure the test is
    // marked failed but keeps running.
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    m_path = pattern + "/";
}

TempFolder::~TempFolder() {
    std::error_code error;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(m_path, error);
}

std::vector<std::string> FileNames(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // A missing or unreadable folder gives an empty list instead of an exception. Folders and
    // hidden names are listed too, and sorting makes comparisons stable.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string DecipherTraceFile(const std::string& path) {
    std::string bytes = ReadFileBytes(path);
    // Trace files hold whole 8-byte blocks, so any other length fails here. The bytes are then
    // deciphered in place.
    EXPECT_EQ(bytes.size() % 8, 0u) << path;
    EXPECT_TRUE(test_trace::Decipher(bytes));
    return bytes;
}
