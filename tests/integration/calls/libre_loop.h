#pragma once

#include <pthread.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

struct sip;

namespace telvane::testing {

// libre's main loop on a thread of its own with a SIP stack on
// 127.0.0.1, a free UDP port. Callbacks run on that thread with the loop's
// mutex held; Run takes the same mutex to call libre from the test.
class LibreLoop {
  public:
    LibreLoop();
    ~LibreLoop();
    LibreLoop(const LibreLoop&) = delete;
    LibreLoop& operator=(const LibreLoop&) = delete;

    void Run(const std::function<void()>& work);
    // Polls `done` under the mutex until it is true or the time is over.
    bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout);

    struct sip* stack() const {
        return m_sip;
    }
    std::uint16_t port() const { return m_port; }

  private:
    void Main();

    pthread_mutex_t m_mutex;
    std::thread m_thread;
    struct sip* m_sip = nullptr;
    std::uint16_t m_port = 0;
    bool m_ready = false;
};

}  // namespace telvane::testing
