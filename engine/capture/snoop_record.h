#pragma once

#include <netinet/in.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace telvane::capture {

// The capture file format (RFC 1761, version 2, Ethernet). Raw IP headers
// are not available to the engine, so every record carries Ethernet, IPv4
// and UDP headers made up from the socket addresses: the Ethernet addresses
// are two zero bytes and the IPv4 address, the UDP checksum is 0 (none).
constexpr std::size_t kFileHeaderBytes = 16;
constexpr std::size_t kRecordHeaderBytes = 66;
// The largest payload an IPv4 UDP datagram can carry.
constexpr std::size_t kMaxPayloadBytes = 65535 - 20 - 8;

struct Timestamp {
    std::uint32_t seconds = 0;
    std::uint32_t microseconds = 0;
};

std::array<std::uint8_t, kFileHeaderBytes> FileHeader();

// The record's 24-byte header and the 42 bytes of made-up frame headers that
// precede a payload of payload_bytes (at most kMaxPayloadBytes). Addresses
// and ports are taken in network order as the socket addresses hold them.
std::array<std::uint8_t, kRecordHeaderBytes> RecordHeader(const sockaddr_in& source,
                                                          const sockaddr_in& destination,
                                                          std::size_t payload_bytes, Timestamp at);

// The Internet checksum of a 20-byte IPv4 header whose checksum field is 0.
std::uint16_t Ipv4HeaderChecksum(const std::uint8_t* header);

}  // namespace telvane::capture
