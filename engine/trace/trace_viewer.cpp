/*
 * Connects the trace to an outside viewer: finds its shared block and socket under user-specific
 * names, maps the block only after checking owner, mode and size, and writes lines into the
 * block's ring. The viewer owns read_index and the mask and the engine owns write_index; all are
 * read with acquire. A datagram goes out after each write.
 */
#include "trace/trace_viewer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace telvane::trace {
namespace {

constexpr std::uint32_t kRingBytes = sizeof(ViewerBlock::ring);

std::uint32_t LoadShared(const std::uint32_t* value) {
    return __atomic_load_n(value, __ATOMIC_ACQUIRE);
}

}  // namespace

std::string ViewerBaseName() {
    if (const char* name = std::getenv("TELVANE_TRACE_VIEWER"); name && *name) {
        // An environment name counts only when non-empty and free of '/', so it stays a single
        // name for both the shared memory and the socket.
        if (!std::strchr(name, '/')) return name;
    }
    return "telvane-trace-" + std::to_string(geteuid());
}

std::string ViewerSharedMemoryName() {
    return "/" + ViewerBaseName();
}

std::string ViewerSocketPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string folder = runtime && *runtime ? runtime : "/tmp";
    return folder + "/" + ViewerBaseName() + ".sock";
}

TraceViewer::~TraceViewer() {
    Detach();
}

bool TraceViewer::Attach() {
    Detach();
    const int fd = shm_open(ViewerSharedMemoryName().c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) return false;
    struct stat facts {};
    void* mapping = MAP_FAILED;
    // Refused unless owned by this user, with mode exactly 0600 and at least one ViewerBlock long;
    // closing the descriptor afterwards leaves a mapping valid.
    if (fstat(fd, &facts) == 0 && facts.st_uid == geteuid() && (facts.st_mode & 0777) == 0600 &&
        static_cast<std::size_t>(facts.st_size) >= sizeof(ViewerBlock)) {
        mapping = mmap(nullptr, sizeof(ViewerBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    close(fd);
    if (mapping == MAP_FAILED) return false;
    m_block = static_cast<ViewerBlock*>(mapping);
    // A failed socket leaves -1: lines still reach the ring, unannounced.
    m_socket = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    m_socket_path = ViewerSocketPath();
    return true;
}

void TraceViewer::Detach() {
    if (m_block) munmap(m_block, sizeof(ViewerBlock));
    m_block = nullptr;
    if (m_socket >= 0) close(m_socket);
    m_socket = -1;
}

std::uint32_t TraceViewer::mask() const {
    return m_block ? LoadShared(&m_block->mask) : 0;
}

void TraceViewer::Write(const char* text, std::size_t length) {
    if (!m_block) return;
    const std::uint32_t read = LoadShared(&m_block->read_index) % kRingBytes;
    const std::uint32_t write = LoadShared(&m_block->write_index) % kRingBytes;
    // One byte stays free so that equal indices mean empty: read 10, write 9 leaves 0; read 0,
    // write 0 leaves 16383.
    const std::uint32_t free_bytes = (read - write - 1 + kRingBytes) % kRingBytes;
    if (length <= free_bytes) {
        // A line running past the ring's end is copied in two parts; write_index is stored with
        // release only after the bytes.
        const std::size_t first = std::min<std::size_t>(length, kRingBytes - write);
        std::memcpy(m_block->ring + write, text, first);
        std::memcpy(m_block->ring, text + first, length - first);
        __atomic_store_n(&m_block->write_index,
                         static_cast<std::uint32_t>((write + length) % kRingBytes),
                         __ATOMIC_RELEASE);
    }
    if (m_socket >= 0) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (m_socket_path.size() < sizeof address.sun_path) {
            std::memcpy(address.sun_path, m_socket_path.c_str(), m_socket_path.size() + 1);
            const std::uint32_t message = 0x8000;
            sendto(m_socket, &message, sizeof message, MSG_DONTWAIT,
                   reinterpret_cast<const sockaddr*>(&address), sizeof address);
        }
    }
}

}  // namespace telvane::trace
