/*
 * Tracks one remote RTP source per RFC 3550. OnPacket first runs a source through Adopt's
 * probation, then feeds each of its packets to UpdateSequence for sequence, wrap and restart
 * tracking, and updates the jitter estimate from arrival time against RTP timestamp. MakeReport
 * closes a loss interval and caches its fraction. Current reuses that fraction without closing an
 * interval. Figures derives the cumulative numbers from the same counters.
 */
#include "rtp/receive_statistics.h"

#include <cstdlib>

namespace voicekit {

namespace {
constexpr std::uint32_t kSeqMod = 1u << 16;
constexpr int kMaxDropout = 3000;
constexpr int kMaxMisorder = 100;
constexpr int kMinSequential = 2;
}  // namespace

void ReceiveStatistics::InitSequence(std::uint16_t seq) {
    m_base_seq = seq;
    m_max_seq = seq;
    // One past any 16-bit sequence number, so no packet can match it until UpdateSequence has
    // stored a real candidate after a jump.
    m_bad_seq = kSeqMod + 1;
    m_cycles = 0;
    // Zero here because every caller counts the packet that caused the reset right afterwards.
    m_received = 0;
    m_expected_prior = 0;
    m_received_prior = 0;
    m_have_transit = false;
    m_jitter_q4 = 0;
}

// RFC 3550 A.1 for a source past its probation.
bool ReceiveStatistics::UpdateSequence(std::uint16_t seq) {
    // Forward distance modulo 2^16. With m_max_seq 65535 and seq 2, delta is 3, so the packet
    // counts as in order and the seq < m_max_seq test adds a cycle.
    const std::uint16_t delta = static_cast<std::uint16_t>(seq - m_max_seq);
    if (delta < kMaxDropout) {
        if (seq < m_max_seq) m_cycles += kSeqMod;
        m_max_seq = seq;
    } else if (delta <= kSeqMod - kMaxMisorder) {
        if (seq == m_bad_seq) {
            // Two packets in sequence after a large jump: the sender restarted.
            InitSequence(seq);
        } else {
            m_bad_seq = (seq + 1u) & (kSeqMod - 1);
            return false;
        }
    }
    // Otherwise a duplicate or reordered packet: counted, nothing else.
    ++m_received;
    return true;
}

bool ReceiveStatistics::Adopt(std::uint32_t ssrc, std::uint16_t seq) {
    if (!m_candidate.active || m_candidate.ssrc != ssrc) {
        // A new or different source starts probation, so its first packet is always dropped.
        m_candidate = Candidate{true, ssrc, seq, 1};
        return false;
    }
    if (seq == static_cast<std::uint16_t>(m_candidate.last_seq + 1)) {
        ++m_candidate.in_sequence;
    } else {
        m_candidate.in_sequence = 1;
    }
    m_candidate.last_seq = seq;
    // With kMinSequential at 2, seq 10 then 11 adopts the source at 11; any gap resets the run to
    // 1.
    if (m_candidate.in_sequence < kMinSequential) return false;
    m_candidate.active = false;
    m_valid = true;
    m_ssrc = ssrc;
    InitSequence(seq);
    ++m_received;
    return true;
}

ReceiveStatistics::Verdict ReceiveStatistics::OnPacket(std::uint32_t ssrc, std::uint16_t seq,
                                                       std::uint32_t timestamp,
                                                       std::uint32_t arrival) {
    Verdict verdict = Verdict::kAccept;
    if (!m_valid || ssrc != m_ssrc) {
        if (!Adopt(ssrc, seq)) return Verdict::kDrop;
        verdict = Verdict::kRestart;
    } else {
        const std::uint32_t received_before = m_received;
        const std::uint32_t base_before = m_base_seq;
        if (!UpdateSequence(seq)) return Verdict::kDrop;
        // A restart through InitSequence leaves m_received at 1 and moves the base, and either
        // change marks the packet as a restart.
        if (m_received < received_before || m_base_seq != base_before) verdict = Verdict::kRestart;
    }

    // Only the difference between successive transits is used, so the unrelated clock bases cancel
    // out.
    const std::int32_t transit = static_cast<std::int32_t>(arrival - timestamp);
    // After a new source or a restart, the stored transit belongs to the old stream, so only the
    // new transit is kept.
    if (m_have_transit && verdict == Verdict::kAccept) {
        // Wrapping difference of two 32-bit transit times, as RFC 3550 does.
        const std::int64_t difference = static_cast<std::int32_t>(
            static_cast<std::uint32_t>(transit) - static_cast<std::uint32_t>(m_transit));
        const std::uint32_t d =
            static_cast<std::uint32_t>(difference < 0 ? -difference : difference);
        // J += (|D| - J) / 16, kept times 16.
        m_jitter_q4 += d - ((m_jitter_q4 + 8) >> 4);
    }
    m_transit = transit;
    m_have_transit = true;
    return verdict;
}

ReceiveStatistics::Report ReceiveStatistics::Figures(std::uint8_t fraction) const {
    Report report;
    if (!m_valid) return report;
    report.extended_max = m_cycles + m_max_seq;
    // Example: base 100, extended max 199 and 95 received give 100 expected and 5 lost; duplicates
    // can make the loss negative.
    const std::int64_t expected = static_cast<std::int64_t>(report.extended_max) - m_base_seq + 1;
    std::int64_t lost = expected - m_received;
    // Clamped to the signed 24-bit field of a report block.
    if (lost > 0x7FFFFF) lost = 0x7FFFFF;
    if (lost < -0x800000) lost = -0x800000;
    report.cumulative_lost = static_cast<std::int32_t>(lost);
    report.fraction_lost = fraction;
    report.jitter = m_jitter_q4 >> 4;
    return report;
}

ReceiveStatistics::Report ReceiveStatistics::MakeReport() {
    if (!m_valid) return Report{};
    const std::uint32_t extended_max = m_cycles + m_max_seq;
    const std::uint32_t expected = extended_max - m_base_seq + 1;
    const std::uint32_t expected_interval = expected - m_expected_prior;
    const std::uint32_t received_interval = m_received - m_received_prior;
    m_expected_prior = expected;
    m_received_prior = m_received;
    const std::int64_t lost_interval =
        static_cast<std::int64_t>(expected_interval) - received_interval;
    std::int64_t fraction = 0;
    if (expected_interval != 0 && lost_interval > 0) {
        // Fixed point with 8 fractional bits: 5 lost of 50 expected gives 1280 / 50 = 25. A net
        // gain from duplicates gives 0.
        fraction = (lost_interval << 8) / expected_interval;
        if (fraction > 255) fraction = 255;
    }
    m_last_fraction = static_cast<std::uint8_t>(fraction);
    return Figures(m_last_fraction);
}

ReceiveStatistics::Report ReceiveStatistics::Current() const {
    return Figures(m_last_fraction);
}

}  // namespace voicekit
