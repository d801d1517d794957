/*
 * A loopback TCP relay that connects each accepted client to a fixed peer, passing client bytes on
 * at once but keeping the peer's bytes in a per-connection buffer until Release. A background
 * thread runs Run, polling the listener, an eventfd used only for wakeups, and both sockets of
 * every pair; Release and the destructor write to the eventfd so poll returns at once instead of
 * after its one-second timeout. Run changes m_pairs only under m_mutex, which HeldBytes also
 * takes.
 */
#include "peers/held_relay.h"

#include "peers/net.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <utility>

namespace peers {
namespace {

// Loops over partial sends; MSG_NOSIGNAL turns a closed socket into an error return instead of
// SIGPIPE. Returns false on an error or a zero-byte send.
bool SendAll(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = send(fd, bytes, size, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

}  // namespace

HeldRelay::HeldRelay(std::string peer_ip, std::uint16_t peer_port, bool held)
    : m_peer_ip(std::move(peer_ip)), m_peer_port(peer_port), m_released(!held) {
    // Bound to port 0 so the kernel picks one, which getsockname then reads back into m_port.
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Ipv4Address("127.0.0.1", 0);
    socklen_t length = sizeof address;
    if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(m_listener, 8) != 0 ||
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (m_listener >= 0) close(m_listener);
        throw std::runtime_error("relay: no listening socket");
    }
    m_port = ntohs(address.sin_port);
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Started last, once every field Run reads has been set.
    m_thread = std::thread([this] { Run(); });
}

HeldRelay::~HeldRelay() {
    // The flag is set before the wakeup so Run sees it as soon as poll returns.
    m_stop = true;
    const std::uint64_t one = 1;
    (void)!write(m_wake, &one, sizeof one);
    if (m_thread.joinable()) m_thread.join();
    // Safe only after the join, since the thread no longer touches the pairs.
    for (const Pair& pair : m_pairs) {
        close(pair.client);
        close(pair.peer);
    }
    close(m_listener);
    close(m_wake);
}

std::size_t HeldRelay::HeldBytes() {
    std::lock_guard guard(m_mutex);
    std::size_t bytes = 0;
    for (const Pair& pair : m_pairs) bytes += pair.held.size();
    return bytes;
}

void HeldRelay::Release() {
    // The wakeup makes Run flush the held bytes in its next round.
    m_released = true;
    const std::uint64_t one = 1;
    (void)!write(m_wake, &one, sizeof one);
}

void HeldRelay::Run() {
    while (!m_stop) {
        // Layout: 0 is the listener, 1 the eventfd, then pair i at 2+2i (client) and 3+2i (peer).
        // A closed peer is entered as -1, which poll skips.
        std::vector<pollfd> fds{{m_listener, POLLIN, 0}, {m_wake, POLLIN, 0}};
        for (const Pair& pair : m_pairs) {
            fds.push_back({pair.client, POLLIN, 0});
            fds.push_back({pair.peer_closed ? -1 : pair.peer, POLLIN, 0});
        }
        // A failed poll, for example one interrupted by a signal, just starts the round again.
        if (poll(fds.data(), fds.size(), 1000) < 0) continue;
        if (fds[1].revents) {
            // Reading the eventfd resets its counter so the next poll does not wake at once.
            std::uint64_t count = 0;
            (void)!read(m_wake, &count, sizeof count);
        }
        std::lock_guard guard(m_mutex);
        for (std::size_t index = 0; index < m_pairs.size();) {
            Pair& pair = m_pairs[index];
            const short client = fds[2 + 2 * index].revents;
            const short peer = fds[3 + 2 * index].revents;
            // A pair stays only if each ready side was handled and, once released, the flush
            // succeeded with the peer still open; after a failed client side, the peer side is not
            // read.
            const bool going = (!client || FromClient(pair)) && (!peer || FromPeer(pair)) &&
                               (!m_released || Flush(pair));
            if (going) {
                ++index;
                continue;
            }
            close(pair.client);
            close(pair.peer);
            m_pairs.erase(m_pairs.begin() + static_cast<std::ptrdiff_t>(index));
            // The pair's two poll entries are removed with it so later pairs still match their
            // indexes; index is not advanced.
            fds.erase(fds.begin() + 2 + 2 * static_cast<std::ptrdiff_t>(index),
                      fds.begin() + 4 + 2 * static_cast<std::ptrdiff_t>(index));
        }
        // Accepting after the pair loop keeps the new pair, which has no poll entries this round,
        // out of it.
        if (fds[0].revents) Accept();
    }
}

void HeldRelay::Accept() {
    const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    const int peer = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Ipv4Address(m_peer_ip, m_peer_port);
    if (peer < 0 ||
        connect(peer, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (peer >= 0) close(peer);
        close(client);
        return;
    }
    Pair pair;
    pair.client = client;
    pair.peer = peer;
    m_pairs.push_back(std::move(pair));
}

bool HeldRelay::FromClient(Pair& pair) {
    char buffer[16384];
    const ssize_t got = recv(pair.client, buffer, sizeof buffer, 0);
    // End of stream or an error from the client ends the pair.
    return got > 0 && SendAll(pair.peer, buffer, static_cast<std::size_t>(got));
}

bool HeldRelay::FromPeer(Pair& pair) {
    char buffer[16384];
    const ssize_t got = recv(pair.peer, buffer, sizeof buffer, 0);
    // On the peer's end of stream the pair survives only while held bytes remain to deliver.
    if (got <= 0) {
        // What the peer said last still reaches the client once released.
        pair.peer_closed = true;
        return !pair.held.empty();
    }
    pair.held.append(buffer, static_cast<std::size_t>(got));
    return true;
}

// Called every round once released, even with nothing held; returns false when the peer has
// closed, so the pair ends right after its last bytes are sent.
bool HeldRelay::Flush(Pair& pair) {
    if (!SendAll(pair.client, pair.held.data(), pair.held.size())) return false;
    pair.held.clear();
    return !pair.peer_closed;
}

}  // namespace peers
