#include "sip/udp_sockets.h"

#include <cstddef>

#include "base/libre.h"

namespace telvane::sip {
namespace {

// libre 1.1.0: struct sip opens with its transport list, and each list
// element's data is a struct sip_transport laid out as below (read from the
// release's sip_transp_add, which fills exactly these fields).
struct TransportLayout {
    struct le le;
    struct sa laddr;
    struct ::sip* stack;
    void* tls;
    void* sock;
    enum sip_transp tp;
};
static_assert(offsetof(TransportLayout, laddr) == 0x20);
static_assert(offsetof(TransportLayout, stack) == 0x40);
static_assert(offsetof(TransportLayout, sock) == 0x50);
static_assert(offsetof(TransportLayout, tp) == 0x58);

}  // namespace

std::string& KnownLayoutRelease() {
    static std::string release = "1.1.0";
    return release;
}

bool LayoutKnown() {
    const char* release = sys_libre_version_get();
    return release && KnownLayoutRelease() == release;
}

std::vector<struct udp_sock*> SipUdpSockets(struct ::sip* stack) {
    std::vector<struct udp_sock*> sockets;
    if (!stack || !LayoutKnown()) return sockets;
    const auto* transports = reinterpret_cast<const struct list*>(stack);
    for (struct le* element = list_head(transports); element; element = element->next) {
        const auto* transport = static_cast<const TransportLayout*>(element->data);
        // A transport that does not point back at its stack means the layout
        // is not the one expected: trust none of it.
        if (!transport || transport->stack != stack) return {};
        if (transport->tp != SIP_TRANSP_UDP || !transport->sock) continue;
        auto* socket = static_cast<struct udp_sock*>(transport->sock);
        struct sa bound;
        if (udp_local_get(socket, &bound) != 0 || !sa_cmp(&bound, &transport->laddr, SA_ALL))
            return {};
        sockets.push_back(socket);
    }
    return sockets;
}

}  // namespace telvane::sip
