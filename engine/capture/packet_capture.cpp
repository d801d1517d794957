#include "capture/packet_capture.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include "capture/capture_file.h"
#include "capture/local_address.h"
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
    const in_addr local_address = OutsideAddress();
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
    m_local_address = local_address;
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

in_addr PacketCapture::LocalAddressFacing(const sockaddr_in& peer) const {
    const bool loopback = (ntohl(peer.sin_addr.s_addr) >> 24) == IN_LOOPBACKNET;
    return loopback ? in_addr{htonl(INADDR_LOOPBACK)} : m_local_address;
}

void PacketCapture::Write(sockaddr_in source, sockaddr_in destination, const std::uint8_t* payload,
                          std::size_t length) {
    if (length > kMaxPayloadBytes) return;
    std::lock_guard guard(m_lock);
    if (m_fd < 0) return;
    if (source.sin_addr.s_addr == INADDR_ANY) source.sin_addr = LocalAddressFacing(destination);
    if (destination.sin_addr.s_addr == INADDR_ANY) {
        destination.sin_addr = LocalAddressFacing(source);
    }
    auto header = RecordHeader(source, destination, length, m_clock.Now());
    iovec pieces[2] = {{header.data(), header.size()},
                       {const_cast<std::uint8_t*>(payload), length}};
    // A failed write loses the record, never the call.
    [[maybe_unused]] const ssize_t written = writev(m_fd, pieces, length ? 2 : 1);
}

}  // namespace telvane::capture
