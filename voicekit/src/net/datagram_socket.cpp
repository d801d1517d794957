#include "net/datagram_socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace voicekit {

std::unique_ptr<DatagramSocket> DatagramSocket::Bind(const sockaddr_in& address,
                                                     const HookSlot& hooks) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int saved = errno;
        close(fd);
        errno = saved;
        return nullptr;
    }
    sockaddr_in local{};
    socklen_t length = sizeof local;
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    if (DatagramHooks* h = hooks.load()) {
        h->OnBound(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    }
    return std::unique_ptr<DatagramSocket>(new DatagramSocket(fd, local, hooks));
}

DatagramSocket::~DatagramSocket() {
    close(m_fd);
}

long DatagramSocket::SendTo(const std::uint8_t* data, std::size_t length,
                            const sockaddr_in& destination) {
    const long sent = sendto(m_fd, data, length, MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
    if (sent > 0) {
        if (DatagramHooks* h = m_hooks.load()) {
            h->OnSent(m_fd, m_local, destination, data, static_cast<std::size_t>(sent));
        }
    }
    return sent;
}

long DatagramSocket::ReceiveFrom(std::uint8_t* buffer, std::size_t capacity, sockaddr_in& source) {
    socklen_t length = sizeof source;
    const long received =
        recvfrom(m_fd, buffer, capacity, MSG_TRUNC, reinterpret_cast<sockaddr*>(&source), &length);
    if (received < 0) return -1;
    // A datagram larger than the buffer is no packet of ours: report it as
    // seen, but hand nothing on.
    if (static_cast<std::size_t>(received) > capacity) return 0;
    if (DatagramHooks* h = m_hooks.load()) {
        h->OnReceived(m_fd, source, m_local, buffer, static_cast<std::size_t>(received));
    }
    return received;
}

}  // namespace voicekit
