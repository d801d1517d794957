#pragma once
// A file that stops taking writes for a while, the two ways a file meets
// an end: its disk fills (a small tmpfs of 64 KiB over a private folder, in
// a mount namespace of the test process's own, entered once: root only), or
// the process's file-size limit (RLIMIT_FSIZE: EFBIG and SIGXFSZ).

#include <sys/resource.h>

#include <filesystem>
#include <string>
#include <vector>

#include "peers/temp_dir.h"

namespace peers {

class FileSqueeze {
  public:
    enum Kind { kDiskFull, kSizeLimit };
    static constexpr Kind kKinds[] = {kDiskFull, kSizeLimit};
    static const char* Name(Kind kind);
    // Why this kind cannot be had here; empty when it can.
    static std::string Unavailable(Kind kind);
    // The kinds that can be had here; the others are named on stdout.
    static std::vector<Kind> AvailableKinds();

    // `file` is created by the test, in a folder of the squeeze's own.
    FileSqueeze(Kind kind, const std::string& file_name);
    ~FileSqueeze();
    FileSqueeze(const FileSqueeze&) = delete;
    FileSqueeze& operator=(const FileSqueeze&) = delete;

    const std::filesystem::path& file() const { return m_file; }
    // From now on the file grows by at most a few kilobytes, at most one
    // page: the disk's free space is taken, or the limit is set 1500 bytes
    // past the file's size.
    void Squeeze();
    void Release();

  private:
    Kind m_kind;
    TempDir m_dir;
    std::filesystem::path m_file;
    bool m_mounted = false;
    bool m_limited = false;
    rlimit m_limit_before{};
};

}  // namespace peers
