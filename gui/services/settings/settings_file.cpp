#include "settings/settings_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "paths/path_parts.h"

namespace {

// As the kernel's own limit on links followed in one path.
constexpr int kMaxLinkHops = 40;

bool IsOwn(const struct stat& info) {
    return info.st_uid == geteuid();
}

}  // namespace

std::string FollowLinks(const std::string& path) {
    std::string at = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat info {};
        if (lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return at;
        char target[PATH_MAX];
        const ssize_t length = readlink(at.c_str(), target, sizeof target - 1);
        if (length <= 0) return path;
        const std::string next(target, static_cast<std::size_t>(length));
        at = next.front() == '/' ? next : FolderOf(at) + "/" + next;
    }
    return path;
}

void MakeFilePrivate(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && IsOwn(info) &&
        (info.st_mode & 07777) != 0600) {
        chmod(path.c_str(), 0600);
    }
}

void MakeFolderPrivate(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && IsOwn(info) &&
        (info.st_mode & 0077) != 0) {
        chmod(path.c_str(), info.st_mode & 07700);
    }
}
