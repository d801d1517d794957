#pragma once
// What a test's engine listener heard, one line per event, written from
// whichever thread delivers the events and awaited from the test's thread.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <iterator>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace peers {

class HeardLines {
    static auto StartsWith(const std::string& prefix) {
        return [&prefix](const std::string& line) { return line.rfind(prefix, 0) == 0; };
    }

  public:
    void Add(std::string line) {
        std::lock_guard guard(m_mutex);
        m_lines.push_back(std::move(line));
        m_changed.notify_all();
    }
    void Clear() {
        std::lock_guard guard(m_mutex);
        m_lines.clear();
    }
    std::vector<std::string> Lines() const {
        std::lock_guard guard(m_mutex);
        return m_lines;
    }

    // Every line once at least `count` have come, or those there are when
    // `timeout` has passed.
    std::vector<std::string> WaitForCount(std::size_t count, std::chrono::milliseconds timeout) {
        std::unique_lock guard(m_mutex);
        m_changed.wait_for(guard, timeout, [&] { return m_lines.size() >= count; });
        return m_lines;
    }
    // The first line starting with `prefix`, once one has come; "" when
    // none came within `timeout`.
    std::string WaitFor(const std::string& prefix,
                        std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::unique_lock guard(m_mutex);
        std::string found;
        m_changed.wait_for(guard, timeout, [&] {
            const auto at = std::find_if(m_lines.begin(), m_lines.end(), StartsWith(prefix));
            if (at == m_lines.end()) return false;
            found = *at;
            return true;
        });
        return found;
    }
    std::vector<std::string> Starting(const std::string& prefix) const {
        std::lock_guard guard(m_mutex);
        std::vector<std::string> found;
        std::copy_if(m_lines.begin(), m_lines.end(), std::back_inserter(found), StartsWith(prefix));
        return found;
    }
    std::size_t Count(const std::string& prefix) const { return Starting(prefix).size(); }

  private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
};

}  // namespace peers
