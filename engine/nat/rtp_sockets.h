#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace telvane::nat {

// The voice kit's RTP sockets as its binds show them. The kit opens and
// binds a call's sockets itself, before the engine has recorded the call's
// port, and on whichever thread binds: so binds are kept by port here, and
// the engine thread looks a call's port up when it needs the socket.
class RtpSockets {
  public:
    // After a successful bind. Only IPv4 binds to an even port are RTP;
    // odd ports are RTCP. A later bind to the same port replaces the
    // earlier one.
    void NoteBound(int fd, const sockaddr* address, socklen_t length);
    // The last socket bound to `port`, -1 for none.
    int SocketFor(std::uint16_t port) const;
    void Clear();

  private:
    mutable std::mutex m_mutex;
    std::unordered_map<std::uint16_t, int> m_by_port;
};

}  // namespace telvane::nat
