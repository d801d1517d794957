// A datagram arriving on a SIP socket of the engine when SIP is scrambled,
// alone or inside the tunnel's frames: whatever arrives must be restored in
// place or refused, and what is handed on must fit the datagram buffer; what
// is restored then goes the way of a plain datagram (sip_request_fuzz.cpp).
// The first byte picks the setting (bit 0 the tunnel) and whether the
// datagram comes from the tunnel endpoint (bit 1).
#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/libre.h"
#include "params/parameters.h"
#include "sip/datagram_hooks.h"
#include "sip_receive_path.h"

using telvane::sip::DatagramHooks;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const bool tunnel = (data[0] & 1) != 0;
    const bool from_endpoint = (data[0] & 2) != 0;
    static telvane::Parameters params;
    static fuzz::NoSink sink;
    params.SetNumber(VRX_PARAM_TUNNEL, tunnel ? 1 : 0);
    params.SetNumber(VRX_PARAM_SCRAMBLING, 1);
    DatagramHooks hooks(params, sink);

    sockaddr_in endpoint{};
    endpoint.sin_family = AF_INET;
    endpoint.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    endpoint.sin_port = htons(5090);
    hooks.SetTunnelEndpoint(endpoint);
    struct sa source;
    sa_set_in(&source, INADDR_LOOPBACK, from_endpoint ? 5090 : 5060);

    struct mbuf* datagram = mbuf_alloc(size);
    if (!datagram) return 0;
    mbuf_write_mem(datagram, data + 1, size - 1);
    datagram->pos = 0;
    const int length = hooks.ReceiveDatagram(source, *datagram);
    if (length > 0) {
        if (static_cast<std::size_t>(length) > DatagramHooks::kBufferSize) std::abort();
        if (mbuf_get_left(datagram) != static_cast<std::size_t>(length)) std::abort();
    } else if (length != 0 && length != DatagramHooks::kSocketError &&
               length != DatagramHooks::kRejected) {
        std::abort();
    }
    fuzz::ReceivePath(hooks, source, *datagram, length, {});
    mem_deref(datagram);
    return 0;
}
