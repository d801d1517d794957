#include "net/io_loop.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "channel/channel.h"
#include "kit/thread_priority.h"

namespace voicekit {

namespace {

constexpr int kMaxWaitMs = 500;

// The wake-up descriptor's place in the epoll set; sockets are known by
// their index in the watched list.
constexpr std::uint64_t kWakeEntry = ~std::uint64_t{0};

struct Watched {
    std::shared_ptr<Channel> channel;
    std::shared_ptr<DatagramSocket> socket;
    bool rtcp;
};

std::int64_t NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

IoLoop::IoLoop(std::function<ChannelList()> channels) : m_channels(std::move(channels)) {}

IoLoop::~IoLoop() {
    Stop();
}

bool IoLoop::Start() {
    m_wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wake_fd < 0) return false;
    m_running = true;
    // A packet read late is played late: the network thread keeps the
    // devices' pace too.
    m_thread = std::thread([this] {
        AskRealtimeScheduling();
        Run();
    });
    return true;
}

void IoLoop::Stop() {
    if (!m_thread.joinable()) return;
    m_running = false;
    Refresh();
    m_thread.join();
    close(m_wake_fd);
    m_wake_fd = -1;
}

void IoLoop::Refresh() {
    m_generation.fetch_add(1);
    if (m_wake_fd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(m_wake_fd, &one, sizeof one);
    }
}

// The sockets wait in an epoll set, which is built again only when the
// channels change, so that a packet's wake-up does not register every socket
// anew as poll would.
void IoLoop::SetRtpElsewhere(bool elsewhere) {
    if (elsewhere == m_rtp_elsewhere.load()) return;
    m_rtp_elsewhere = elsewhere;
    Refresh();
}

bool IoLoop::RtpReleased() const {
    return m_released.load() == ((std::uint64_t{m_generation.load()} << 1) | 1);
}

void IoLoop::Run() {
    unsigned seen_generation = m_generation.load() - 1;
    ChannelList channels;
    std::vector<Watched> watched;
    std::vector<epoll_event> events;
    std::vector<DatagramSocket::Received> batch(Channel::kBatch);
    int epoll_fd = -1;
    while (m_running.load()) {
        const unsigned generation = m_generation.load();
        if (generation != seen_generation) {
            seen_generation = generation;
            channels = m_channels();
            watched.clear();
            const bool rtp_elsewhere = m_rtp_elsewhere.load();
            for (const auto& channel : channels) {
                auto rtp = rtp_elsewhere ? nullptr : channel->RtpSocket();
                if (rtp) watched.push_back({channel, rtp, false});
                if (auto rtcp = channel->RtcpSocket()) watched.push_back({channel, rtcp, true});
            }
            if (epoll_fd >= 0) close(epoll_fd);
            epoll_fd = epoll_create1(EPOLL_CLOEXEC);
            if (epoll_fd < 0) {
                // Out of descriptors: try again shortly rather than end.
                seen_generation = generation - 1;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                continue;
            }
            epoll_event wake{};
            wake.events = EPOLLIN;
            wake.data.u64 = kWakeEntry;
            epoll_ctl(epoll_fd, EPOLL_CTL_ADD, m_wake_fd, &wake);
            for (std::size_t i = 0; i < watched.size(); ++i) {
                epoll_event entry{};
                entry.events = EPOLLIN;
                entry.data.u64 = i;
                epoll_ctl(epoll_fd, EPOLL_CTL_ADD, watched[i].socket->Fd(), &entry);
            }
            events.resize(watched.size() + 1);
            m_released = (std::uint64_t{generation} << 1) | (rtp_elsewhere ? 1 : 0);
        }
        int wait_ms = kMaxWaitMs;
        const std::int64_t now = NowMs();
        for (const auto& channel : channels) wait_ms = std::min(wait_ms, channel->ServiceRtcp(now));
        wait_ms = std::max(wait_ms, 0);
        const int ready =
            epoll_wait(epoll_fd, events.data(), static_cast<int>(events.size()), wait_ms);
        for (int r = 0; r < ready; ++r) {
            const std::uint64_t index = events[static_cast<std::size_t>(r)].data.u64;
            if (index == kWakeEntry) {
                std::uint64_t count = 0;
                [[maybe_unused]] const ssize_t got = read(m_wake_fd, &count, sizeof count);
                continue;
            }
            // Errors are read too: the receive clears a pending socket error.
            Watched& entry = watched[index];
            entry.channel->ReceiveWaiting(*entry.socket, entry.rtcp, batch.data());
        }
    }
    if (epoll_fd >= 0) close(epoll_fd);
}

}  // namespace voicekit
