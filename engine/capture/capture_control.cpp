#include "capture/capture_control.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>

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

// The pid in a control socket's file name, or none for any other name.
std::optional<pid_t> PidOfSocketName(std::string_view name) {
    if (!name.starts_with(kSocketPrefix) || !name.ends_with(kSocketSuffix)) return std::nullopt;
    const std::string_view digits = name.substr(
        kSocketPrefix.size(), name.size() - kSocketPrefix.size() - kSocketSuffix.size());
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (error != std::errc() || end != digits.data() + digits.size() || pid <= 0) {
        return std::nullopt;
    }
    return pid;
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
    const int folder = open(runtime, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    DIR* listing = fdopendir(folder);
    if (!listing) {
        close(folder);
        return;
    }
    while (const dirent* item = readdir(listing)) {
        const std::optional<pid_t> pid = PidOfSocketName(item->d_name);
        if (!pid || *pid == getpid() || kill(*pid, 0) == 0 || errno != ESRCH) continue;
        struct stat facts {};
        if (fstatat(folder, item->d_name, &facts, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISSOCK(facts.st_mode) && facts.st_uid == geteuid()) {
            unlinkat(folder, item->d_name, 0);
        }
    }
    closedir(listing);
}

CaptureControl::~CaptureControl() {
    Close();
}

bool CaptureControl::Open(const std::string& path) {
    Close();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // The kernel then tells each datagram's sender.
    const int on = 1;
    struct stat facts {};
    if (lstat(path.c_str(), &facts) == 0 && S_ISSOCK(facts.st_mode) && facts.st_uid == geteuid()) {
        unlink(path.c_str());
    }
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
