/*
 * Finds free UDP ports by binding short-lived sockets: BoundSocket binds and reads back the port,
 * PairIsFree tries an even port and its odd neighbour, and ProbeRtpPorts either samples
 * system-chosen ports or walks a range in steps of two. Every socket is closed before the answer
 * returns, so a port is only known free at the moment of the probe.
 */
#include "media/rtp_port_probe.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace telvane::media {
namespace {

constexpr int kLowestPort = 1024;
constexpr int kHighestRtpPort = 65534;
constexpr int kSystemChoiceAttempts = 64;

// A socket bound to `port` on all addresses, closed on scope exit.
class BoundSocket {
  public:
    BoundSocket(int port, bool stream) {
        m_fd = ::socket(AF_INET, (stream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
        if (m_fd < 0) return;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        socklen_t length = sizeof address;
        // Reading the address back gives the real port when 0 asked the system to choose; a failed
        // bind leaves m_port at 0.
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            m_port = ntohs(address.sin_port);
        }
    }
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;
    ~BoundSocket() {
        if (m_fd >= 0) ::close(m_fd);
    }
    int port() const { return m_port; }

  private:
    int m_fd = -1;
    int m_port = 0;
};

bool PairIsFree(int even_port) {
    BoundSocket rtp(even_port, false);
    if (rtp.port() != even_port) return false;
    BoundSocket rtcp(even_port + 1, false);
    return rtcp.port() == even_port + 1;
}

}  // namespace

int ProbePort(int port, bool stream) {
    return BoundSocket(port, stream).port();
}

int ProbeRtpPorts(int start, int last) {
    if (start == 0 || start == 1) {
        for (int attempt = 0; attempt < kSystemChoiceAttempts; ++attempt) {
            // Rounding down to even keeps RTP on the even port: e.g. 40001 gives 40000, and
            // PairIsFree then tests 40000 and 40001.
            const int even = ProbePort(0, false) & ~1;
            if (even >= kLowestPort && even <= kHighestRtpPort && PairIsFree(even)) return even;
        }
        return 0;
    }
    const int end = last > 0 ? std::min(last, kHighestRtpPort) : kHighestRtpPort;
    // E.g. start 10001 begins at 10000; start 999 rounds to 998 and is lifted to 1024.
    for (int port = std::max(start & ~1, kLowestPort); port <= end; port += 2) {
        if (PairIsFree(port)) return port;
    }
    return 0;
}

}  // namespace telvane::media
