#include "sip/tunnel_endpoint.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <future>

#include "trace/trace.h"

namespace telvane::sip {
namespace {

// The longest frame read; a longer one is cut, as it is only traced.
constexpr std::size_t kFrameBytes = 4096;

int BoundLoopbackSocket(sockaddr_in& address) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::unique_ptr<TunnelEndpoint> TunnelEndpoint::Start() {
    std::unique_ptr<TunnelEndpoint> endpoint(new TunnelEndpoint());
    if (!endpoint->StartThread()) {
        TV_LOG(0, VRX_TRACE_ESSENTIAL,
               "Tunnel endpoint not set up: SIP frames sent to it are lost");
    }
    return endpoint;
}

bool TunnelEndpoint::StartThread() {
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wake < 0) return false;
    std::promise<bool> ready;
    std::future<bool> set_up = ready.get_future();
    m_thread = std::thread([this, &ready] {
        const bool ok = SetUp();
        ready.set_value(ok);
        if (ok) Run();
    });
    return set_up.get();
}

TunnelEndpoint::~TunnelEndpoint() {
    Stop();
    CloseAll();
}

bool TunnelEndpoint::SetUp() {
    sockaddr_in address_a{};
    sockaddr_in address_b{};
    m_socket_a = BoundLoopbackSocket(address_a);
    if (m_socket_a < 0) return false;
    m_socket_b = BoundLoopbackSocket(address_b);
    if (m_socket_b < 0) return false;
    m_address = address_b;
    return true;
}

void TunnelEndpoint::Run() {
    pollfd watched[3] = {{m_wake, POLLIN, 0}, {m_socket_a, POLLIN, 0}, {m_socket_b, POLLIN, 0}};
    std::uint8_t frame[kFrameBytes];
    for (;;) {
        if (poll(watched, 3, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (watched[1].revents & POLLIN) recv(m_socket_a, frame, sizeof frame, 0);
        if (watched[2].revents & POLLIN) {
            sockaddr_in sender{};
            socklen_t length = sizeof sender;
            const ssize_t received = recvfrom(m_socket_b, frame, sizeof frame, 0,
                                              reinterpret_cast<sockaddr*>(&sender), &length);
            if (received > 0 && sender.sin_family == AF_INET) {
                char host[INET_ADDRSTRLEN] = "?";
                inet_ntop(AF_INET, &sender.sin_addr, host, sizeof host);
                TV_LOG(0, VRX_TRACE_ESSENTIAL, "SIP message from %s:%d", host,
                       ntohs(sender.sin_port));
            }
        }
        // After the frames that came with it.
        if (watched[0].revents) return;
    }
}

void TunnelEndpoint::Stop() {
    if (!m_thread.joinable()) return;
    const std::uint64_t one = 1;
    if (write(m_wake, &one, sizeof one) < 0) {
        // The counter is full: the thread is being woken already.
    }
    m_thread.join();
}

void TunnelEndpoint::CloseAll() {
    for (int* fd : {&m_wake, &m_socket_a, &m_socket_b}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

}  // namespace telvane::sip
