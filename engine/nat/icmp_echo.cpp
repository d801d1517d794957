/*
 * Sends ICMP echo requests with a chosen time-to-live and reads what comes back through one of two
 * socket kinds. Open prefers an unprivileged ping socket, whose errors arrive on the socket's
 * error queue, and falls back to a raw socket that sees whole IP packets and must match its own
 * identifier. Send builds the same 16-byte request for both; Read picks the reader for the kind.
 * Each reader is non-blocking and gives no answer for anything not about the given sequence.
 */
#include "nat/icmp_echo.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <netinet/ip_icmp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace telvane::nat {
namespace {

constexpr std::size_t kHeaderBytes = 8;   // type, code, checksum, identifier, sequence
constexpr std::size_t kPayloadBytes = 8;  // its content does not matter
constexpr std::size_t kPacketBytes = 576;

// Sums big-endian 16-bit words into 32 bits, pads an odd last byte with a zero low byte, folds
// carries back in and inverts; e.g. a sum of 0x1A001 folds to 0xA001 + 1 = 0xA002 and gives
// 0x5FFD.
std::uint16_t Checksum(const std::uint8_t* data, std::size_t length) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < length; i += 2) sum += (data[i] << 8) | data[i + 1];
    if (length % 2) sum += data[length - 1] << 8;
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

// Reads a big-endian 16-bit field.
std::uint16_t Word(const std::uint8_t* at) {
    return static_cast<std::uint16_t>((at[0] << 8) | at[1]);
}

// An echo request of ours inside `icmp` (its first kHeaderBytes at least).
bool IsOurRequest(const std::uint8_t* icmp, std::size_t length, std::uint16_t identifier,
                  std::uint16_t sequence, bool check_identifier) {
    // ReadErrorQueue skips the identifier check, since the request it gets back carries the
    // identifier the ping socket filled in, not m_identifier.
    return length >= kHeaderBytes && icmp[0] == ICMP_ECHO && Word(icmp + 6) == sequence &&
           (!check_identifier || Word(icmp + 4) == identifier);
}

in_addr AddressAt(const std::uint8_t* at) {
    in_addr address{};
    // The four bytes stay in network order, as in_addr holds them.
    std::memcpy(&address.s_addr, at, 4);
    return address;
}

}  // namespace

std::unique_ptr<IcmpEchoSocket> IcmpEchoSocket::Open() {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd >= 0) {
        const int on = 1;
        // A ping socket is kept only if error reporting can be switched on, since ReadErrorQueue
        // relies on it to see time-exceeded answers.
        if (setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on) == 0) {
            return std::unique_ptr<IcmpEchoSocket>(
                new IcmpEchoSocket(fd, EchoSocketKind::kPing, 0));
        }
        close(fd);
    }
    fd = socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) return nullptr;
    // Every ICMP packet to this machine reaches every raw socket: the
    // identifier tells ours apart from another prober's.
    const auto identifier = static_cast<std::uint16_t>(getpid() ^ (fd << 12));
    return std::unique_ptr<IcmpEchoSocket>(
        new IcmpEchoSocket(fd, EchoSocketKind::kRaw, identifier));
}

IcmpEchoSocket::~IcmpEchoSocket() {
    close(m_fd);
}

bool IcmpEchoSocket::Send(in_addr target, int ttl, std::uint16_t sequence) {
    // The time-to-live is set on the socket before each send, so each request leaves with the
    // value passed in.
    if (setsockopt(m_fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) != 0) return false;
    // All other bytes start at zero, so the checksum field is 0 while the checksum is computed.
    std::uint8_t packet[kHeaderBytes + kPayloadBytes] = {ICMP_ECHO, 0};
    // For a ping socket m_identifier is 0.
    packet[4] = static_cast<std::uint8_t>(m_identifier >> 8);
    packet[5] = static_cast<std::uint8_t>(m_identifier);
    packet[6] = static_cast<std::uint8_t>(sequence >> 8);
    packet[7] = static_cast<std::uint8_t>(sequence);
    std::memcpy(packet + kHeaderBytes, "hopprobe", kPayloadBytes);
    // A ping socket fills in its own identifier and checksum.
    const std::uint16_t checksum = Checksum(packet, sizeof packet);
    packet[2] = static_cast<std::uint8_t>(checksum >> 8);
    packet[3] = static_cast<std::uint8_t>(checksum);
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_addr = target;
    // Success means all 16 bytes were handed over.
    return sendto(m_fd, packet, sizeof packet, MSG_NOSIGNAL,
                  reinterpret_cast<const sockaddr*>(&destination),
                  sizeof destination) == static_cast<ssize_t>(sizeof packet);
}

std::optional<EchoAnswer> IcmpEchoSocket::Read(std::uint16_t sequence) {
    if (m_kind == EchoSocketKind::kRaw) return ReadRawPacket(sequence);
    // A queued error must be taken first: until it is, a plain receive
    // reports it instead of the next reply.
    if (std::optional<EchoAnswer> error = ReadErrorQueue(sequence)) return error;
    return ReadPingReply(sequence);
}

