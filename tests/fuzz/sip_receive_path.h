#pragma once
// What the engine does with a datagram on one of its SIP sockets once the
// hook has restored it: the hook's own screening and the stack's decoding,
// then, for a request, the checks before any part of the engine acts on it.
// Aborts when a verdict could not be answered as a well-formed message.

#include <arpa/inet.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/libre.h"
#include "sip/datagram_hooks.h"
#include "sip/request_checks.h"

namespace fuzz {

class NoSink : public telvane::SipDatagramSink {
  public:
    void TraceDatagram(const sockaddr_in&, const sockaddr_in&, const std::uint8_t*, std::size_t,
                       int) override {}
};

inline void CheckVerdict(const telvane::sip::RequestVerdict& verdict) {
    using telvane::sip::RequestVerdict;
    switch (verdict.code) {
        case RequestVerdict::kPass:
        case RequestVerdict::kDrop:
            if (!verdict.header.empty()) std::abort();
            break;
        case 400:
        case 406:
        case 415:
        case 416:
        case 420:
            break;
        default:
            std::abort();
    }
    if (verdict.why == nullptr) std::abort();
    // The answer's extra header: one line of its own, nothing the far end
    // wrote able to end it early or add another.
    const std::string_view header = verdict.header;
    if (header.empty()) return;
    if (header.size() < 2 || header.substr(header.size() - 2) != "\r\n") std::abort();
    if (header.substr(0, header.size() - 2).find_first_of(std::string_view("\r\n\0", 3)) !=
        std::string_view::npos) {
        std::abort();
    }
}

// `datagram` as ReceiveDatagram left it, `length` long, from `source`.
inline void ReceivePath(telvane::sip::DatagramHooks& hooks, const struct sa& source,
                        struct mbuf& datagram, int length,
                        const std::vector<std::string>& option_tags) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    local.sin_port = htons(5060);
    if (!hooks.HandsOn(local, source, datagram, length)) return;
    // What the hook hands on and the stack cannot decode (STUN, a few
    // bytes) the stack passes over itself.
    struct sip_msg* msg = nullptr;
    if (sip_msg_decode(&msg, &datagram) == 0 && msg->req) {
        CheckVerdict(telvane::sip::CheckRequest(*msg, option_tags));
    }
    mem_deref(msg);
}

}  // namespace fuzz
