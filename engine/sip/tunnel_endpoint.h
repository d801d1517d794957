#pragma once
// The local end of the UDP tunnel: when parameter 41 is set at Init, the
// SIP datagram hooks send every SIP datagram to it as a frame (destination
// address and port, then the scrambled datagram). It forwards nothing: it
// writes one trace line per frame ("SIP message from a.b.c.d:port", naming
// the sender) and discards anything on its other socket.
//
// A thread of its own with two UDP sockets bound to 127.0.0.1 (system-chosen
// ports); frames go to the second. Its poll loop also waits on an eventfd, so
// Stop ends it at once.

#include <netinet/in.h>

#include <memory>
#include <thread>

namespace telvane::sip {

class TunnelEndpoint {
  public:
    // Starts the thread and returns once its sockets are bound (or failed to).
    static std::unique_ptr<TunnelEndpoint> Start();
    ~TunnelEndpoint();
    TunnelEndpoint(const TunnelEndpoint&) = delete;
    TunnelEndpoint& operator=(const TunnelEndpoint&) = delete;

    // The address frames are sent to: the second socket's as bound, or all
    // zeros when the sockets could not be set up (frames are then lost,
    // never sent anywhere else).
    sockaddr_in address() const { return m_address; }
    // Wakes the thread and joins it.
    void Stop();

  private:
    TunnelEndpoint() = default;
    // Whether the thread runs with its sockets bound.
    bool StartThread();
    bool SetUp();
    void Run();
    void CloseAll();

    int m_wake = -1;
    int m_socket_a = -1;
    int m_socket_b = -1;
    sockaddr_in m_address{};
    std::thread m_thread;
};

}  // namespace telvane::sip
