#include "trace/log_pruning.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "trace/log_directory.h"

namespace {

namespace fs = std::filesystem;

void PruneFiles(const char* extension, int keep) {
    // Without a chosen folder there is nothing of ours to prune; the working
    // directory is never swept by accident.
    if (g_log_directory.empty()) return;
    std::error_code error;
    std::vector<std::string> paths;
    for (fs::directory_iterator it(g_log_directory, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        if (!it->is_regular_file(error) || it->is_symlink(error)) continue;
        if (it->path().extension() != extension) continue;
        paths.push_back(it->path().string());
    }
    std::sort(paths.begin(), paths.end());
    const std::size_t kept = static_cast<std::size_t>(std::max(keep, 0));
    if (paths.size() <= kept) return;
    for (std::size_t i = 0; i < paths.size() - kept; ++i) fs::remove(paths[i], error);
}

}  // namespace

void PruneLogFiles(int keep) {
    PruneFiles(".log", keep);
}

void PruneCaptureFiles(int keep) {
    PruneFiles(".cap", keep);
}
