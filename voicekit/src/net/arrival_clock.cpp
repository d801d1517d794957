/*
 * Reads the clocks and turns a kernel real-time stamp into a monotonic arrival time, bounded by
 * the socket's reads.
 */
#include "net/arrival_clock.h"

#include <algorithm>
#include <cstdlib>

namespace voicekit {

std::int64_t ReadSystemClock(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    // For example, 2 s and 5 ns become 2000000005.
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// With a null reader the system clocks are used; every reading starts at construction, so the
// first batch's lower bound is the bind.
ArrivalClock::ArrivalClock(ClockReading read) : m_read(read ? read : &ReadSystemClock) {
    m_floor = Read();
    m_before = m_floor;
    m_after = m_floor;
    m_earliest_ns = m_floor.monotonic_ns;
}

ArrivalClock::Reading ArrivalClock::Read() const {
    const std::int64_t monotonic = m_read(CLOCK_MONOTONIC);
    return Reading{monotonic, m_read(CLOCK_REALTIME) - monotonic};
}

void ArrivalClock::BeforeRead() {
    m_before = Read();
}

void ArrivalClock::AfterRead(bool drained) {
    m_after = Read();
    m_earliest_ns = m_floor.monotonic_ns;
    // A batch is trusted while the offset has moved at most 1 ms since the floor.
    m_trusted = std::llabs(m_after.offset_ns - m_floor.offset_ns) <= kToleranceNs;
    // Only a read that left nothing waiting moves the floor.
    if (drained) m_floor = m_before;
}

std::int64_t ArrivalClock::ArrivalNs(const timespec* stamp) const {
    if (stamp == nullptr || !m_trusted) return m_after.monotonic_ns;
    const std::int64_t real =
        static_cast<std::int64_t>(stamp->tv_sec) * 1000000000 + stamp->tv_nsec;
    // A stamp of 1000 with an offset of 900 gives 100, then clamped between the floor and this
    // read.
    return std::clamp(real - m_after.offset_ns, m_earliest_ns, m_after.monotonic_ns);
}

}  // namespace voicekit
