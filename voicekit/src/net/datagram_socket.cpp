/*
 * Wraps UDP sockets. Bind opens and binds a non-blocking socket with kernel arrival stamps
 * switched on and tells the hooks. SendTo and ReceiveMany pass the hooks each datagram that goes
 * out or fits the buffer. ReceiveMany brackets its single recvmmsg call with the socket's
 * ArrivalClock, which turns each kernel stamp into a monotonic arrival time.
 */
#include "net/datagram_socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace voicekit {

ArrivalStamping::ArrivalStamping() : m_fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    // Never bound: it takes no port and receives nothing.
    const int on = 1;
    // If the socket cannot be created, m_fd stays negative and the destructor leaves it alone.
    if (m_fd >= 0) setsockopt(m_fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
}

ArrivalStamping::~ArrivalStamping() {
    if (m_fd >= 0) close(m_fd);
}

std::unique_ptr<DatagramSocket> DatagramSocket::Bind(const sockaddr_in& address,
                                                     const HookSlot& hooks,
                                                     ClockReading read_clock) {
    // Non-blocking, so a read never waits once nothing is queued.
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // close may overwrite errno, which callers read after a null return.
        const int saved = errno;
        close(fd);
        errno = saved;
        return nullptr;
    }
    sockaddr_in local{};
    socklen_t length = sizeof local;
    // This gives the actual local address, including a kernel-chosen port when port 0 was asked
    // for.
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    // The kernel stamps each datagram's arrival (for the jitter figures).
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    // The hooks are loaded once; with no hooks installed, the bind is not reported.
    if (DatagramHooks* h = hooks.load()) {
        h->OnBound(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    }
    return std::unique_ptr<DatagramSocket>(new DatagramSocket(fd, local, hooks, read_clock));
}

DatagramSocket::~DatagramSocket() {
    close(m_fd);
}

long DatagramSocket::SendTo(const std::uint8_t* data, std::size_t length,
                            const sockaddr_in& destination) {
    const long sent = sendto(m_fd, data, length, MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
    // Only a positive send reaches the hooks, and only with the byte count actually sent.
    if (sent > 0) {
        if (DatagramHooks* h = m_hooks.load()) {
            h->OnSent(m_fd, m_local, destination, data, static_cast<std::size_t>(sent));
        }
    }
    return sent;
}

int DatagramSocket::ReceiveMany(Received* datagrams, int count) {
    constexpr int kMaxBatch = 16;
    // The stack arrays hold 16 entries, so a larger count is cut to 16, and drained is judged
    // against that cut count.
    count = std::min(count, kMaxBatch);
    mmsghdr headers[kMaxBatch];
    iovec pieces[kMaxBatch];
    // Each message gets room for one timespec control message.
    alignas(cmsghdr) std::uint8_t controls[kMaxBatch][CMSG_SPACE(sizeof(timespec))];
    for (int i = 0; i < count; ++i) {
        pieces[i] = {datagrams[i].data, sizeof datagrams[i].data};
        headers[i] = {};
        headers[i].msg_hdr.msg_name = &datagrams[i].source;
        headers[i].msg_hdr.msg_namelen = sizeof datagrams[i].source;
        headers[i].msg_hdr.msg_iov = &pieces[i];
        headers[i].msg_hdr.msg_iovlen = 1;
        headers[i].msg_hdr.msg_control = controls[i];
        headers[i].msg_hdr.msg_controllen = sizeof controls[i];
    }
    // BeforeRead and AfterRead bracket the system call, so the arrival bounds cover exactly this
    // read.
    m_arrivals.BeforeRead();
    const int received =
        recvmmsg(m_fd, headers, static_cast<unsigned>(count), MSG_TRUNC | MSG_DONTWAIT, nullptr);
    // Fewer than asked means the queue is empty: 5 of 16 is drained, 16 of 16 may leave more.
    // After an error, only EAGAIN counts as drained.
    const bool drained = received >= 0 ? received < count : errno == EAGAIN;
    m_arrivals.AfterRead(drained);
    // Both no datagram and an error answer -1.
    if (received <= 0) return -1;
    DatagramHooks* hooks = m_hooks.load();
    for (int i = 0; i < received; ++i) {
        Received& datagram = datagrams[i];
        std::optional<timespec> stamp;
        const msghdr& header = headers[i].msg_hdr;
        // If a message carries several stamps, the last one wins; with none, the time of reading
        // stands in.
        for (cmsghdr* control = CMSG_FIRSTHDR(&header); control != nullptr;
             control = CMSG_NXTHDR(const_cast<msghdr*>(&header), control)) {
            if (control->cmsg_level == SOL_SOCKET && control->cmsg_type == SCM_TIMESTAMPNS) {
                std::memcpy(&stamp.emplace(), CMSG_DATA(control), sizeof(timespec));
            }
        }
        // Nanoseconds become microseconds by truncation.
        datagram.arrival_us = m_arrivals.ArrivalNs(stamp ? &*stamp : nullptr) / 1000;
        // With MSG_TRUNC, msg_len is the datagram's full length, so a 1600-byte datagram shows
        // 1600 and is caught below.
        datagram.length = headers[i].msg_len;
        // A datagram larger than the buffer is no packet of ours: report it
        // as seen, but hand nothing on.
        if (datagram.length > sizeof datagram.data) {
            datagram.length = 0;
            continue;
        }
        // The hooks see only datagrams that fit the buffer.
        if (hooks != nullptr) {
            hooks->OnReceived(m_fd, datagram.source, m_local, datagram.data, datagram.length);
        }
    }
    // The count includes any oversized datagram, which is handed over with length 0.
    return received;
}

}  // namespace voicekit
