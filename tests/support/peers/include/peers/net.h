#pragma once
// Loopback ports for peers started by tests: random ports below the kernel's
// ephemeral range, checked free by binding, so that neither parallel test
// programs nor sockets bound to port 0 take them before the peer binds.

#include <netinet/in.h>

#include <cstdint>
#include <string>
#include <vector>

namespace peers {

// The socket address of an IPv4 literal and port; throws for anything else.
sockaddr_in Ipv4Address(const std::string& ip, uint16_t port);

// A UDP port on `ip` that nothing is bound to now.
uint16_t FreeUdpPort(const std::string& ip = "127.0.0.1");

// A UDP port p such that UDP and TCP p .. p+span-1 are all free on `ip`
// (baresip opens a TLS listener on its SIP port + 1, its control on TCP).
uint16_t FreePortBlock(int span, const std::string& ip = "127.0.0.1");

// A UDP port free on every one of `ips` (peers on 127.0.0.11, .12, .13
// behind one DNS name and one port).
uint16_t FreeCommonUdpPort(const std::vector<std::string>& ips);

// A TCP port that nothing listens on now.
uint16_t FreeTcpPort(const std::string& ip = "127.0.0.1");

// True when some socket is bound to UDP ip:port.
bool UdpPortBound(const std::string& ip, uint16_t port);

// True when a TCP connect to ip:port succeeds.
bool TcpPortOpen(const std::string& ip, uint16_t port);

// A UDP socket that is bound and never reads: requests sent to it time out
// (a proxy that has hung). Closed port: use FreeUdpPort() and bind nothing.
class SilentUdpSocket {
  public:
    explicit SilentUdpSocket(const std::string& ip = "127.0.0.1");
    ~SilentUdpSocket();
    SilentUdpSocket(const SilentUdpSocket&) = delete;
    SilentUdpSocket& operator=(const SilentUdpSocket&) = delete;
    uint16_t port() const { return m_port; }

  private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

}  // namespace peers
