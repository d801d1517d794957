/*
 * Builds this side's compound RTCP and reads the peer's. Build encodes an SR or RR through libre
 * with at most one report block, filled by EncodeReportBlock. It then adds an SDES CNAME chunk and
 * optionally a BYE, and copies the result out. Receive splits a peer's compound datagram into
 * packets. It records the last SR's NTP middle and its local arrival for the next Build's LSR and
 * DLSR. It also computes the round-trip time from report blocks about this side's source.
 */
#include "rtp/rtcp_session.h"

#include <arpa/inet.h>
#include <time.h>
#include "rtp/libre.h"

#include <cstring>
#include <memory>

namespace voicekit {

namespace {

// libre's callback type for the variable part of rtcp_encode.
using EncodeHandler = int (*)(mbuf*, void*);

// Seconds from the NTP epoch in 1900 to the Unix epoch in 1970.
constexpr std::uint32_t kNtpUnixOffset = 2208988800u;
constexpr std::size_t kRtcpHeaderBytes = 4;

struct MbufRelease {
    void operator()(mbuf* buffer) const { mem_deref(buffer); }
};
struct MessageRelease {
    void operator()(rtcp_msg* message) const { mem_deref(message); }
};

struct ReportBlock {
    std::uint32_t source;
    const ReceiveStatistics::Report* report;
    std::uint32_t lsr;
    std::uint32_t dlsr;
};

int EncodeReportBlock(mbuf* buffer, void* arg) {
    const auto* block = static_cast<const ReportBlock*>(arg);
    // Writes nothing, which matches the block count of 0 that Build passes when report is null.
    if (block->report == nullptr) return 0;
    const std::uint32_t lost =
        static_cast<std::uint32_t>(block->report->cumulative_lost) & 0xFFFFFF;
    int err = mbuf_write_u32(buffer, htonl(block->source));
    err |=
        mbuf_write_u32(buffer, htonl((std::uint32_t{block->report->fraction_lost} << 24) | lost));
    err |= mbuf_write_u32(buffer, htonl(block->report->extended_max));
    err |= mbuf_write_u32(buffer, htonl(block->report->jitter));
    err |= mbuf_write_u32(buffer, htonl(block->lsr));
    err |= mbuf_write_u32(buffer, htonl(block->dlsr));
    return err;
}

struct SdesChunk {
    std::uint32_t source;
    const char* cname;
};

int EncodeSdes(mbuf* buffer, void* arg) {
    const auto* chunk = static_cast<const SdesChunk*>(arg);
    return rtcp_sdes_encode(buffer, chunk->source, 1, RTCP_SDES_CNAME, chunk->cname);
}

// 1/65536 s between two NTP times.
std::uint32_t Units65536(const NtpTime& from, const NtpTime& to) {
    // The middle 32 bits wrap, so the difference stays right across a rollover as long as the gap
    // is under 65536 seconds.
    return to.Middle() - from.Middle();
}

}  // namespace

NtpTime NtpTime::Now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    NtpTime t;
    t.seconds = static_cast<std::uint32_t>(now.tv_sec) + kNtpUnixOffset;
    // Nanoseconds scaled to 2^32 per second: 500000000 ns gives 0x80000000.
    t.fraction =
        static_cast<std::uint32_t>((static_cast<std::uint64_t>(now.tv_nsec) << 32) / 1000000000u);
    return t;
}

