#pragma once

#include <atomic>

#include "voicekit/errors.h"

namespace voicekit {

// The kit-wide last error, readable from any thread.
class LastErrorSlot {
  public:
    // Records code and answers -1, so that a failing operation can end with
    // "return m_error.Fail(kCode);".
    int Fail(ErrorCode code) {
        m_code.store(code, std::memory_order_relaxed);
        return -1;
    }
    int Get() const { return m_code.load(std::memory_order_relaxed); }

  private:
    std::atomic<int> m_code{kNoError};
};

}  // namespace voicekit