std::optional<EchoAnswer> IcmpEchoSocket::ReadErrorQueue(std::uint16_t sequence) {
    std::uint8_t data[kPacketBytes];
    alignas(cmsghdr) std::uint8_t control[512];
    sockaddr_in target{};
    iovec vector{data, sizeof data};
    msghdr message{};
    message.msg_name = &target;
    message.msg_namelen = sizeof target;
    message.msg_iov = &vector;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // An empty queue gives no answer here, and Read goes on to the plain receive.
    const ssize_t length = recvmsg(m_fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT);
    if (length < 0) return std::nullopt;
    // The queue hands back the request the error was about.
    if (!IsOurRequest(data, static_cast<std::size_t>(length), 0, sequence, false)) {
        return std::nullopt;
    }
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != IPPROTO_IP || header->cmsg_type != IP_RECVERR) continue;
        sock_extended_err error{};
        std::memcpy(&error, CMSG_DATA(header), sizeof error);
        // An error raised locally rather than by an ICMP message gives no answer.
        if (error.ee_origin != SO_EE_ORIGIN_ICMP) return std::nullopt;
        sockaddr_in offender{};
        std::memcpy(&offender,
                    CMSG_DATA(header) + sizeof error,  // SO_EE_OFFENDER, copied for alignment
                    sizeof offender);
        // Destination unreachable and any other ICMP error become kOther.
        const auto kind = error.ee_type == ICMP_TIME_EXCEEDED ? EchoAnswer::Kind::kTimeExceeded
                                                              : EchoAnswer::Kind::kOther;
        return EchoAnswer{kind, offender.sin_addr};
    }
    return std::nullopt;
}

std::optional<EchoAnswer> IcmpEchoSocket::ReadPingReply(std::uint16_t sequence) {
    std::uint8_t data[kPacketBytes];
    sockaddr_in source{};
    socklen_t source_length = sizeof source;
    const ssize_t length = recvfrom(m_fd, data, sizeof data, MSG_DONTWAIT,
                                    reinterpret_cast<sockaddr*>(&source), &source_length);
    // A ping socket is given only the replies to its own identifier.
    if (length < static_cast<ssize_t>(kHeaderBytes) || data[0] != ICMP_ECHOREPLY ||
        Word(data + 6) != sequence) {
        return std::nullopt;
    }
    // The answer's address is the replier, taken from the receive call's source.
    return EchoAnswer{EchoAnswer::Kind::kReached, source.sin_addr};
}

std::optional<EchoAnswer> IcmpEchoSocket::ReadRawPacket(std::uint16_t sequence) {
    std::uint8_t data[kPacketBytes];
    const ssize_t received = recv(m_fd, data, sizeof data, MSG_DONTWAIT);
    // Anything shorter than a minimal IP header is ignored.
    if (received < 20) return std::nullopt;
    const auto length = static_cast<std::size_t>(received);
    // A raw socket reads the IP header too; the sender is its source.
    const std::size_t header = (data[0] & 0x0F) * 4u;
    if (header < 20 || length < header + kHeaderBytes) return std::nullopt;
    const in_addr from = AddressAt(data + 12);
    const std::uint8_t* icmp = data + header;
    const std::size_t icmp_length = length - header;
    if (icmp[0] == ICMP_ECHOREPLY) {
        if (Word(icmp + 4) != m_identifier || Word(icmp + 6) != sequence) return std::nullopt;
        return EchoAnswer{EchoAnswer::Kind::kReached, from};
    }
    // Our own outgoing requests and any other ICMP type are ignored.
    if (icmp[0] != ICMP_TIME_EXCEEDED && icmp[0] != ICMP_DEST_UNREACH) return std::nullopt;
    // An error quotes the IP header and first 8 bytes of the request.
    const std::uint8_t* quoted = icmp + kHeaderBytes;
    const std::size_t quoted_length = icmp_length - kHeaderBytes;
    // Byte 9 of the quoted IP header is its protocol; only quoted ICMP can hold our request.
    if (quoted_length < 20 || quoted[9] != IPPROTO_ICMP) return std::nullopt;
    const std::size_t quoted_header = (quoted[0] & 0x0F) * 4u;
    // Both identifier and sequence must match, since a raw socket sees every prober's errors.
    if (quoted_header < 20 || quoted_length < quoted_header + kHeaderBytes ||
        !IsOurRequest(quoted + quoted_header, quoted_length - quoted_header, m_identifier, sequence,
                      true)) {
        return std::nullopt;
    }
    const auto kind =
        icmp[0] == ICMP_TIME_EXCEEDED ? EchoAnswer::Kind::kTimeExceeded : EchoAnswer::Kind::kOther;
    return EchoAnswer{kind, from};
}

}  // namespace telvane::nat
