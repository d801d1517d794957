#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>

namespace voicekit {

// Hook points of the kit's socket layer, through which every datagram of the
// kit passes. The user installs one object per kit (VENetwork); the kit calls
// it from its own threads, so it must be thread-safe and quick. Payloads are
// the bytes on the wire (after packet encryption when that is on).
class DatagramHooks {
  public:
    // After a successful bind of one of the kit's sockets.
    virtual void OnBound(int fd, const sockaddr* address, socklen_t length) = 0;
    // After a datagram left (sent > 0 bytes).
    virtual void OnSent(int fd, const sockaddr_in& local, const sockaddr_in& destination,
                        const std::uint8_t* data, std::size_t length) = 0;
    // After a datagram arrived, before the kit looks at it.
    virtual void OnReceived(int fd, const sockaddr_in& source, const sockaddr_in& local,
                            const std::uint8_t* data, std::size_t length) = 0;
    virtual ~DatagramHooks() = default;
};

}  // namespace voicekit
