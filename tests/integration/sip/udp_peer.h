/*
 * Gives loopback UDP tests of the SIP datagram path a real socket and the scramble codec used
 * directly. Peer binds an ephemeral port, learns that port back from the kernel, sends to loopback
 * ports and receives one datagram at a time along with its IP TTL. Scrambled and Unscrambled wrap
 * the packet scrambler so a test can produce or inspect wire bytes the way a scrambling far end
 * would.
 */
#pragma once
// A plain UDP socket on loopback for tests of the SIP datagram path, and the
// scrambler applied as a far end that scrambles would.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "scramble/packet_scrambler.h"

namespace siptest {

using namespace std::chrono_literals;
namespace scramble = telvane::scramble;

// A plain UDP socket on 127.0.0.1 (or `ip`) that reads the TTL each datagram
// came with.
class Peer {
  public:
    // The bind uses port 0 so the kernel picks a free port, and getsockname then reads the real
    // port back into m_address. IP_RECVTTL makes the kernel attach each datagram's TTL as control
    // data, which Receive decodes.
    explicit Peer(const char* ip = "127.0.0.1") {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address = Loopback(0);
        // This overwrites the loopback address that Loopback filled in, so only the port 0 from
        // Loopback is kept.
        inet_pton(AF_INET, ip, &address.sin_addr);
        bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof m_address;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&m_address), &length);
        const int on = 1;
        setsockopt(m_fd, IPPROTO_IP, IP_RECVTTL, &on, sizeof on);
    }
    ~Peer() { close(m_fd); }
    static sockaddr_in Loopback(std::uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        return address;
    }
    const sockaddr_in& address() const { return m_address; }
    std::uint16_t port() const { return ntohs(m_address.sin_port); }
    void SendTo(std::uint16_t port, const std::string& bytes) const {
        const sockaddr_in to = Loopback(port);
        sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
               sizeof to);
    }
    struct Datagram {
        std::string bytes;
        // Stays -1 when no IP_TTL control message arrives with the datagram.
        int ttl = -1;
        sockaddr_in from{};
    };
    std::optional<Datagram> Receive(std::chrono::milliseconds wait = 2s) const {
        pollfd ready{m_fd, POLLIN, 0};
        // A timeout or poll error both yield nullopt, so the caller cannot tell them apart.
        if (poll(&ready, 1, static_cast<int>(wait.count())) != 1) return std::nullopt;
        char bytes[9000];
        char control[64];
        iovec piece{bytes, sizeof bytes};
        sockaddr_in from{};
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &piece;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t length = recvmsg(m_fd, &message, 0);
        if (length < 0) return std::nullopt;
        Datagram datagram{std::string(bytes, static_cast<std::size_t>(length)), -1, from};
        // Walks every control message and keeps the last IP_TTL found.
        for (cmsghdr* item = CMSG_FIRSTHDR(&message); item; item = CMSG_NXTHDR(&message, item)) {
            if (item->cmsg_level == IPPROTO_IP && item->cmsg_type == IP_TTL) {
                std::memcpy(&datagram.ttl, CMSG_DATA(item), sizeof datagram.ttl);
            }
        }
        return datagram;
    }

  private:
    int m_fd = -1;
    sockaddr_in m_address{};
};

inline std::string Scrambled(const std::string& plain) {
    static std::uint32_t counter = 7;
    // The output buffer gets 16 bytes on top of the plaintext length for what the scrambler adds.
    std::vector<std::uint8_t> out(plain.size() + 16);
    const int length = scramble::ScramblePacket(
        {reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()}, out, counter);
    return std::string(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(length));
}

inline std::string Unscrambled(const std::string& bytes) {
    std::vector<std::uint8_t> work(8192);
    std::vector<std::uint8_t> out(8192);
    const int length = scramble::UnscramblePacket(
        {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, work, out);
    // A negative length from the scrambler becomes the marker text, so a test can compare strings
    // directly.
    if (length < 0) return "<rejected>";
    return std::string(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(length));
}

}  // namespace siptest
