#pragma once
// What a test's engine listener collects, added from whichever thread
// delivers the events and read from the test's thread: every access takes
// the list's own lock, and reads hand out copies.

#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

namespace peers {

template <typename T>
class SharedList {
  public:
    void Add(T item) {
        std::lock_guard guard(m_mutex);
        m_items.push_back(std::move(item));
    }
    void Clear() {
        std::lock_guard guard(m_mutex);
        m_items.clear();
    }
    std::vector<T> Items() const {
        std::lock_guard guard(m_mutex);
        return m_items;
    }
    std::size_t Size() const {
        std::lock_guard guard(m_mutex);
        return m_items.size();
    }
    bool Empty() const { return Size() == 0; }

  private:
    mutable std::mutex m_mutex;
    std::vector<T> m_items;
};

}  // namespace peers
