#pragma once
// What crosses the loopback interface while it lives: every IPv4 TCP and
// UDP payload with its ports, read with a raw packet socket (root, so a
// test of its own namespace).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace peers {

class LoopbackCapture {
  public:
    struct Segment {
        std::uint16_t source = 0;
        std::uint16_t destination = 0;
        bool tcp = false;
        std::string payload;
    };

    LoopbackCapture();
    ~LoopbackCapture();
    LoopbackCapture(const LoopbackCapture&) = delete;
    LoopbackCapture& operator=(const LoopbackCapture&) = delete;

    bool ok() const { return m_socket >= 0; }
    std::vector<Segment> Segments();
    // Everything carried to or from `port`, over TCP or UDP.
    std::string BytesOfPort(std::uint16_t port);
    bool AnyContains(const std::string& text);
    // The ports that exchanged TCP payload with `port`: one per connection
    // that carried something.
    std::vector<std::uint16_t> TcpPeersOf(std::uint16_t port);

  private:
    void Run();
    // Reads every frame queued on the socket; m_mutex held.
    void DrainQueued();
    // m_mutex held.
    void Keep(const unsigned char* packet, std::size_t size);

    int m_socket = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<unsigned char> m_frame = std::vector<unsigned char>(70000);
    std::vector<Segment> m_segments;
};

}  // namespace peers
