#pragma once

#include "rtp/libre.h"

#include <cstddef>
#include <cstdint>

namespace voicekit {

inline constexpr std::size_t kRtpHeaderBytes = 12;

// A received RTP packet: its decoded header and where its payload lies
// inside the datagram (padding removed).
struct RtpPacketView {
    rtp_header header{};
    const std::uint8_t* payload = nullptr;
    std::size_t payload_length = 0;
};

// Checks and decodes an RTP datagram: version 2, complete header with CSRCs
// and extension, padding that fits, and a payload type that is not RTCP's.
bool ParseRtp(const std::uint8_t* data, std::size_t length, RtpPacketView& packet);

// Writes a 12-byte header (no CSRC, no extension) followed by the payload
// into out (capacity bytes); answers the packet length, or 0 when it does
// not fit.
std::size_t BuildRtp(bool marker, std::uint8_t payload_type, std::uint16_t seq,
                     std::uint32_t timestamp, std::uint32_t ssrc, const std::uint8_t* payload,
                     std::size_t payload_length, std::uint8_t* out, std::size_t capacity);

// True when the second byte marks an RTCP packet (types 72-76 after the
// marker bit, i.e. 200-204).
bool LooksLikeRtcp(const std::uint8_t* data, std::size_t length);

}  // namespace voicekit
