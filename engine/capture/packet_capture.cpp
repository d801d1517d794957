#include "capture/packet_capture.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include "capture/capture_file.h"
#include "capture/snoop_record.h"

namespace telvane::capture {

PacketCapture& PacketCapture::Get() {
    // Never destroyed: the voice kit's threads may record until the very end.
    static PacketCapture* const capture = new PacketCapture;
    return *capture;
}

PacketCapture::~PacketCapture() {
    Stop();
}

bool PacketCapture::Start(const std::string& path) {
    std::lock_guard guard(m_lock);
    CloseLocked();
    const int fd = OpenCaptureFile(path);
    if (fd < 0) return false;
    const auto header = FileHeader();
    if (write(fd, header.data(), header.size()) != static_cast<ssize_t>(header.size())) {
        close(fd);
        return false;
    }
    m_fd = fd;
    m_path = FullPath(path);
    m_local_toward.clear();
    m_capturing.store(true);
    return true;
}

void PacketCapture::Stop() {
    std::lock_guard guard(m_lock);
    CloseLocked();
}

std::string PacketCapture::Path() const {
    std::lock_guard guard(m_lock);
    return m_path;
}

void PacketCapture::CloseLocked() {
    m_capturing.store(false);
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
    m_path.clear();
}

in_addr PacketCapture::LocalAddressToward(const sockaddr_in& peer) {
    const auto known = m_local_toward.find(peer.sin_addr.s_addr);
    if (known != m_local_toward.end()) return in_addr{known->second};
    // Connecting a datagram socket sends nothing; it only picks the route.
    in_addr local{};
    const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe >= 0) {
        sockaddr_in target = peer;
        if (target.sin_port == 0) target.sin_port = htons(9);
        sockaddr_in bound{};
        socklen_t length = sizeof bound;
        if (connect(probe, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0 &&
            getsockname(probe, reinterpret_cast<sockaddr*>(&bound), &length) == 0) {
            local = bound.sin_addr;
        }
        close(probe);
    }
    m_local_toward[peer.sin_addr.s_addr] = local.s_addr;
    return local;
}

void PacketCapture::Write(sockaddr_in source, sockaddr_in destination, const std::uint8_t* payload,
                          std::size_t length) {
    if (length > kMaxPayloadBytes) return;
    std::lock_guard guard(m_lock);
    if (m_fd < 0) return;
    if (source.sin_addr.s_addr == INADDR_ANY) source.sin_addr = LocalAddressToward(destination);
    if (destination.sin_addr.s_addr == INADDR_ANY) {
        destination.sin_addr = LocalAddressToward(source);
    }
    auto header = RecordHeader(source, destination, length, m_clock.Now());
    iovec pieces[2] = {{header.data(), header.size()},
                       {const_cast<std::uint8_t*>(payload), length}};
    // A failed write loses the record, never the call.
    [[maybe_unused]] const ssize_t written = writev(m_fd, pieces, length ? 2 : 1);
}

}  // namespace telvane::capture
