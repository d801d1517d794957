#pragma once

#include <pthread.h>

#include <atomic>
#include <thread>

namespace telvane {

// The engine lock: one recursive mutex shared with libre's main loop
// (re_set_mutex), so the engine thread holds it except while polling.
// It keeps its owner and depth so that a waiter can step out of every
// level it holds and come back at the same depth.
class EngineLock {
  public:
    EngineLock();
    ~EngineLock();
    EngineLock(const EngineLock&) = delete;
    EngineLock& operator=(const EngineLock&) = delete;

    void lock();
    void unlock();
    bool try_lock();

    // Releases every level this thread holds; returns how many.
    int ReleaseAll();
    // Takes the lock again to the given depth.
    void Reacquire(int depth);

    bool HeldByMe() const;
    // The levels this thread holds (0 when it holds none).
    int DepthHeldByMe() const { return HeldByMe() ? m_depth : 0; }
    pthread_mutex_t* native_handle() { return &m_mutex; }

  private:
    pthread_mutex_t m_mutex;
    std::atomic<std::thread::id> m_owner{};
    int m_depth = 0;
};

}  // namespace telvane
