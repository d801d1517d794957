/*
 * Builds the bytes of a snoop capture file: its fixed file header and, for each datagram, a record
 * header followed by made-up Ethernet, IPv4 and UDP headers, with every field written big-endian.
 */
#include "capture/snoop_record.h"

#include <cstring>

namespace telvane::capture {
namespace {

constexpr std::size_t kFrameBytes = 14 + 20 + 8;  // Ethernet, IPv4, UDP
// The IPv4 header starts after the 24-byte record header and the 14-byte Ethernet header, at byte
// 38.
constexpr std::size_t kIpOffset = 24 + 14;

// Writes big-endian: Put16(at, 0x0800) writes 0x08 then 0x00, and Put32 writes the high half
// first.
void Put16(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 8);
    at[1] = static_cast<std::uint8_t>(value);
}

void Put32(std::uint8_t* at, std::uint32_t value) {
    Put16(at, value >> 16);
    Put16(at + 2, value);
}

}  // namespace

std::array<std::uint8_t, kFileHeaderBytes> FileHeader() {
    std::array<std::uint8_t, kFileHeaderBytes> header{'s', 'n', 'o', 'o', 'p', 0, 0, 0};
    Put32(&header[8], 2);   // version
    Put32(&header[12], 4);  // Ethernet
    return header;
}

std::uint16_t Ipv4HeaderChecksum(const std::uint8_t* header) {
    // Sums the ten 16-bit words, then folds the carries: 0x2A3B4 becomes 0xA3B4 + 0x2 = 0xA3B6,
    // whose complement 0x5C49 is the checksum.
    std::uint32_t sum = 0;
    for (int i = 0; i < 20; i += 2)
        sum += static_cast<std::uint32_t>(header[i] << 8 | header[i + 1]);
    while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

std::array<std::uint8_t, kRecordHeaderBytes> RecordHeader(const sockaddr_in& source,
                                                          const sockaddr_in& destination,
                                                          std::size_t payload_bytes, Timestamp at) {
    // For a 100-byte payload this gives 142 bytes of frame, a 166-byte record, an IPv4 total
    // length of 128 and a UDP length of 108.
    const auto n = static_cast<std::uint32_t>(payload_bytes);
    std::array<std::uint8_t, kRecordHeaderBytes> record{};
    std::uint8_t* r = record.data();
    Put32(r + 0, n + kFrameBytes);         // original length
    Put32(r + 4, n + kFrameBytes);         // included length
    Put32(r + 8, n + kRecordHeaderBytes);  // record length
    Put32(r + 12, 0);                      // cumulative drops
    Put32(r + 16, at.seconds);
    Put32(r + 20, at.microseconds);
    std::memcpy(r + 26, &destination.sin_addr, 4);  // Ethernet destination
    std::memcpy(r + 32, &source.sin_addr, 4);       // Ethernet source
    Put16(r + 36, 0x0800);
    std::uint8_t* ip = r + kIpOffset;
    ip[0] = 0x45;
    ip[1] = 0xB8;
    Put16(ip + 2, n + 28);
    Put16(ip + 6, 0x4000);  // do not fragment
    ip[8] = 255;
    ip[9] = 17;
    std::memcpy(ip + 12, &source.sin_addr, 4);
    std::memcpy(ip + 16, &destination.sin_addr, 4);
    // This runs after both addresses are copied and while the checksum field is still zero from
    // the initialiser, as Ipv4HeaderChecksum needs.
    Put16(ip + 10, Ipv4HeaderChecksum(ip));
    std::uint8_t* udp = ip + 20;
    std::memcpy(udp, &source.sin_port, 2);
    std::memcpy(udp + 2, &destination.sin_port, 2);
    Put16(udp + 4, n + 8);
    return record;
}

}  // namespace telvane::capture
