#include "sip/sip_stack.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <cerrno>

#include "base/libre.h"
#include "sip/udp_sockets.h"
#include "trace/trace.h"

namespace telvane {
namespace {

// Transaction hash table sizes: the engine has at most 64 objects.
constexpr std::uint32_t kClientTransactions = 64;
constexpr std::uint32_t kServerTransactions = 64;
constexpr std::uint32_t kConnections = 16;

// The host's IPv4 addresses of interfaces that are up, loopback last: libre
// wants a concrete address per transport and sends from the one whose
// address routes to the destination.
std::vector<in_addr> LocalAddresses() {
    std::vector<in_addr> outside;
    std::vector<in_addr> loopback;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
            if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
            if (!(entry->ifa_flags & IFF_UP)) continue;
            const in_addr address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
            (entry->ifa_flags & IFF_LOOPBACK ? loopback : outside).push_back(address);
        }
        freeifaddrs(list);
    }
    if (loopback.empty()) loopback.push_back(in_addr{htonl(INADDR_LOOPBACK)});
    outside.insert(outside.end(), loopback.begin(), loopback.end());
    return outside;
}

void OnTrace(bool sent, enum sip_transp transport, const struct sa* source,
             const struct sa* destination, const std::uint8_t* bytes, std::size_t length,
             void* arg) {
    if (arg) {
        static_cast<SipStack*>(arg)->TraceFromStack(sent, transport == SIP_TRANSP_UDP, source,
                                                    destination, bytes, length);
    }
}

}  // namespace

// Messages of connections (TCP, TLS), and of UDP sockets without hooks; the
// hooked sockets tell their own.
void SipStack::TraceFromStack(bool sent, bool udp, const struct sa* source,
                              const struct sa* destination, const std::uint8_t* bytes,
                              std::size_t length) {
    if (!m_sink || !source || !destination) return;
    if (udp && m_hooks && m_hooks->attached()) return;
    sockaddr_in from{};
    sockaddr_in to{};
    if (sa_af(source) == AF_INET) from = source->u.in;
    if (sa_af(destination) == AF_INET) to = destination->u.in;
    m_sink->TraceDatagram(from, to, bytes, length, sent ? 0 : 1);
}

SipStack::~SipStack() {
    Destroy();
}

int SipStack::Create(const std::vector<in_addr>& dns_servers, Transport transport,
                     SipDatagramSink* sink, sip::DatagramHooks* hooks, struct tls* tls) {
    Destroy();
    m_sink = sink;
    m_hooks = hooks;
    std::vector<struct sa> servers(dns_servers.size());
    for (std::size_t i = 0; i < dns_servers.size(); ++i) {
        sa_set_in(&servers[i], ntohl(dns_servers[i].s_addr), 53);
    }
    // Without configured servers the client has none: names are never sent
    // to the machine's resolver behind the user's back.
    int err = dnsc_alloc(&m_dns, nullptr, servers.empty() ? nullptr : servers.data(),
                         static_cast<std::uint32_t>(servers.size()));
    // No software text for libre: it would stamp the one given here on every
    // message for good, and the User-Agent follows the parameters as they
    // change. The engine writes it into each request it builds.
    if (!err) {
        err = sip_alloc(&m_sip, m_dns, kClientTransactions, kServerTransactions, kConnections,
                        nullptr, nullptr, this);
    }
    m_transport = transport;
    m_tls = tls;
    if (err) Destroy();
    return err;
}

int SipStack::AddPort(std::uint16_t port) {
    return m_sip ? AddTransports(port) : EINVAL;
}

int SipStack::AddTransports(std::uint16_t port) {
    // The port was free on every address when it was probed; each address
    // gets a transport on it, and one is enough to work.
    int added = 0;
    int last_error = EADDRNOTAVAIL;
    for (const in_addr& address : LocalAddresses()) {
        struct sa local;
        sa_set_in(&local, ntohl(address.s_addr), port);
        int result;
        switch (m_transport) {
            case Transport::kTls:
                result = m_tls ? sip_transp_add(m_sip, SIP_TRANSP_TLS, &local, m_tls) : EINVAL;
                break;
            case Transport::kTcp:
                result = sip_transp_add(m_sip, SIP_TRANSP_TCP, &local);
                break;
            default:
                result = sip_transp_add(m_sip, SIP_TRANSP_UDP, &local);
                break;
        }
        if (result == 0) {
            if (m_host_address.s_addr == INADDR_ANY) m_host_address = address;
            ++added;
        } else {
            last_error = result;
        }
    }
    if (added) HookSockets();
    // The stack's own trace looks up the local address of every datagram it
    // sends; it is set only where no hooks report to the sink: connections,
    // and UDP sockets when the hooks could not be put on them.
    if (m_sink) {
        const bool hooked = m_transport == Transport::kUdp && m_hooks && m_hooks->attached();
        sip_set_trace_handler(m_sip, hooked ? nullptr : &OnTrace);
    }
    return added ? 0 : last_error;
}

void SipStack::HookSockets() {
    if (!m_hooks || m_transport != Transport::kUdp) return;
    const std::vector<struct udp_sock*> sockets = sip::SipUdpSockets(m_sip);
    if (sockets.empty()) {
        // SIP still works, traced by the stack, but unchanged on the wire.
        TV_LOG(0, VRX_TRACE_ESSENTIAL, "SIP datagram hooks not available with libre %s",
               sys_libre_version_get());
    }
    for (struct udp_sock* socket : sockets) {
        if (std::find(m_hooked.begin(), m_hooked.end(), socket) != m_hooked.end()) continue;
        if (m_hooks->Attach(socket) == 0) m_hooked.push_back(socket);
    }
}

void SipStack::Destroy() {
    m_checks.Close();
    m_strays.Close();
    // Off the sockets before the stack lets them go.
    if (m_hooks) m_hooks->Detach();
    m_hooked.clear();
    if (m_sip) {
        sip_close(m_sip, true);
        m_sip = static_cast<struct sip*>(mem_deref(m_sip));
    }
    m_dns = static_cast<struct dnsc*>(mem_deref(m_dns));
    m_tls = nullptr;
    m_host_address = in_addr{};
    m_sink = nullptr;
    m_hooks = nullptr;
}

}  // namespace telvane
