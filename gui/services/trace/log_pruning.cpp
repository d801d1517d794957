#include "trace/log_pruning.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "trace/log_directory.h"

namespace {

namespace fs = std::filesystem;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Names the program and the engine write: a letter prefix, the Unix time
// (or a call id), then for traces an optional "_n" and "ENGINE". Files the
// user put into the folder are never taken for ours.
bool IsOwnFileName(const std::string& name, const std::string& extension) {
    if (name.size() <= extension.size() ||
        name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
        return false;
    std::string stem = name.substr(0, name.size() - extension.size());
    if (extension == ".log" && stem.size() > 6 && stem.compare(stem.size() - 6, 6, "ENGINE") == 0)
        stem.resize(stem.size() - 6);
    std::size_t i = 0;
    while (i < stem.size() && IsLetter(stem[i])) ++i;
    const std::size_t digits_start = i;
    while (i < stem.size() && IsDigit(stem[i])) ++i;
    if (i == digits_start) return false;
    if (i < stem.size() && extension == ".log" && stem[i] == '_') {
        const std::size_t counter_start = ++i;
        while (i < stem.size() && IsDigit(stem[i])) ++i;
        if (i == counter_start) return false;
    }
    return i == stem.size();
}

// The program's own files of one kind in g_log_directory, oldest first.
std::vector<std::string> OwnFiles(const char* extension) {
    std::vector<std::string> paths;
    // Without a chosen folder there is nothing of ours; the working
    // directory is never swept by accident.
    if (g_log_directory.empty()) return paths;
    std::error_code error;
    for (fs::directory_iterator it(g_log_directory, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        if (!it->is_regular_file(error) || it->is_symlink(error)) continue;
        if (!IsOwnFileName(name, extension)) continue;
        paths.push_back(it->path().string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

void PruneFiles(const char* extension, int keep) {
    const std::vector<std::string> paths = OwnFiles(extension);
    const std::size_t kept = static_cast<std::size_t>(std::max(keep, 0));
    if (paths.size() <= kept) return;
    std::error_code error;
    for (std::size_t i = 0; i < paths.size() - kept; ++i) fs::remove(paths[i], error);
}

}  // namespace

void PruneLogFiles(int keep) {
    PruneFiles(".log", keep);
}

void PruneCaptureFiles(int keep) {
    PruneFiles(".cap", keep);
}

bool HasLogOrCaptureFiles() {
    return !OwnFiles(".log").empty() || !OwnFiles(".cap").empty();
}
