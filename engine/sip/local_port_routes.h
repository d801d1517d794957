#pragma once
// Requests that leave from a SIP port of their own. libre sends every
// request from the first transport of its kind; the engine's further SIP
// ports serve objects whose proxy callback asked for a local port. While an
// object's requests are handed to the stack (a Sending scope), the Call-ID of
// each request that goes out is noted with the port; from then on every
// datagram of that Call-ID, retransmissions and later requests of the
// dialog included, leaves from that port with its top Via and Contact
// naming it (the UDP hooks move it there).
//
// Used under the engine lock, by the thread that sends.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace telvane::sip {

class LocalPortRoutes {
  public:
    // What the stack sends for `owner` meanwhile leaves from `port`.
    class Sending {
      public:
        Sending(LocalPortRoutes& routes, std::uint16_t port, int owner);
        ~Sending();
        Sending(const Sending&) = delete;
        Sending& operator=(const Sending&) = delete;

      private:
        LocalPortRoutes& m_routes;
    };

    // The port that a datagram the stack sends from `local_port` leaves
    // from instead; none when it leaves as it is.
    std::optional<std::uint16_t> PortFor(std::string_view datagram, std::uint16_t local_port);
    // The owner's routes are no longer needed (a new object has its place).
    void ForgetOwner(int owner);
    void Clear();

  private:
    struct Route {
        std::string call_id;
        std::uint16_t port = 0;
        int owner = 0;
    };
    std::vector<Route> m_routes;
    std::uint16_t m_sending_port = 0;
    int m_sending_owner = -1;
};

// `datagram` (a SIP message as the stack wrote it) with `from`
// ("address:port") replaced by `to` in its top Via's sent-by and in the
// Contact URIs that name it.
std::string MovedToPort(std::string_view datagram, std::string_view from, std::string_view to);

}  // namespace telvane::sip
