#include "startup/instance_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr char kRaiseRequest[] = "raise\n";

bool FillAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool PeerIsSameUser(int fd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
    return credentials.uid == getuid();
}

}  // namespace

std::string InstanceRuntimeDirectory(const std::string& fallback) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') return runtime;
    return fallback;
}

spInstanceChannel::~spInstanceChannel() {
    Stop();
}

bool spInstanceChannel::Listen(const std::string& path, std::function<void()> on_raise) {
    sockaddr_un address;
    if (m_listen_fd != -1 || !FillAddress(path, address)) return false;

    struct stat info {};
    if (lstat(path.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode) || info.st_uid != getuid()) return false;
        unlink(path.c_str());
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const mode_t old_mask = umask(0077);
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    umask(old_mask);
    if (!bound || listen(fd, 4) != 0 || pipe2(m_stop_pipe, O_CLOEXEC) != 0) {
        if (bound) unlink(path.c_str());
        close(fd);
        return false;
    }
    m_listen_fd = fd;
    m_path = path;
    m_on_raise = std::move(on_raise);
    m_thread = std::thread(&spInstanceChannel::Run, this);
    return true;
}

void spInstanceChannel::Stop() {
    if (m_listen_fd == -1) return;
    const char stop = 0;
    // Should the byte not go through, closing the write end wakes the thread too.
    [[maybe_unused]] const ssize_t written = write(m_stop_pipe[1], &stop, 1);
    close(m_stop_pipe[1]);
    if (m_thread.joinable()) m_thread.join();
    close(m_stop_pipe[0]);
    close(m_listen_fd);
    unlink(m_path.c_str());
    m_listen_fd = -1;
    m_stop_pipe[0] = m_stop_pipe[1] = -1;
}

void spInstanceChannel::Run() {
    pollfd watched[2] = {{m_listen_fd, POLLIN, 0}, {m_stop_pipe[0], POLLIN, 0}};
    for (;;) {
        if (poll(watched, 2, -1) < 0) continue;
        if (watched[1].revents != 0) return;
        if ((watched[0].revents & POLLIN) == 0) continue;
        const int peer = accept4(m_listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) continue;
        if (PeerIsSameUser(peer)) {
            pollfd reply = {peer, POLLIN, 0};
            char request[16] = {};
            if (poll(&reply, 1, 1000) > 0 && read(peer, request, sizeof request - 1) > 0 &&
                std::strcmp(request, kRaiseRequest) == 0 && m_on_raise) {
                m_on_raise();
            }
        }
        close(peer);
    }
}

bool spInstanceChannel::RequestRaise(const std::string& path) {
    sockaddr_un address;
    if (!FillAddress(path, address)) return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const std::size_t length = sizeof kRaiseRequest - 1;
    const bool sent = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                      write(fd, kRaiseRequest, length) == static_cast<ssize_t>(length);
    close(fd);
    return sent;
}
