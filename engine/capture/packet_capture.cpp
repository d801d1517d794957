#include "capture/packet_capture.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include "base/whole_write.h"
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
    if (!base::WriteAllAt(fd, 0, header.data(), header.size())) {
        close(fd);
        return false;
    }
    m_fd = fd;
    m_end = static_cast<off_t>(header.size());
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
    if (m_fd >= 0 && !WriteLocked(source, destination, payload, length)) CloseLocked();
}

bool PacketCapture::WriteLocked(sockaddr_in source, sockaddr_in destination,
                                const std::uint8_t* payload, std::size_t length) {
    if (source.sin_addr.s_addr == INADDR_ANY) source.sin_addr = LocalAddressFacing(destination);
    if (destination.sin_addr.s_addr == INADDR_ANY) {
        destination.sin_addr = LocalAddressFacing(source);
    }
    auto header = RecordHeader(source, destination, length, m_clock.Now());
    iovec pieces[2] = {{header.data(), header.size()},
                       {const_cast<std::uint8_t*>(payload), length}};
    // A record the file cannot take (a full disk, the file-size limit) is
    // lost, never the call; what is left of it is cut off again, so that
    // readers find every later record where its header says. Only a cut
    // that cannot be undone ends the capture.
    return base::AppendWhole(m_fd, m_end, pieces, length ? 2 : 1) != base::Appended::kCut;
}

}  // namespace telvane::capture