std::size_t RtcpSession::Build(bool sent_since_last, const SenderCounters& sender,
                               const ReceiveStatistics::Report* report, std::uint32_t remote_ssrc,
                               std::uint8_t* out, std::size_t capacity, bool bye) {
    std::unique_ptr<mbuf, MbufRelease> buffer(mbuf_alloc(256));
    if (!buffer) return 0;
    const NtpTime now = NtpTime::Now();
    ReportBlock block{remote_ssrc, report, 0, 0};
    // LSR and DLSR stay 0 until a sender report has arrived, which tells the peer not to compute a
    // round-trip time from this block.
    if (report != nullptr && m_have_sr) {
        block.lsr = m_last_sr_middle;
        block.dlsr = Units65536(m_last_sr_arrival, now);
    }
    const std::uint32_t blocks = report != nullptr ? 1 : 0;
    const EncodeHandler encode_block = &EncodeReportBlock;
    int err;
    // An SR carries the sender counters and goes out only when this side has sent media since the
    // last report; otherwise an RR is sent.
    if (sent_since_last) {
        err =
            rtcp_encode(buffer.get(), RTCP_SR, blocks, m_ssrc, now.seconds, now.fraction,
                        sender.last_timestamp, sender.packets, sender.octets, encode_block, &block);
    } else {
        err = rtcp_encode(buffer.get(), RTCP_RR, blocks, m_ssrc, encode_block, &block);
    }
    // chunk keeps a pointer into cname, so cname must live until the SDES encoding below.
    const std::string cname = m_cname.empty() ? std::string("voicekit") : m_cname;
    SdesChunk chunk{m_ssrc, cname.c_str()};
    const EncodeHandler encode_sdes = &EncodeSdes;
    err |= rtcp_encode(buffer.get(), RTCP_SDES, 1, encode_sdes, &chunk);
    if (bye) {
        const std::uint32_t sources[] = {m_ssrc};
        err |= rtcp_encode(buffer.get(), RTCP_BYE, 1, sources, nullptr);
    }
    // Errors from all encodings are ORed together. On any error, or output longer than out,
    // nothing is copied and 0 is returned.
    if (err != 0 || buffer->end > capacity) return 0;
    std::memcpy(out, buffer->buf, buffer->end);
    return buffer->end;
}

bool RtcpSession::Receive(const std::uint8_t* data, std::size_t length) {
    if (length < kRtcpHeaderBytes) return false;
    // libre keeps a reference to the buffer for some feedback messages
    // (application-layer feedback such as REMB), so it must be one of its
    // own allocations, not the caller's bytes.
    std::unique_ptr<mbuf, MbufRelease> copy(mbuf_alloc(length));
    if (!copy || mbuf_write_mem(copy.get(), data, length) != 0) return false;
    bool any = false;
    std::size_t offset = 0;
    const NtpTime now = NtpTime::Now();
    // Each packet's length field counts 32-bit words minus one. A field of 6 gives 4 + 24 = 28
    // bytes, which is an RR with one block.
    while (length - offset >= kRtcpHeaderBytes) {
        const std::uint8_t* packet = copy->buf + offset;
        // Parsing stops at the first packet with the wrong version, a length that overruns the
        // datagram, or a failed decode. Packets before it stay processed.
        if ((packet[0] >> 6) != RTCP_VERSION) break;
        const std::size_t packet_length =
            kRtcpHeaderBytes + 4u * ((std::size_t{packet[2]} << 8) | packet[3]);
        if (packet_length > length - offset) break;
        // Decode each packet on its own, so that no field is read past it.
        mbuf view{copy->buf, copy->size, offset, offset + packet_length};
        offset += packet_length;
        rtcp_msg* raw = nullptr;
        if (rtcp_decode(&raw, &view) != 0) break;
        std::unique_ptr<rtcp_msg, MessageRelease> message(raw);
        any = true;
        const rtcp_rr* blocks = nullptr;
        std::uint32_t count = message->hdr.count;
        if (message->hdr.pt == RTCP_SR) {
            m_last_sr_middle = NtpTime{message->r.sr.ntp_sec, message->r.sr.ntp_frac}.Middle();
            m_last_sr_arrival = now;
            m_have_sr = true;
            blocks = message->r.sr.rrv;
        } else if (message->hdr.pt == RTCP_RR) {
            blocks = message->r.rr.rrv;
        } else {
            // Other packet types carry no report blocks here.
            count = 0;
        }
        for (std::uint32_t i = 0; blocks != nullptr && i < count; ++i) {
            // Skips blocks about other sources, and blocks whose LSR is 0 because the peer has not
            // yet had an SR from this side.
            if (blocks[i].ssrc != m_ssrc || blocks[i].lsr == 0) continue;
            // Round trip in 1/65536 s, as in RFC 3550: now, minus the echoed SR time, minus the
            // peer's hold delay.
            const std::uint32_t rtt = now.Middle() - blocks[i].lsr - blocks[i].dlsr;
            // Clock steps make nonsense here; keep only plausible values.
            if (rtt < 65536u * 60u) {
                // Example: an rtt of 6554 units gives 6554000 >> 16 = 100 ms.
                m_rtt_ms.store(static_cast<int>((std::uint64_t{rtt} * 1000u) >> 16),
                               std::memory_order_relaxed);
            }
        }
    }
    return any;
}

}  // namespace voicekit
