/*
 * Runs the hop search on a worker thread that Start launches and Stop ends. Start resets the count
 * and opens an eventfd that Stop writes to, so the poll in AwaitReadable wakes at once instead of
 * waiting out the reply wait. The worker publishes through atomics: the socket kind, the hop count
 * via SetHopCount, and the finished flag once Run returns.
 */
#include "nat/hop_probe.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "nat/private_address.h"

namespace telvane::nat {
namespace {

using Clock = std::chrono::steady_clock;

enum class Wait { kAnswer, kTimeout, kStopped };

// Waits for `socket` to have something, or for the stop signal.
Wait AwaitReadable(const IcmpEchoSocket& socket, int stop_fd, Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Less than one whole millisecond left counts as a timeout.
    if (left <= 0) return Wait::kTimeout;
    pollfd fds[2] = {{socket.fd(), POLLIN, 0}, {stop_fd, POLLIN, 0}};
    const int ready = poll(fds, 2, static_cast<int>(left));
    // A stop signal wins when both descriptors are ready; a poll error is treated like a timeout.
    if (ready > 0 && fds[1].revents) return Wait::kStopped;
    if (ready > 0) return Wait::kAnswer;
    return Wait::kTimeout;
}

}  // namespace

void HopProbe::Start(in_addr target, std::function<void(int)> hop_count_changed) {
    Stop();
    // The callback is stored before the reset, so the 0 that follows is reported on the caller's
    // thread, not the probe's.
    m_hop_count_changed = std::move(hop_count_changed);
    // A count found before, perhaps on another network, says nothing now.
    SetHopCount(0);
    m_finished.store(false);
    m_stop_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Without an eventfd no thread starts, and the probe counts as finished with hop count 0.
    if (m_stop_fd < 0) {
        m_finished.store(true);
        return;
    }
    m_thread = std::thread([this, target] {
        Run(target);
        m_finished.store(true);
    });
}

void HopProbe::Stop() {
    if (m_thread.joinable()) {
        const std::uint64_t one = 1;
        // Writing to the eventfd wakes the worker's poll; join then waits for Run to return.
        const ssize_t written = write(m_stop_fd, &one, sizeof one);
        (void)written;  // an eventfd takes it unless the count overflows
        m_thread.join();
    }
    if (m_stop_fd >= 0) close(m_stop_fd);
    m_stop_fd = -1;
}

void HopProbe::SetHopCount(int count) {
    m_hop_count.store(count, std::memory_order_relaxed);
    if (m_hop_count_changed) m_hop_count_changed(count);
}

void HopProbe::Run(in_addr target) {
    const std::unique_ptr<IcmpEchoSocket> socket = IcmpEchoSocket::Open();
    m_socket_kind.store(socket ? socket->kind() : EchoSocketKind::kNone);
    if (!socket) return;
    for (int ttl = 1; ttl <= kMaxHops; ++ttl) {
        // The sequence is the time-to-live, so a late answer to an earlier step is not taken for
        // this one.
        const auto sequence = static_cast<std::uint16_t>(ttl);
        // A send failure skips to the next time-to-live.
        if (!socket->Send(target, ttl, sequence)) continue;
        const Clock::time_point deadline = Clock::now() + kReplyWait;
        std::optional<EchoAnswer> answer;
        while (!answer) {
            const Wait wait = AwaitReadable(*socket, m_stop_fd, deadline);
            if (wait == Wait::kStopped) return;
            if (wait == Wait::kTimeout) break;
            // A packet not about this sequence gives no answer, and waiting goes on until the
            // deadline.
            answer = socket->Read(sequence);
        }
        if (!answer) continue;
        // A private router or any other error kind moves on to the next time-to-live; e.g. a
        // private router at ttl 1 and a public one at ttl 2 give a hop count of 2.
        if (answer->kind == EchoAnswer::Kind::kTimeExceeded &&
            !IsPrivateAddress(answer->from.s_addr)) {
            SetHopCount(ttl);
            return;
        }
        // The target answers every longer time-to-live as well.
        if (answer->kind == EchoAnswer::Kind::kReached) return;
    }
}

}  // namespace telvane::nat
