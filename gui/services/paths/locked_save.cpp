#include "paths/locked_save.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <memory>
#include <system_error>
#include <utility>

#include "paths/path_parts.h"
#include "paths/whole_write.h"

namespace {

constexpr char kCopyInfix[] = ".saving-";
// The letters mkstemp puts in place of XXXXXX.
constexpr std::size_t kCopySuffixLength = 6;
// A sweep of another copy of the program may take a new copy away between
// its creation and its lock; a fresh one is made then.
constexpr int kCreateTries = 5;

std::string CopyPrefix(const std::string& path) {
    return "." + NameOf(path) + kCopyInfix;
}

bool IsCopyName(const std::string& name, const std::string& prefix) {
    if (name.size() != prefix.size() + kCopySuffixLength || name.compare(0, prefix.size(), prefix))
        return false;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    }
    return true;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when the open file is still the one the name (in folder, or the
// current folder) stands for.
bool StillNamed(int fd, int folder, const char* name) {
    struct stat opened {};
    struct stat named {};
    return fstat(fd, &opened) == 0 && fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           SameFile(opened, named);
}

spSaveProblem Problem(const char* step, int error) {
    return {step, std::generic_category().message(error)};
}

// An open file descriptor, closed when it goes unless closed before.
class OpenFile {
  public:
    explicit OpenFile(int fd = -1) : m_fd(fd) {}
    ~OpenFile() {
        if (m_fd >= 0) close(m_fd);
    }
    OpenFile(OpenFile&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    OpenFile& operator=(OpenFile&&) = delete;

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    // close(2)'s own result: some file systems report a failed write only
    // then.
    int Close() { return close(std::exchange(m_fd, -1)); }

  private:
    int m_fd;
};

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// A new copy beside path, locked and still under its name; its name in
// copy_path. None, with the problem, when it could not be made.
OpenFile CreateLockedCopy(const std::string& path, std::string& copy_path, spSaveProblem& problem) {
    for (int attempt = 0; attempt < kCreateTries; ++attempt) {
        copy_path = FolderOf(path) + "/" + CopyPrefix(path) + "XXXXXX";
        const int fd = mkostemp(copy_path.data(), O_CLOEXEC);
        if (fd < 0) {
            problem = Problem("creating its new copy", errno);
            return OpenFile();
        }
        OpenFile copy(fd);
        if (flock(fd, LOCK_EX) != 0) {
            problem = Problem("locking its new copy", errno);
            unlink(copy_path.c_str());
            return OpenFile();
        }
        if (StillNamed(fd, AT_FDCWD, copy_path.c_str())) return copy;
    }
    problem = {"creating its new copy", "each new copy was taken away at once"};
    return OpenFile();
}

}  // namespace

spSaveProblem SaveFileContents(const std::string& path, const std::string& bytes, spSaveSync sync) {
    spSaveProblem problem;
    std::string copy_path;
    OpenFile copy = CreateLockedCopy(path, copy_path, problem);
    if (!copy) return problem;
    // The lock stays held until the copy has the file's name: closing the
    // copy is the last step.
    if (!WriteWhole(copy.get(), bytes)) {
        problem = Problem("writing its new copy", errno);
    } else if (sync == spSaveSync::kBeforeRename && fsync(copy.get()) != 0) {
        problem = Problem("writing its new copy to the disk", errno);
    } else if (rename(copy_path.c_str(), path.c_str()) != 0) {
        problem = Problem("putting its new copy in its place", errno);
    }
    if (problem.failed()) unlink(copy_path.c_str());
    if (copy.Close() != 0 && !problem.failed()) problem = Problem("writing it", errno);
    return problem;
}

int RemoveLeftoverSaves(const std::string& path) {
    const std::string prefix = CopyPrefix(path);
    std::unique_ptr<DIR, DirCloser> dir(opendir(FolderOf(path).c_str()));
    if (!dir) return 0;
    const int folder = dirfd(dir.get());
    int removed = 0;
    while (const dirent* entry = readdir(dir.get())) {
        if (!IsCopyName(entry->d_name, prefix)) continue;
        // Only a regular file of this user is opened at all: opening a
        // device may do something.
        struct stat info {};
        if (fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode) || info.st_uid != geteuid())
            continue;
        const OpenFile copy(
            openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened {};
        if (!copy || fstat(copy.get(), &opened) != 0 || !SameFile(opened, info)) continue;
        // Held by a save under way; taken, it stays ours until the copy is gone.
        if (flock(copy.get(), LOCK_EX | LOCK_NB) != 0) continue;
        if (StillNamed(copy.get(), folder, entry->d_name) &&
            unlinkat(folder, entry->d_name, 0) == 0)
            ++removed;
    }
    return removed;
}
