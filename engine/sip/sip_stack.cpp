#include "sip/sip_stack.h"

#include <arpa/inet.h>

#include <cstring>

#include "sip/server_check.h"

namespace telvane::sip {
namespace {

constexpr std::uint32_t kClientTransactions = 32;
constexpr std::uint32_t kServerTransactions = 32;
constexpr std::uint32_t kConnections = 4;
constexpr std::uint32_t kSubscriptions = 16;
constexpr std::uint16_t kDnsPort = 53;
constexpr std::uint32_t kMaxSystemDnsServers = 8;

}  // namespace

std::string AddressText(const struct sa& address) {
    char text[64] = {};
    if (sa_ntop(&address, text, sizeof text) != 0) return {};
    return text;
}

std::unique_ptr<SipStack> SipStack::Open(std::uint16_t port,
                                         const std::vector<in_addr>& dns_servers, int* error) {
    std::unique_ptr<SipStack> stack(new SipStack());
    std::vector<struct sa> servers;
    for (const in_addr& address : dns_servers) {
        struct sa server {};
        sa_set_in(&server, ntohl(address.s_addr), kDnsPort);
        servers.push_back(server);
    }
    if (servers.empty()) {
        struct sa system[kMaxSystemDnsServers];
        std::uint32_t count = kMaxSystemDnsServers;
        char domain[64] = {};
        if (dns_srv_get(domain, sizeof domain, system, &count) == 0) {
            servers.assign(system, system + count);
        }
    }
    int err = dnsc_alloc(&stack->m_dnsc, nullptr, servers.data(),
                         static_cast<std::uint32_t>(servers.size()));
    if (!err) {
        err = sip_alloc(&stack->m_sip, stack->m_dnsc, kClientTransactions, kServerTransactions,
                        kConnections, nullptr, nullptr, stack.get());
    }
    if (!err) {
        // libre's transport needs the concrete address its Via names: the
        // address of the default route, or loopback on a host without one.
        struct sa local {};
        if (net_default_source_addr_get(AF_INET, &local) != 0 || !sa_isset(&local, SA_ADDR)) {
            sa_set_in(&local, INADDR_LOOPBACK, 0);
        }
        sa_set_port(&local, port);
        err = sip_transp_add(stack->m_sip, SIP_TRANSP_UDP, &local);
    }
    if (!err) err = sipevent_listen(&stack->m_events, stack->m_sip, kSubscriptions,
                                    kSubscriptions, nullptr, nullptr);
    if (err) {
        if (error) *error = err;
        return nullptr;
    }
    stack->m_port = port;
    sip_set_trace_handler(stack->m_sip, &SipStack::OnTrace);
    return stack;
}

SipStack::~SipStack() {
    m_events = static_cast<struct sipevent_sock*>(mem_deref(m_events));
    if (m_sip) {
        sip_close(m_sip, true);
        m_sip = static_cast<struct sip*>(mem_deref(m_sip));
    }
    m_dnsc = static_cast<struct dnsc*>(mem_deref(m_dnsc));
}

void SipStack::OnTrace(bool tx, enum sip_transp, const struct sa*, const struct sa*,
                       const uint8_t* packet, size_t length, void* arg) {
    auto* self = static_cast<SipStack*>(arg);
    if (tx || !self || length < 12) return;
    // Only answers that challenge us matter here; the status line says so.
    if (std::memcmp(packet, "SIP/2.0 401", 11) != 0 && std::memcmp(packet, "SIP/2.0 407", 11) != 0) {
        return;
    }
    struct mbuf* buffer = mbuf_alloc(length);
    if (!buffer) return;
    mbuf_write_mem(buffer, packet, length);
    buffer->pos = 0;
    struct sip_msg* msg = nullptr;
    if (sip_msg_decode(&msg, buffer) == 0) {
        self->m_challenge.user_agent = HeaderValue(msg, SIP_HDR_USER_AGENT);
        self->m_challenge.server = HeaderValue(msg, SIP_HDR_SERVER);
    } else {
        self->m_challenge = ChallengeSeen{};
    }
    mem_deref(msg);
    mem_deref(buffer);
}

std::string SipStack::CommonHeaders() const {
    std::string headers;
    if (!m_user_agent.empty()) headers += "User-Agent: " + m_user_agent + "\r\n";
    if (!m_supported.empty()) headers += "Supported: " + m_supported + "\r\n";
    return headers;
}

std::string SipStack::LocalAddressToward(const struct sa& destination) const {
    struct sa local {};
    if (sip_transp_laddr(m_sip, &local, SIP_TRANSP_UDP, &destination) != 0) return {};
    return AddressText(local);
}

int SipStack::SendKeepAlive(const struct sa& destination) {
    struct mbuf* buffer = mbuf_alloc(4);
    if (!buffer) return ENOMEM;
    mbuf_write_str(buffer, "\r\n\r\n");
    buffer->pos = 0;
    const int err = sip_send(m_sip, nullptr, SIP_TRANSP_UDP, &destination, buffer);
    mem_deref(buffer);
    return err;
}

}  // namespace telvane::sip
