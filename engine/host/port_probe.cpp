/*
 * Finds a free IPv4 port for SIP by binding test sockets and reading back the port each one got.
 */
#include "host/port_probe.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace telvane {
namespace {

int BindTest(int port, bool stream) {
    const int fd = socket(AF_INET, (stream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    int bound = -1;
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        // Read back because with port 0 the kernel picks the port.
        bound = ntohs(address.sin_port);
    }
    close(fd);
    return bound;
}

}  // namespace

int ProbeSipPort(int first, int last, bool stream) {
    if (first <= 0) return BindTest(0, stream);
    // A missing or out-of-range upper bound is taken as 65535; a bound below first allows no
    // attempt and gives -1.
    if (last <= 0 || last > 65535) last = 65535;
    for (int port = first; port <= last; ++port) {
        if (const int bound = BindTest(port, stream); bound > 0) return bound;
    }
    return -1;
}

}  // namespace telvane
