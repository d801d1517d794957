#pragma once

#include <cstdint>

namespace voicekit {

// Receiver side of RFC 3550 for one channel: source validation with
// probation (A.1), loss (A.3) and interarrival jitter (A.8). A second source
// takes over once it has sent two packets in sequence.
class ReceiveStatistics {
  public:
    enum class Verdict {
        kAccept,   // in sequence with the current source
        kRestart,  // accepted, but the stream started over: buffered audio is stale
        kDrop,     // not (yet) a valid packet of the stream
    };

    struct Report {
        std::uint8_t fraction_lost = 0;
        std::int32_t cumulative_lost = 0;  // clamped to 24 bits, signed
        std::uint32_t extended_max = 0;
        std::uint32_t jitter = 0;  // in timestamp units
    };

    // arrival is the arrival time in the payload's timestamp units.
    Verdict OnPacket(std::uint32_t ssrc, std::uint16_t seq, std::uint32_t timestamp,
                     std::uint32_t arrival);

    // The figures for a reception report; closes the loss interval.
    Report MakeReport();
    // The figures as of now, with the fraction of the last closed interval.
    Report Current() const;

    bool HasSource() const { return m_valid; }
    std::uint32_t Ssrc() const { return m_ssrc; }
    std::uint32_t Received() const { return m_received; }

  private:
    struct Candidate {
        bool active = false;
        std::uint32_t ssrc = 0;
        std::uint16_t last_seq = 0;
        int in_sequence = 0;
    };

    void InitSequence(std::uint16_t seq);
    bool UpdateSequence(std::uint16_t seq);
    bool Adopt(std::uint32_t ssrc, std::uint16_t seq);
    Report Figures(std::uint8_t fraction) const;

    bool m_valid = false;
    std::uint32_t m_ssrc = 0;
    std::uint16_t m_max_seq = 0;
    std::uint32_t m_cycles = 0;
    std::uint32_t m_base_seq = 0;
    std::uint32_t m_bad_seq = 0;
    std::uint32_t m_received = 0;
    std::uint32_t m_expected_prior = 0;
    std::uint32_t m_received_prior = 0;
    std::uint8_t m_last_fraction = 0;
    bool m_have_transit = false;
    std::int32_t m_transit = 0;
    std::uint32_t m_jitter_q4 = 0;  // jitter times 16
    Candidate m_candidate;
};

}  // namespace voicekit
