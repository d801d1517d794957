#pragma once

#include <cstdint>
#include <functional>

#include "capture/snoop_record.h"

namespace telvane::capture {

// Record timestamps: the system time carried forward by a monotonic clock,
// so that records close together keep their order and spacing; it falls back
// to the system time whenever that moves back or jumps 5 s or more.
class CaptureClock {
  public:
    struct Reading {
        std::int64_t system_ns = 0;     // since 1970-01-01 00:00 UTC
        std::int64_t monotonic_ns = 0;  // any origin
    };
    using Source = std::function<Reading()>;

    CaptureClock();  // reads the machine's clocks
    explicit CaptureClock(Source source) : m_source(std::move(source)) {}

    Timestamp Now();

  private:
    Source m_source;
    bool m_started = false;
    std::int64_t m_last_stamp_ns = 0;
    Reading m_last{};
};

}  // namespace telvane::capture
