#pragma once

#include <time.h>

#include <cstdint>

namespace voicekit {

// Reads one clock, in nanoseconds.
using ClockReading = std::int64_t (*)(clockid_t clock);
std::int64_t ReadSystemClock(clockid_t clock);

// One socket's arrival times on the monotonic clock. The kernel stamps a
// datagram's arrival on the real-time clock, and the stamp is moved onto the
// monotonic one by the two clocks' difference when the socket is read. The
// time service may step the real-time clock in between (after a resume, when
// the network comes back), which would move every arrival of a batch by the
// step. So a batch is trusted only while the difference stands where it
// stood at the socket's last read that left nothing waiting, and no arrival
// is placed later than its read or earlier than that last read: whatever
// was waiting came after it.
class ArrivalClock {
  public:
    // How far the difference may move by slewing and by the time between
    // the two readings before a batch's stamps are no longer believed.
    static constexpr std::int64_t kToleranceNs = 1000000;

    // From the socket's bind, which nothing waiting can predate.
    explicit ArrivalClock(ClockReading read);

    // Just before a read of the socket.
    void BeforeRead();
    // Just after it; `drained` when it left nothing waiting (a read that
    // stopped at its batch limit may have left earlier datagrams behind).
    void AfterRead(bool drained);
    // A datagram of that read, from its stamp, or null when none came: then
    // the time of reading stands in, as for a batch whose stamps cannot be
    // trusted.
    std::int64_t ArrivalNs(const timespec* stamp) const;

  private:
    struct Reading {
        std::int64_t monotonic_ns = 0;
        std::int64_t offset_ns = 0;  // real-time minus monotonic
    };
    Reading Read() const;

    ClockReading m_read;
    Reading m_floor;   // the last read that left nothing waiting
    Reading m_before;  // of the read under way
    // The read under way's batch: its bounds and whether its stamps hold.
    std::int64_t m_earliest_ns = 0;
    Reading m_after;
    bool m_trusted = false;
};

}  // namespace voicekit
