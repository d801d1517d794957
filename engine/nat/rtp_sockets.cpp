#include "nat/rtp_sockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace telvane::nat {

void RtpSockets::NoteBound(int fd, const sockaddr* address, socklen_t length) {
    if (!address || length != sizeof(sockaddr_in) || address->sa_family != AF_INET) return;
    sockaddr_in bound{};
    std::memcpy(&bound, address, sizeof bound);
    const std::uint16_t port = ntohs(bound.sin_port);
    if (port % 2 != 0) return;
    std::lock_guard guard(m_mutex);
    m_by_port[port] = fd;
}

int RtpSockets::SocketFor(std::uint16_t port) const {
    std::lock_guard guard(m_mutex);
    const auto found = m_by_port.find(port);
    return found == m_by_port.end() ? -1 : found->second;
}

void RtpSockets::Clear() {
    std::lock_guard guard(m_mutex);
    m_by_port.clear();
}

}  // namespace telvane::nat
