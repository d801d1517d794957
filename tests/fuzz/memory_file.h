#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

// The fuzz input as a regular file that lives in memory, under a path the
// file readers open like any other.
class MemoryFile {
  public:
    MemoryFile() : m_fd(memfd_create("fuzz-input", MFD_CLOEXEC)) {}
    ~MemoryFile() {
        if (m_fd >= 0) close(m_fd);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // False when the bytes could not be stored.
    bool Hold(const std::uint8_t* data, std::size_t size) {
        if (m_fd < 0 || ftruncate(m_fd, 0) != 0) return false;
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = pwrite(m_fd, data + done, size - done, static_cast<off_t>(done));
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    std::string Path() const { return "/proc/self/fd/" + std::to_string(m_fd); }

  private:
    int m_fd;
};
