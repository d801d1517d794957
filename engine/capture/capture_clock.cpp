/*
 * Builds capture timestamps from paired system and monotonic readings. It keeps the last reading
 * and stamp, and while the system clock moves forward by less than 5 s, each stamp is the previous
 * one plus the monotonic advance.
 */
#include "capture/capture_clock.h"

#include <time.h>

namespace telvane::capture {
namespace {

constexpr std::int64_t kResyncNs = 5'000'000'000;

std::int64_t Nanoseconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

CaptureClock::CaptureClock()
    : m_source([] {
          return Reading{Nanoseconds(CLOCK_REALTIME), Nanoseconds(CLOCK_MONOTONIC)};
      }) {}

Timestamp CaptureClock::Now() {
    const Reading now = m_source();
    const std::int64_t system_step = now.system_ns - m_last.system_ns;
    std::int64_t stamp = now.system_ns;
    // For example, with a last stamp of 100.000000 s, a monotonic advance of 20 ms and a system
    // advance of 21 ms, the stamp is 100.020000 s.
    if (m_started && system_step >= 0 && system_step < kResyncNs) {
        stamp = m_last_stamp_ns + (now.monotonic_ns - m_last.monotonic_ns);
    }
    m_started = true;
    m_last = now;
    m_last_stamp_ns = stamp;
    // Microseconds rounded; the file cannot hold times before 1970.
    const std::int64_t micro = stamp < 0 ? 0 : (stamp + 500) / 1000;
    return {static_cast<std::uint32_t>(micro / 1'000'000),
            static_cast<std::uint32_t>(micro % 1'000'000)};
}

}  // namespace telvane::capture
