#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace voicekit {

class Channel;

// The kit's network thread: waits on every channel's RTP and RTCP sockets
// with epoll, hands each datagram to its channel and lets the channels send
// their RTCP reports. It does not use libre's event loop, so that the kit
// never competes with a host that runs its own.
class IoLoop {
  public:
    using ChannelList = std::vector<std::shared_ptr<Channel>>;

    explicit IoLoop(std::function<ChannelList()> channels);
    ~IoLoop();
    IoLoop(const IoLoop&) = delete;
    IoLoop& operator=(const IoLoop&) = delete;

    bool Start();
    void Stop();
    // The set of channels or their sockets changed: the loop takes a fresh
    // list before it waits again.
    void Refresh();
    // Whether the channels' RTP sockets are read elsewhere (by a device thread
    // that wakes once a packet and reads them before it plays): the loop then
    // leaves them alone and keeps the RTCP sockets and reports.
    void SetRtpElsewhere(bool elsewhere);
    // Any thread: whether the loop has let go of the RTP sockets for the
    // channels and sockets as they are now. Until it has, no one else may
    // read them.
    bool RtpReleased() const;

  private:
    void Run();

    std::function<ChannelList()> m_channels;
    int m_wake_fd = -1;
    std::atomic<bool> m_running{false};
    std::atomic<unsigned> m_generation{0};
    std::atomic<bool> m_rtp_elsewhere{false};
    // The generation the loop last built its set for, shifted left, with the
    // low bit set when that set left out the RTP sockets.
    std::atomic<std::uint64_t> m_released{0};
    std::thread m_thread;
};

}  // namespace voicekit
