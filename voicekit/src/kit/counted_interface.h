#pragma once

#include <atomic>

namespace voicekit {

// Adds the reference count that GetInterface takes and Release gives back.
template <class Interface>
class CountedInterface : public Interface {
  public:
    void AddRef() { m_refs.fetch_add(1, std::memory_order_relaxed); }
    int References() const { return m_refs.load(std::memory_order_relaxed); }

    int Release() override {
        int held = m_refs.load(std::memory_order_relaxed);
        while (held > 0 && !m_refs.compare_exchange_weak(held, held - 1)) {
        }
        return held > 0 ? held - 1 : -1;
    }

  private:
    std::atomic<int> m_refs{0};
};

}  // namespace voicekit
