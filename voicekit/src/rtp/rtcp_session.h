#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "rtp/receive_statistics.h"

namespace voicekit {

// What the sending side has done so far, for the sender report.
struct SenderCounters {
    std::uint32_t packets = 0;
    std::uint32_t octets = 0;  // payload octets
    std::uint32_t last_timestamp = 0;
};

// NTP time as RTCP carries it.
struct NtpTime {
    std::uint32_t seconds = 0;
    std::uint32_t fraction = 0;
    std::uint32_t Middle() const { return (seconds << 16) | (fraction >> 16); }
    static NtpTime Now();
};

// One channel's RTCP: builds compound reports (SR or RR, then SDES with the
// CNAME) and reads the peer's reports for the round-trip time. Used on the
// kit's network thread; RttMs may be read from any thread.
class RtcpSession {
  public:
    explicit RtcpSession(std::uint32_t ssrc) : m_ssrc(ssrc) {}

    void SetCname(const std::string& cname) { m_cname = cname; }
    const std::string& Cname() const { return m_cname; }

    // A compound report into out; answers its length, 0 when it cannot be
    // built. report may be null when nothing has been received. With `bye`
    // the compound ends with a BYE for this side's source: it leaves.
    std::size_t Build(bool sent_since_last, const SenderCounters& sender,
                      const ReceiveStatistics::Report* report, std::uint32_t remote_ssrc,
                      std::uint8_t* out, std::size_t capacity, bool bye = false);

    // Reads a compound datagram from the peer; false when nothing in it
    // could be decoded.
    bool Receive(const std::uint8_t* data, std::size_t length);

    int RttMs() const { return m_rtt_ms.load(std::memory_order_relaxed); }

  private:
    std::uint32_t m_ssrc;
    std::string m_cname;
    // The peer's last sender report: middle of its NTP time and when it came.
    std::uint32_t m_last_sr_middle = 0;
    NtpTime m_last_sr_arrival{};
    bool m_have_sr = false;
    std::atomic<int> m_rtt_ms{0};
};

}  // namespace voicekit
