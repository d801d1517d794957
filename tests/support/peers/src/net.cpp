#include "peers/net.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>
#include <utility>

namespace peers {
namespace {

// Binds a socket of `type` to ip:port; returns the fd or -1.
int BindSocket(int type, const std::string& ip, uint16_t port) {
    int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in sa = Ipv4Address(ip, port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

uint16_t BoundPort(int fd) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    return ntohs(sa.sin_port);
}

bool Free(int type, const std::string& ip, uint16_t port) {
    int fd = BindSocket(type, ip, port);
    if (fd < 0) return false;
    close(fd);
    return true;
}

// Peers get ports below the kernel's ephemeral range, picked at random:
// sockets that anyone binds to port 0 never take such a port, so a port
// chosen here stays free until its peer binds it (parallel test programs
// would have to pick the same one of some twenty thousand at once).
std::pair<int, int> PeerPortRange() {
    int ephemeral_low = 32768, ephemeral_high = 60999;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> ephemeral_low >> ephemeral_high;
    if (ephemeral_low > 12000) return {10000, ephemeral_low - 1};
    return {ephemeral_high + 1, 65535 - 64};
}

uint16_t RandomPeerPort() {
    static const auto range = PeerPortRange();
    thread_local std::mt19937 rng{std::random_device{}()};
    return static_cast<uint16_t>(
        std::uniform_int_distribution<int>(range.first, range.second)(rng));
}

uint16_t AnyFree(int type, const std::string& ip) {
    for (int attempt = 0; attempt < 500; ++attempt) {
        uint16_t port = RandomPeerPort();
        if (Free(type, ip, port)) return port;
    }
    throw std::runtime_error("no free port on " + ip);
}

}  // namespace

sockaddr_in Ipv4Address(const std::string& ip, uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    if (inet_pton(AF_INET, ip.c_str(), &sa.sin_addr) != 1)
        throw std::invalid_argument("not an IPv4 literal: " + ip);
    return sa;
}

uint16_t FreeUdpPort(const std::string& ip) {
    return AnyFree(SOCK_DGRAM, ip);
}

uint16_t FreeTcpPort(const std::string& ip) {
    return AnyFree(SOCK_STREAM, ip);
}

uint16_t FreePortBlock(int span, const std::string& ip) {
    for (int attempt = 0; attempt < 500; ++attempt) {
        uint16_t base = RandomPeerPort();
        if (base % 2) continue;  // even bases keep RTP-like pairs aligned
        if (base > 65535 - span) continue;
        bool all = true;
        for (int i = 0; i < span && all; ++i) {
            auto p = static_cast<uint16_t>(base + i);
            all = Free(SOCK_DGRAM, ip, p) && Free(SOCK_STREAM, ip, p);
        }
        if (all) return base;
    }
    throw std::runtime_error("no free port block on " + ip);
}

uint16_t FreeCommonUdpPort(const std::vector<std::string>& ips) {
    if (ips.empty()) throw std::invalid_argument("no addresses");
    for (int attempt = 0; attempt < 500; ++attempt) {
        uint16_t port = RandomPeerPort();
        bool all = true;
        for (const auto& ip : ips) all = all && Free(SOCK_DGRAM, ip, port);
        if (all) return port;
    }
    throw std::runtime_error("no UDP port free on all addresses");
}

bool UdpPortBound(const std::string& ip, uint16_t port) {
    // Read from the socket table rather than by binding: a test bind could
    // take the port just when the peer that is starting binds it.
    in_addr want{};
    if (inet_pton(AF_INET, ip.c_str(), &want) != 1)
        throw std::invalid_argument("not an IPv4 literal: " + ip);
    std::ifstream table("/proc/net/udp");
    std::string line;
    std::getline(table, line);  // column titles
    while (std::getline(table, line)) {
        unsigned slot = 0, address = 0, local_port = 0;
        if (std::sscanf(line.c_str(), " %u: %8X:%4X", &slot, &address, &local_port) != 3) continue;
        // The table prints the address as the host-order value of the
        // network-order word.
        if (local_port == port && (address == want.s_addr || address == INADDR_ANY)) return true;
    }
    return false;
}

bool TcpPortOpen(const std::string& ip, uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in sa = Ipv4Address(ip, port);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    close(fd);
    return ok;
}

SilentUdpSocket::SilentUdpSocket(const std::string& ip) {
    m_fd = BindSocket(SOCK_DGRAM, ip, 0);
    if (m_fd < 0) throw std::runtime_error("cannot bind on " + ip);
    m_port = BoundPort(m_fd);
}

SilentUdpSocket::~SilentUdpSocket() {
    if (m_fd >= 0) close(m_fd);
}

}  // namespace peers
