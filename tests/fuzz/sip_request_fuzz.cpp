// A plain datagram arriving on a SIP socket of the engine, as hostile as it
// likes: the hook's screening, the stack's decoding and the request checks
// all read it before any part of the engine acts on it. Seeded with the
// torture messages of RFC 4475.
#include <cstddef>
#include <cstdint>

#include "params/parameters.h"
#include "params/user_agent.h"
#include "sip_receive_path.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static telvane::Parameters params;
    static fuzz::NoSink sink;
    static const std::vector<std::string> option_tags = [] {
        params.SetText(VRX_PARAM_RATE_INFO_TAG, "rate-info");
        params.SetNumber(VRX_PARAM_ADVERTISE_TIMER, 1);
        return telvane::RequirableOptionTags(params);
    }();
    telvane::sip::DatagramHooks hooks(params, sink);
    struct sa source;
    sa_set_in(&source, 0x7F000001, 5062);

    struct mbuf* datagram = mbuf_alloc(size + 1);
    if (!datagram) return 0;
    mbuf_write_mem(datagram, data, size);
    datagram->pos = 0;
    const int length = hooks.ReceiveDatagram(source, *datagram);
    if (length != static_cast<int>(size)) std::abort();
    fuzz::ReceivePath(hooks, source, *datagram, length, option_tags);
    mem_deref(datagram);
    return 0;
}
