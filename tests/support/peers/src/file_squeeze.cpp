/*
 * Makes writes to a file fail on purpose, either by filling a 65536-byte tmpfs mounted over a
 * temporary directory or by lowering the process's RLIMIT_FSIZE just above the file's current
 * size. The expected order is: construct (which mounts for the disk kind), create the file,
 * Squeeze, then Release, which undoes the squeeze; the destructor releases and detaches the mount.
 */
#include "peers/file_squeeze.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "peers/private_mounts.h"

namespace peers {
namespace {

constexpr const char* kFiller = "filler";
constexpr std::size_t kDiskBytes = 64 * 1024;
// After Squeeze, the file may still grow by this many bytes before writes fail.
constexpr std::uintmax_t kLimitSlackBytes = 1500;

}  // namespace

const char* FileSqueeze::Name(Kind kind) {
    return kind == kDiskFull ? "a disk that fills" : "the process's file-size limit";
}

// An empty result means the kind can be used; the size limit always can, while the disk kind
// depends on EnterPrivateMounts.
std::string FileSqueeze::Unavailable(Kind kind) {
    return kind == kDiskFull ? EnterPrivateMounts() : std::string();
}

std::vector<FileSqueeze::Kind> FileSqueeze::AvailableKinds() {
    std::vector<Kind> kinds;
    for (const Kind kind : kKinds) {
        if (Unavailable(kind).empty()) {
            kinds.push_back(kind);
        } else {
            std::printf("not tried, %s: %s\n", Name(kind), Unavailable(kind).c_str());
        }
    }
    return kinds;
}

// m_file lies inside m_dir, so for the disk kind it must be created after construction to land on
// the tmpfs.
FileSqueeze::FileSqueeze(Kind kind, const std::string& file_name)
    : m_kind(kind), m_dir("squeeze"), m_file(m_dir / file_name) {
    if (kind != kDiskFull) return;
    if (!Unavailable(kind).empty()) throw std::runtime_error(Unavailable(kind));
    const std::string options = "size=" + std::to_string(kDiskBytes) + ",mode=0700";
    if (mount("tmpfs", m_dir.path().c_str(), "tmpfs", 0, options.c_str()) != 0)
        throw std::runtime_error(std::string("cannot mount a tmpfs: ") + std::strerror(errno));
    m_mounted = true;
}

FileSqueeze::~FileSqueeze() {
    Release();
    // MNT_DETACH unmounts even while something still has a file open there.
    if (m_mounted) umount2(m_dir.path().c_str(), MNT_DETACH);
}

void FileSqueeze::Squeeze() {
    if (m_kind == kSizeLimit) {
        // The old limit is saved so Release can restore it, and only the soft limit changes. A
        // 10000-byte file gets a limit of 11500; file_size throws if the file does not exist yet.
        getrlimit(RLIMIT_FSIZE, &m_limit_before);
        rlimit limit = m_limit_before;
        limit.rlim_cur = std::filesystem::file_size(m_file) + kLimitSlackBytes;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            throw std::runtime_error("cannot set RLIMIT_FSIZE");
        m_limited = true;
        return;
    }
    const int fd = open((m_dir / kFiller).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot create the filler");
    const std::vector<char> block(4096, 'f');
    // Page by page, then byte by byte into the last page's slack.
    for (std::size_t size : {block.size(), std::size_t{1}}) {
        while (write(fd, block.data(), size) > 0) {
        }
    }
    close(fd);
}

void FileSqueeze::Release() {
    // The limit is restored only if Squeeze set it; removing the filler frees the tmpfs space
    // while the squeezed file stays.
    if (m_limited) setrlimit(RLIMIT_FSIZE, &m_limit_before);
    m_limited = false;
    if (m_mounted) unlink((m_dir / kFiller).c_str());
}

}  // namespace peers
