#include "discovery/service_ref.h"

#include <poll.h>

#include <mutex>

#include "base/libre.h"

namespace telvane::discovery {
namespace {

// The library's processing blocks on a socket with nothing to read.
bool Readable(int fd) {
    pollfd entry{fd, POLLIN, 0};
    return poll(&entry, 1, 0) == 1 && (entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

}  // namespace

bool ServiceRef::Adopt(DNSServiceRef ref) {
    Close();
    if (!ref) return false;
    const int fd = m_library.RefSockFD(ref);
    if (fd < 0 || fd_listen(fd, FD_READ, &ServiceRef::OnReadable, this) != 0) {
        m_library.RefDeallocate(ref);
        return false;
    }
    m_ref = ref;
    m_fd = fd;
    return true;
}

void ServiceRef::Close() {
    if (!m_ref) return;
    // Out of the loop before the library closes the socket, whose number
    // may come back at once for another reference.
    fd_close(m_fd);
    DNSServiceRef ref = m_ref;
    m_ref = nullptr;
    m_fd = -1;
    m_library.RefDeallocate(ref);
}

void ServiceRef::OnReadable(int, void* arg) {
    auto* self = static_cast<ServiceRef*>(arg);
    std::lock_guard guard(self->m_lock);
    const DNSServiceRef ref = self->m_ref;
    if (!ref || !Readable(self->m_fd)) return;
    const DNSServiceErrorType error = self->m_library.ProcessResult(ref);
    // A reference whose daemon has gone stays readable for good: drop it
    // rather than spin. Its handlers may have replaced it meanwhile.
    if (error != kDNSServiceErr_NoError && self->m_ref == ref) self->Close();
}

}  // namespace telvane::discovery
