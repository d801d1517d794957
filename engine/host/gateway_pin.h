#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>

namespace telvane {

// Keeps the gateway's ARP entry fixed while the engine runs: the route
// toward a public address gives the interface and next hop; the next hop's
// hardware address is resolved afresh and written back as a permanent
// neighbour entry, which Unpin deletes again. Linux rtnetlink.
class GatewayPin {
  public:
    // False (nothing pinned) when any step fails.
    bool Pin(in_addr public_address);
    void Unpin();
    bool pinned() const { return m_pinned; }
    std::string Description() const;  // "10.0.0.1 at 02:00:00:00:00:01 on 3"

  private:
    bool m_pinned = false;
    int m_interface = 0;
    in_addr m_gateway{};
    std::uint8_t m_hardware[8] = {};
    int m_hardware_length = 0;
};

}  // namespace telvane
