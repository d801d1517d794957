#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "nat/icmp_echo.h"

namespace telvane::nat {

// How many hops away the first router with a public address is: echo
// requests toward a public address leave with a time-to-live of 1 to 8 until
// a router that is not private answers that it ran out. That time-to-live is
// the hop count, which keep-alives take so that they refresh the NATs in
// front of us and go no further.
class HopProbe {
  public:
    static constexpr int kMaxHops = 8;
    static constexpr auto kReplyWait = std::chrono::milliseconds(1000);

    HopProbe() = default;
    ~HopProbe() { Stop(); }
    HopProbe(const HopProbe&) = delete;
    HopProbe& operator=(const HopProbe&) = delete;

    // Runs one probe toward `target` on a thread of its own; one still
    // running is stopped first. `hop_count_changed` hears the count (0 at
    // the start, then what the probe finds) on the probe's thread.
    void Start(in_addr target, std::function<void(int)> hop_count_changed = {});
    // Ends a probe in flight without waiting out its reply wait, and joins
    // its thread.
    void Stop();

    // 0 from the start of a probe until it finds a public router, then that
    // router's time-to-live, kept after the probe ends. Read without a lock
    // from any thread.
    int hop_count() const { return m_hop_count.load(std::memory_order_relaxed); }
    // The socket the last probe sent through (kNone: it could open none).
    EchoSocketKind socket_kind() const { return m_socket_kind.load(); }
    // The last probe has come to its end (or was stopped).
    bool finished() const { return m_finished.load(); }

  private:
    void Run(in_addr target);
    void SetHopCount(int count);

    std::thread m_thread;
    std::function<void(int)> m_hop_count_changed;
    int m_stop_fd = -1;
    std::atomic<int> m_hop_count{0};
    std::atomic<EchoSocketKind> m_socket_kind{EchoSocketKind::kNone};
    std::atomic<bool> m_finished{false};
};

}  // namespace telvane::nat
