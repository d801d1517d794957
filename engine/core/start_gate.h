#pragma once

#include <condition_variable>
#include <mutex>

namespace telvane {

// The start semaphore between Init and the engine thread: the thread opens
// it once with its start-up result; Init waits for that result.
class StartGate {
  public:
    void Reset() {
        std::lock_guard guard(m_mutex);
        m_open = false;
        m_result = 0;
    }
    void Open(int result) {
        {
            std::lock_guard guard(m_mutex);
            if (m_open) return;
            m_open = true;
            m_result = result;
        }
        m_changed.notify_all();
    }
    int Wait() {
        std::unique_lock guard(m_mutex);
        m_changed.wait(guard, [this] { return m_open; });
        return m_result;
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    int m_result = 0;
};

}  // namespace telvane
