#pragma once
// Waits for changes that others make to a mixer and has them handled, on a
// thread of its own, until it is destroyed or the mixer goes away: an
// unplugged card answers every poll at once with an error or a hang-up, and
// watching it further would only spin.
#include <poll.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class spMixerWatch {
  public:
    // The mixer as the watch sees it. Every call is made with the lock the
    // watch was given held.
    class Source {
      public:
        virtual ~Source() = default;
        // Fills fds with the descriptors to wait on; false when there are none.
        virtual bool Descriptors(std::vector<pollfd>& fds) = 0;
        // What the poll found on fds, as the mixer reads it; false on error.
        virtual bool Events(std::vector<pollfd>& fds, unsigned short& revents) = 0;
        // Takes in what changed; false on error.
        virtual bool Handle() = 0;
    };

    // on_handled runs on the watch's thread, without the lock, after each
    // round of events was handled.
    spMixerWatch(Source& source, std::mutex& lock, std::function<void()> on_handled);
    ~spMixerWatch();
    spMixerWatch(const spMixerWatch&) = delete;
    spMixerWatch& operator=(const spMixerWatch&) = delete;

    // False when the watch could not start, and once the mixer has gone.
    bool Watching() const { return m_watching.load(); }

  private:
    void Run();

    Source& m_source;
    std::mutex& m_lock;
    std::function<void()> m_on_handled;
    int m_wake = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_watching{false};
    std::thread m_thread;
};
