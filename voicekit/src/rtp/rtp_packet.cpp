/*
 * Decodes and encodes RTP datagrams with libre's header codec. Both directions work in place on
 * the caller's buffers, and the payload of a received packet is not copied.
 */
#include "rtp/rtp_packet.h"

#include <cstring>

namespace voicekit {

bool LooksLikeRtcp(const std::uint8_t* data, std::size_t length) {
    if (length < 2) return false;
    const int type = data[1];
    // Any second byte from 192 to 223 counts, a range that includes RTCP packet types 200 to 204.
    return type >= 192 && type <= 223;
}

bool ParseRtp(const std::uint8_t* data, std::size_t length, RtpPacketView& packet) {
    if (data == nullptr || length < kRtpHeaderBytes || LooksLikeRtcp(data, length)) return false;
    // Wraps the caller's bytes without copying, so the view's payload points into data and stays
    // valid only while data does.
    mbuf buffer{const_cast<std::uint8_t*>(data), length, 0, length};
    packet = RtpPacketView{};
    if (rtp_hdr_decode(&packet.header, &buffer) != 0) return false;
    if (packet.header.ver != RTP_VERSION) return false;
    std::size_t payload_length = buffer.end - buffer.pos;
    if (packet.header.pad) {
        if (payload_length == 0) return false;
        // The last byte counts the padding, itself included: 20 payload bytes ending in 4 leave
        // 16.
        const std::size_t padding = data[length - 1];
        if (padding == 0 || padding > payload_length) return false;
        payload_length -= padding;
    }
    packet.payload = data + buffer.pos;
    packet.payload_length = payload_length;
    return true;
}

std::size_t BuildRtp(bool marker, std::uint8_t payload_type, std::uint16_t seq,
                     std::uint32_t timestamp, std::uint32_t ssrc, const std::uint8_t* payload,
                     std::size_t payload_length, std::uint8_t* out, std::size_t capacity) {
    if (capacity < kRtpHeaderBytes + payload_length) return 0;
    rtp_header header{};
    header.ver = RTP_VERSION;
    header.m = marker;
    // Masked to 7 bits so that a payload type cannot spill into the marker bit.
    header.pt = payload_type & 0x7F;
    header.seq = seq;
    header.ts = timestamp;
    header.ssrc = ssrc;
    mbuf buffer{out, capacity, 0, 0};
    // The header must encode to exactly 12 bytes, because the payload is placed right after that
    // offset.
    if (rtp_hdr_encode(&buffer, &header) != 0 || buffer.pos != kRtpHeaderBytes) return 0;
    if (payload_length > 0) std::memcpy(out + kRtpHeaderBytes, payload, payload_length);
    return kRtpHeaderBytes + payload_length;
}

}  // namespace voicekit
