#include "base/whole_write.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <ctime>

namespace telvane::base {
namespace {

// Keeps SIGXFSZ from the calling thread while it lives; a SIGXFSZ that a
// write of this thread raised is consumed before the mask is restored, so
// it is never delivered to the host.
class FileSizeSignalHeld {
  public:
    FileSizeSignalHeld() {
        sigemptyset(&m_signal);
        sigaddset(&m_signal, SIGXFSZ);
        pthread_sigmask(SIG_BLOCK, &m_signal, &m_before);
    }
    ~FileSizeSignalHeld() {
        if (m_raised) {
            const timespec no_wait{};
            sigtimedwait(&m_signal, nullptr, &no_wait);
        }
        pthread_sigmask(SIG_SETMASK, &m_before, nullptr);
    }
    FileSizeSignalHeld(const FileSizeSignalHeld&) = delete;
    FileSizeSignalHeld& operator=(const FileSizeSignalHeld&) = delete;

    // The kernel raises SIGXFSZ exactly when it refuses a write with EFBIG.
    void Note(int error) { m_raised = m_raised || error == EFBIG; }

  private:
    sigset_t m_signal;
    sigset_t m_before;
    bool m_raised = false;
};

}  // namespace

bool WriteAllAt(int fd, off_t offset, const iovec* pieces, int count) {
    // On the stack: the kit's audio threads write recordings.
    std::array<iovec, kMaxPieces> left{};
    if (count < 0 || count > kMaxPieces) return false;
    std::copy_n(pieces, count, left.begin());
    const auto end = left.begin() + count;
    auto next = left.begin();
    FileSizeSignalHeld held;
    while (true) {
        next = std::find_if(next, end, [](const iovec& piece) { return piece.iov_len > 0; });
        if (next == end) return true;
        const ssize_t written = pwritev(fd, &*next, static_cast<int>(end - next), offset);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) held.Note(errno);
        if (written <= 0) return false;
        offset += written;
        for (auto done = static_cast<std::size_t>(written); done > 0;) {
            const std::size_t step = std::min(done, next->iov_len);
            next->iov_base = static_cast<char*>(next->iov_base) + step;
            next->iov_len -= step;
            done -= step;
            if (next->iov_len == 0) ++next;
        }
    }
}

bool WriteAllAt(int fd, off_t offset, const void* bytes, std::size_t length) {
    const iovec piece{const_cast<void*>(bytes), length};
    return WriteAllAt(fd, offset, &piece, 1);
}

Appended AppendWhole(int fd, off_t& end, const iovec* pieces, int count) {
    if (WriteAllAt(fd, end, pieces, count)) {
        for (int i = 0; i < count; ++i) end += static_cast<off_t>(pieces[i].iov_len);
        return Appended::kWhole;
    }
    // Shortening a file needs no space and is never past the limit.
    return ftruncate(fd, end) == 0 ? Appended::kRolledBack : Appended::kCut;
}

}  // namespace telvane::base
