#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sip/datagram_hooks.h"
#include "sip/request_checks.h"
#include "sip/stray_messages.h"

struct sip;
struct sa;
struct dnsc;
struct tls;

namespace telvane {

// libre's SIP stack with its DNS client and the engine's main transport.
// Built by the engine thread at start-up, dropped by Terminate once the
// loop has stopped. Guarded by the engine lock.
class SipStack {
  public:
    enum class Transport { kUdp, kTcp, kTls };

    SipStack() = default;
    ~SipStack();
    SipStack(const SipStack&) = delete;
    SipStack& operator=(const SipStack&) = delete;

    // 0, or an errno-style code from libre. The stack has no port yet:
    // AddPort gives it one. `tls` (TLS only) is the client context every
    // connection of the stack is made from. Every message is told to
    // `sink`: a UDP transport's through `hooks` (put on each of its
    // sockets), a connection's through the stack's own trace.
    int Create(const std::vector<in_addr>& dns_servers, Transport transport, SipDatagramSink* sink,
               sip::DatagramHooks* hooks = nullptr, struct tls* tls = nullptr);
    void Destroy();
    // Registered before every other listener of the engine: refuses what a
    // user agent may not take (sip/request_checks.h).
    int CheckRequests(sip::RequestChecks::OptionTags option_tags) {
        return m_checks.Listen(m_sip, std::move(option_tags));
    }
    // Registered after every other listener of the stack: takes what
    // nothing else took, so that libre never prints it.
    int CatchStrays() { return m_strays.Listen(m_sip); }
    // A local port for the stack's transport kind, on every address; 0 when
    // one address at least took it.
    int AddPort(std::uint16_t port);

    // The stack's own trace of a message (libre's trace handler).
    void TraceFromStack(bool sent, bool udp, const struct sa* source, const struct sa* destination,
                        const std::uint8_t* bytes, std::size_t length);

    struct sip* sip() const {
        return m_sip;
    }
    struct dnsc* dns() const {
        return m_dns;
    }
    // The first local IPv4 address the stack listens on (addresses of the
    // machine's own interfaces, loopback last); 0.0.0.0 before Create.
    in_addr host_address() const { return m_host_address; }

  private:
    int AddTransports(std::uint16_t port);
    // Hooks on the UDP sockets that do not have them yet.
    void HookSockets();

    Transport m_transport = Transport::kUdp;
    SipDatagramSink* m_sink = nullptr;
    sip::DatagramHooks* m_hooks = nullptr;
    std::vector<struct udp_sock*> m_hooked;
    struct tls* m_tls = nullptr;
    struct sip* m_sip = nullptr;
    struct dnsc* m_dns = nullptr;
    in_addr m_host_address{};
    sip::RequestChecks m_checks;
    StrayMessages m_strays;
};

}  // namespace telvane
