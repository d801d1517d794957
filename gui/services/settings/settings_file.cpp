#include "settings/settings_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <memory>

namespace {

// As the kernel's own limit on links followed in one path.
constexpr int kMaxLinkHops = 40;

// The letters mkstemp puts in place of XXXXXX.
constexpr std::size_t kTemporarySuffixLength = 6;

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name without its extension, as the toolkit splits it when it names
// its temporary file: a leading dot starts no extension.
std::string StemOf(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

bool IsLeftoverName(const std::string& name, const std::string& stem) {
    if (name.size() != stem.size() + kTemporarySuffixLength || name.compare(0, stem.size(), stem))
        return false;
    for (std::size_t i = stem.size(); i < name.size(); ++i) {
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    }
    return true;
}

bool IsOwn(const struct stat& info) {
    return info.st_uid == geteuid();
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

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

int RemoveLeftoverSaves(const std::string& path) {
    const std::string name = NameOf(path);
    const std::string stem = StemOf(name);
    std::unique_ptr<DIR, DirCloser> dir(opendir(FolderOf(path).c_str()));
    if (!dir || stem.empty()) return 0;
    int removed = 0;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string candidate = entry->d_name;
        if (candidate == name || !IsLeftoverName(candidate, stem)) continue;
        struct stat info {};
        if (fstatat(dirfd(dir.get()), candidate.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode) || !IsOwn(info)) {
            continue;
        }
        if (unlinkat(dirfd(dir.get()), candidate.c_str(), 0) == 0) ++removed;
    }
    return removed;
}
