/*
 * Records listener callbacks as text events under one mutex and wakes any waiter on each one. It
 * also notes whether any callback ran on the thread that built the recorder. Tests clear it, start
 * a request, wait for an event prefix with WaitFor, and then compare the copy that Events returns.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http/http_request.h"

// What the worker reported, in order, as "started", "data N", "done N" and
// "failed"; with the thread each came on.
class Recorder : public spHttpListener {
  public:
    void OnStarted() override { Add("started"); }
    void OnData(const std::uint8_t*, unsigned length) override {
        Add("data " + std::to_string(length));
    }
    void OnDone(unsigned total) override { Add("done " + std::to_string(total)); }
    void OnFailed() override { Add("failed"); }

    // Returns a copy taken under the lock, so a test can compare it while the worker goes on
    // adding events.
    std::vector<std::string> Events() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_events;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_events.clear();
    }
    // Waits (bounded) for an event starting with prefix.
    bool WaitFor(const std::string& prefix,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> lock(m_lock);
        // The predicate is checked before the first wait and after each wakeup, so an event added
        // before this call still counts; the result is false only once the timeout passes with no
        // match.
        return m_changed.wait_for(lock, timeout, [&] {
            // rfind(prefix, 0) == 0 is a starts-with test, so "done" matches "done 3000".
            for (const auto& e : m_events)
                if (e.rfind(prefix, 0) == 0) return true;
            return false;
        });
    }
    bool AllOnOtherThreads() {
        std::lock_guard<std::mutex> lock(m_lock);
        return !m_on_caller;
    }

  private:
    void Add(const std::string& event) {
        std::lock_guard<std::mutex> lock(m_lock);
        // m_caller is fixed when the recorder is constructed, which here is on the test thread;
        // AllOnOtherThreads reports the inverse of this flag.
        if (std::this_thread::get_id() == m_caller) m_on_caller = true;
        m_events.push_back(event);
        m_changed.notify_all();
    }
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_events;
    std::thread::id m_caller = std::this_thread::get_id();
    bool m_on_caller = false;
};
