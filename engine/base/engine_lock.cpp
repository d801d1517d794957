/*
 * Wraps a recursive pthread mutex and records the owning thread and nesting depth, which change
 * only while the mutex is held.
 */
#include "base/engine_lock.h"

namespace telvane {

EngineLock::EngineLock() {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

EngineLock::~EngineLock() {
    pthread_mutex_destroy(&m_mutex);
}

void EngineLock::lock() {
    pthread_mutex_lock(&m_mutex);
    m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    ++m_depth;
}

bool EngineLock::try_lock() {
    if (pthread_mutex_trylock(&m_mutex) != 0) return false;
    m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    ++m_depth;
    return true;
}

void EngineLock::unlock() {
    // The owner is cleared before the mutex is released, while this thread still holds it.
    if (--m_depth == 0) m_owner.store(std::thread::id{}, std::memory_order_relaxed);
    pthread_mutex_unlock(&m_mutex);
}

bool EngineLock::HeldByMe() const {
    return m_owner.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

int EngineLock::ReleaseAll() {
    if (!HeldByMe()) return 0;
    // Depth is copied first because each unlock lowers m_depth. At depth 3, this gives three
    // unlocks and returns 3 for Reacquire.
    int depth = m_depth;
    for (int i = 0; i < depth; ++i) unlock();
    return depth;
}

void EngineLock::Reacquire(int depth) {
    for (int i = 0; i < depth; ++i) lock();
}

}  // namespace telvane
