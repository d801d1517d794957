#include "sip/capture_helper.h"

#include <sys/socket.h>

#include <cerrno>

#include "base/libre.h"
#include "capture/packet_capture.h"

namespace telvane::sip {

CaptureHelper::~CaptureHelper() {
    mem_deref(m_helper);
}

int CaptureHelper::Attach(struct udp_sock* socket) {
    if (!socket || m_helper) return EINVAL;
    struct sa local;
    if (udp_local_get(socket, &local) != 0 || sa_af(&local) != AF_INET) return EAFNOSUPPORT;
    m_socket = socket;
    m_local = local.u.in;
    auto on_send = [](int* err, struct sa* destination, struct mbuf* datagram, void* arg) {
        auto* self = static_cast<CaptureHelper*>(arg);
        capture::PacketCapture& capture = capture::PacketCapture::Get();
        const int fd = udp_sock_fd(self->m_socket, AF_INET);
        if (!capture.capturing() || sa_af(destination) != AF_INET || fd < 0) return false;
        const ssize_t sent = sendto(fd, mbuf_buf(datagram), mbuf_get_left(datagram), 0,
                                    &destination->u.sa, destination->len);
        if (sent < 0) {
            *err = errno;
        } else {
            capture.Record(self->m_local, destination->u.in, mbuf_buf(datagram),
                           static_cast<std::size_t>(sent));
        }
        return true;
    };
    auto on_receive = [](struct sa* source, struct mbuf* datagram, void* arg) {
        auto* self = static_cast<CaptureHelper*>(arg);
        if (sa_af(source) == AF_INET) {
            capture::PacketCapture::Get().Record(source->u.in, self->m_local, mbuf_buf(datagram),
                                                 mbuf_get_left(datagram));
        }
        return false;
    };
    return udp_register_helper(&m_helper, socket, kLayer, on_send, on_receive, this);
}

}  // namespace telvane::sip
