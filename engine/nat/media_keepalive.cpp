#include "nat/media_keepalive.h"

#include <arpa/inet.h>
#include <sys/socket.h>

namespace telvane::nat {

bool MediaKeepAlive::Tick(const QuietCallCheck& call) {
    if (call.slot < 0 || call.slot >= kSlots) return false;
    SlotState& state = m_slots[static_cast<std::size_t>(call.slot)];
    if (state.id != call.id) state = SlotState{.id = call.id};
    const bool sent_before = state.sent_last_tick;
    state.sent_last_tick = false;
    if (call.packets_sent && *call.packets_sent != state.packets_sent) {
        state.packets_sent = *call.packets_sent;
        return false;
    }
    if (sent_before) return false;
    state.sent_last_tick =
        SendMediaKeepAlive(call.socket, call.rtp_port, call.remote) == sizeof kMediaKeepAlive;
    return state.sent_last_tick;
}

long SendMediaKeepAlive(int fd, std::uint16_t port, const sockaddr_in& remote) {
    if (fd < 0) return -1;
    int type = 0;
    socklen_t type_length = sizeof type;
    sockaddr_in bound{};
    socklen_t bound_length = sizeof bound;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &type_length) != 0 || type != SOCK_DGRAM ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &bound_length) != 0 ||
        bound.sin_family != AF_INET || ntohs(bound.sin_port) != port) {
        return -1;
    }
    return sendto(fd, kMediaKeepAlive, sizeof kMediaKeepAlive, MSG_NOSIGNAL | MSG_DONTWAIT,
                  reinterpret_cast<const sockaddr*>(&remote), sizeof remote);
}

}  // namespace telvane::nat
