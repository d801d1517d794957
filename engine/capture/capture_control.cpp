#include "capture/capture_control.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace telvane::capture {
namespace {

constexpr std::string_view kRefused = "refused";

// The uid the kernel vouches for as the datagram's sender, or -1.
long SenderUid(msghdr& message) {
    for (cmsghdr* part = CMSG_FIRSTHDR(&message); part; part = CMSG_NXTHDR(&message, part)) {
        if (part->cmsg_level == SOL_SOCKET && part->cmsg_type == SCM_CREDENTIALS &&
            part->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
            ucred credentials{};
            std::memcpy(&credentials, CMSG_DATA(part), sizeof credentials);
            return static_cast<long>(credentials.uid);
        }
    }
    return -1;
}

const char* RuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime && runtime[0] == '/' ? runtime : nullptr;
}

constexpr std::string_view kSocketPrefix = "telvane-capture-";
constexpr std::string_view kSocketSuffix = ".sock";

bool UnixAddress(const std::string& path, sockaddr_un& address) {
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool IsControlSocketName(std::string_view name) {
    if (name.size() <= kSocketPrefix.size() + kSocketSuffix.size() ||
        !name.starts_with(kSocketPrefix) || !name.ends_with(kSocketSuffix)) {
        return false;
    }
    const std::string_view digits = name.substr(
        kSocketPrefix.size(), name.size() - kSocketPrefix.size() - kSocketSuffix.size());
    return digits.find_first_not_of("0123456789") == std::string_view::npos;
}

// A socket file of this user's own that nobody listens on any more. The pid
// in its name proves nothing: a process in a PID namespace of its own that
// shares the runtime folder has a pid this namespace does not know, or
// another process's. Only the kernel's refusal of a connection says that
// the socket behind the file is gone.
bool IsAbandonedSocket(const std::string& path) {
    struct stat facts {};
    if (lstat(path.c_str(), &facts) != 0 || !S_ISSOCK(facts.st_mode) || facts.st_uid != geteuid()) {
        return false;
    }
    sockaddr_un address{};
    if (!UnixAddress(path, address)) return false;
    const int probe = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    const bool refused =
        connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
        errno == ECONNREFUSED;
    close(probe);
    return refused;
}

}  // namespace

ControlRequest ParseControlRequest(std::string_view text) {
    if (text == "stop") return {ControlRequest::Kind::kStop, {}};
    if (text == "query") return {ControlRequest::Kind::kQuery, {}};
    constexpr std::string_view kStart = "start ";
    if (text.substr(0, kStart.size()) == kStart) {
        const std::string_view path = text.substr(kStart.size());
        // Only an absolute path: a relative one would name a file in
        // whatever folder the engine happens to run in.
        if (!path.empty() && path[0] == '/' && path.find('\0') == std::string_view::npos) {
            return {ControlRequest::Kind::kStart, std::string(path)};
        }
    }
    return {};
}

std::string ControlSocketPath() {
    const char* runtime = RuntimeFolder();
    if (!runtime) return {};
    return std::string(runtime) + "/" + std::string(kSocketPrefix) + std::to_string(getpid()) +
           std::string(kSocketSuffix);
}

void RemoveStaleControlSockets() {
    const char* runtime = RuntimeFolder();
    if (!runtime) return;
    DIR* listing = opendir(runtime);
    if (!listing) return;
    while (const dirent* item = readdir(listing)) {
        if (!IsControlSocketName(item->d_name)) continue;
        const std::string path = std::string(runtime) + "/" + item->d_name;
        if (IsAbandonedSocket(path)) unlink(path.c_str());
    }
    closedir(listing);
}

CaptureControl::~CaptureControl() {
    Close();
}

bool CaptureControl::Open(const std::string& path) {
    Close();
    sockaddr_un address{};
    if (!UnixAddress(path, address)) return false;
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // A live socket of the same name belongs to a process of another PID
    // namespace with our pid: the bind then fails rather than take it.
    if (IsAbandonedSocket(path)) unlink(path.c_str());
    // The kernel then tells each datagram's sender.
    const int on = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
        bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return false;
    }
    if (chmod(path.c_str(), 0600) != 0) {
        unlink(path.c_str());
        close(fd);
        return false;
    }
    m_fd = fd;
    m_path = path;
    return true;
}

void CaptureControl::Close() {
    if (m_fd < 0) return;
    close(m_fd);
    unlink(m_path.c_str());
    m_fd = -1;
    m_path.clear();
}

void CaptureControl::Serve(PacketCapture& capture) {
    if (m_fd < 0) return;
    for (;;) {
        char text[4096];
        sockaddr_un sender{};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        iovec piece{text, sizeof text};
        msghdr message{};
        message.msg_name = &sender;
        message.msg_namelen = sizeof sender;
        message.msg_iov = &piece;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t length = recvmsg(m_fd, &message, MSG_CMSG_CLOEXEC);
        if (length < 0) return;
        if (SenderUid(message) != static_cast<long>(geteuid())) continue;
        const ControlRequest request =
            (message.msg_flags & MSG_TRUNC)
                ? ControlRequest{}
                : ParseControlRequest(std::string_view(text, static_cast<std::size_t>(length)));
        std::string answer;
        switch (request.kind) {
            case ControlRequest::Kind::kStart:
                capture.Start(request.path);
                answer = capture.Path();
                break;
            case ControlRequest::Kind::kStop:
                capture.Stop();
                break;
            case ControlRequest::Kind::kQuery:
                answer = capture.Path();
                break;
            case ControlRequest::Kind::kRefused:
                answer = kRefused;
                break;
        }
        // An unnamed sender cannot be answered.
        if (message.msg_namelen > sizeof(sa_family_t)) {
            sendto(m_fd, answer.data(), answer.size(), MSG_DONTWAIT,
                   reinterpret_cast<const sockaddr*>(&sender), message.msg_namelen);
        }
    }
}

}  // namespace telvane::capture
