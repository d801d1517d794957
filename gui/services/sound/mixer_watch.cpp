#include "sound/mixer_watch.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace {

constexpr int kPollMilliseconds = 1000;
constexpr short kGone = POLLERR | POLLHUP | POLLNVAL;

}  // namespace

spMixerWatch::spMixerWatch(Source& source, std::mutex& lock, std::function<void()> on_handled)
    : m_source(source), m_lock(lock), m_on_handled(std::move(on_handled)) {
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wake < 0) return;
    m_watching = true;
    m_thread = std::thread([this] { Run(); });
}

spMixerWatch::~spMixerWatch() {
    if (m_thread.joinable()) {
        m_stop = true;
        const std::uint64_t one = 1;
        const ssize_t written = write(m_wake, &one, sizeof one);
        (void)written;  // the poll timeout ends the watch anyway
        m_thread.join();
    }
    if (m_wake >= 0) close(m_wake);
}

void spMixerWatch::Run() {
    std::vector<pollfd> fds;
    while (!m_stop) {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (!m_source.Descriptors(fds) || fds.empty()) break;
        }
        const std::size_t count = fds.size();
        fds.push_back(pollfd{m_wake, POLLIN, 0});
        if (poll(fds.data(), fds.size(), kPollMilliseconds) <= 0) continue;
        if (fds[count].revents != 0) break;
        fds.resize(count);
        bool handled = false;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            unsigned short revents = 0;
            if (!m_source.Events(fds, revents) || (revents & kGone) != 0) break;
            if ((revents & POLLIN) != 0) {
                if (!m_source.Handle()) break;
                handled = true;
            }
        }
        if (handled && m_on_handled) m_on_handled();
    }
    m_watching = false;
}
