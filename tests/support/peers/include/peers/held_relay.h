#pragma once
// A TCP relay on 127.0.0.1 in front of a stream peer: what a client sends
// goes on to the peer at once, what the peer answers is held back until
// Release(). A test acts while a client's TLS handshake is under way: the
// client's hello has reached the peer, the peer's answer has not reached
// the client.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace peers {

class HeldRelay {
  public:
    // Listens on a port of the system's choice; `held` false relays both
    // ways from the start.
    HeldRelay(std::string peer_ip, std::uint16_t peer_port, bool held = true);
    ~HeldRelay();
    HeldRelay(const HeldRelay&) = delete;
    HeldRelay& operator=(const HeldRelay&) = delete;

    std::uint16_t port() const { return m_port; }
    // Bytes the peer answered that the relay holds now.
    std::size_t HeldBytes();
    // From now on every connection, held bytes first, relays both ways.
    void Release();

  private:
    struct Pair {
        int client = -1;
        int peer = -1;
        std::string held;
        bool peer_closed = false;
    };
    void Run();
    void Accept();
    // Moves what is readable on one side; false when the pair is over.
    bool FromClient(Pair& pair);
    bool FromPeer(Pair& pair);
    bool Flush(Pair& pair);

    std::string m_peer_ip;
    std::uint16_t m_peer_port = 0;
    int m_listener = -1;
    int m_wake = -1;  // eventfd: stop or release
    std::uint16_t m_port = 0;
    std::atomic<bool> m_released{false};
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;  // m_pairs' held bytes, for HeldBytes
    std::vector<Pair> m_pairs;
    std::thread m_thread;
};

}  // namespace peers
