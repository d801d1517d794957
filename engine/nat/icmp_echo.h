#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace telvane::nat {

// The kind of socket echo requests leave through.
enum class EchoSocketKind { kNone, kPing, kRaw };

// What came back for one echo request.
struct EchoAnswer {
    enum class Kind {
        kTimeExceeded,  // a router on the way: the time-to-live ran out
        kReached,       // the target itself answered
        kOther,         // unreachable, or another ICMP error
    };
    Kind kind;
    in_addr from;
};

// An ICMP echo socket: the unprivileged ping socket where the kernel allows
// this process one (net.ipv4.ping_group_range), else a raw socket (it needs
// CAP_NET_RAW). ICMP errors reach a ping socket through its error queue
// (IP_RECVERR), a raw one as packets of their own.
class IcmpEchoSocket {
  public:
    // Null when neither kind can be had.
    static std::unique_ptr<IcmpEchoSocket> Open();
    ~IcmpEchoSocket();
    IcmpEchoSocket(const IcmpEchoSocket&) = delete;
    IcmpEchoSocket& operator=(const IcmpEchoSocket&) = delete;

    EchoSocketKind kind() const { return m_kind; }
    int fd() const { return m_fd; }

    // One echo request with an 8-byte payload, leaving with `ttl`.
    bool Send(in_addr target, int ttl, std::uint16_t sequence);
    // Takes one waiting packet or error; the answer when it belongs to the
    // request with `sequence`, nullopt for anything else or nothing.
    std::optional<EchoAnswer> Read(std::uint16_t sequence);

  private:
    IcmpEchoSocket(int fd, EchoSocketKind kind, std::uint16_t identifier)
        : m_fd(fd), m_kind(kind), m_identifier(identifier) {}
    std::optional<EchoAnswer> ReadErrorQueue(std::uint16_t sequence);
    std::optional<EchoAnswer> ReadPingReply(std::uint16_t sequence);
    std::optional<EchoAnswer> ReadRawPacket(std::uint16_t sequence);

    int m_fd;
    EchoSocketKind m_kind;
    std::uint16_t m_identifier;  // raw sockets only: the kernel sets a ping socket's
};

}  // namespace telvane::nat
