#pragma once

#include <netinet/in.h>

#include <array>
#include <cstdint>
#include <optional>

namespace telvane::nat {

// The datagram that keeps a quiet call's NAT binding open: four bytes 0x04,
// "^varuravi_q\n" and a zero byte. Far ends take it for no RTP they know.
inline constexpr std::uint8_t kMediaKeepAlive[17] = {4,   4,   4,   4,   '^', 'v', 'a',  'r', 'u',
                                                     'r', 'a', 'v', 'i', '_', 'q', '\n', 0};

// A call as one tick of the media keep-alive sees it.
struct QuietCallCheck {
    int slot = 0;  // 0 .. kSlots - 1
    int id = 0;    // the call's id: another id in the slot starts over
    int socket = -1;
    std::uint16_t rtp_port = 0;  // what the socket must still be bound to
    // The channel's sent-packet count; nullopt when the kit could not say.
    std::optional<std::int32_t> packets_sent;
    sockaddr_in remote{};
};

// Sends the keep-alive on a call whose outgoing RTP has stopped (held, or
// never started): at the first tick that finds its sent count unmoved, then
// at every second tick, none while RTP flows.
class MediaKeepAlive {
  public:
    static constexpr int kSlots = 64;

    // Whether a keep-alive went out for `call`.
    bool Tick(const QuietCallCheck& call);

  private:
    struct SlotState {
        int id = 0;
        std::int32_t packets_sent = 0;
        bool sent_last_tick = false;
    };
    std::array<SlotState, kSlots> m_slots{};
};

// Sends the keep-alive from `fd` to `remote`, when `fd` is still a datagram
// socket bound to `port`: a socket the kit has closed may have handed its
// number on. The bytes sent, or -1.
long SendMediaKeepAlive(int fd, std::uint16_t port, const sockaddr_in& remote);

}  // namespace telvane::nat
