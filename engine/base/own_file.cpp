#include "base/own_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace telvane::base {

int OpenOwnFile(const std::string& path, int access) {
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    // No O_TRUNC: whether the file may be emptied is decided once it is
    // open. Non-blocking, so that a FIFO without a reader cannot hold the
    // caller; only a regular file is kept.
    const int fd = open(path.c_str(), access | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) return -1;
    struct stat facts {};
    int error = 0;
    if (fstat(fd, &facts) != 0) {
        error = errno;
    } else if (!S_ISREG(facts.st_mode) || facts.st_uid != geteuid()) {
        error = EPERM;
    } else if (ftruncate(fd, 0) != 0 || fchmod(fd, 0600) != 0 || fcntl(fd, F_SETFL, 0) != 0) {
        error = errno;
    }
    if (error) {
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

}  // namespace telvane::base
