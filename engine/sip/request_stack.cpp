#include "sip/request_stack.h"

#include <cstring>

#include "sip/server_check.h"

namespace telvane::sip {
namespace {

constexpr std::uint32_t kSubscriptionHashSize = 16;

}  // namespace

std::string AddressText(const struct sa& address) {
    char text[64] = {};
    if (sa_ntop(&address, text, sizeof text) != 0) return {};
    return text;
}

std::unique_ptr<RequestStack> RequestStack::Open(struct sip* stack, struct dnsc* dns,
                                                 enum sip_transp transport, int* error) {
    std::unique_ptr<RequestStack> requests(new RequestStack());
    requests->m_sip = stack;
    requests->m_transport = transport;
    requests->m_dnsc = dns;
    const int err = stack ? sipevent_listen(&requests->m_events, stack, kSubscriptionHashSize,
                                            kSubscriptionHashSize, nullptr, nullptr)
                          : EINVAL;
    if (err) {
        if (error) *error = err;
        return nullptr;
    }
    return requests;
}

RequestStack::~RequestStack() {
    // Each holds the event socket and the stack with it, and a timer in
    // libre's list that would outlive the engine's loop.
    for (auto& [subscription, token] : m_lingering) {
        while (mem_nrefs(token) > 1) mem_deref(subscription);
        mem_deref(token);
    }
    mem_deref(m_events);
}

void RequestStack::KeepUntilClosed(struct sipsub* subscription, void* token) {
    ForgetEnded();
    m_lingering.emplace_back(subscription, token);
}

void RequestStack::ForgetEnded() {
    std::erase_if(m_lingering, [](const std::pair<struct sipsub*, void*>& entry) {
        if (mem_nrefs(entry.second) > 1) return false;
        mem_deref(entry.second);
        return true;
    });
}

void RequestStack::NoteReceived(const std::uint8_t* bytes, std::size_t length, bool check_server) {
    // Only answers that challenge us matter here; the status line says so.
    if (length < 12 || (std::memcmp(bytes, "SIP/2.0 401", 11) != 0 &&
                        std::memcmp(bytes, "SIP/2.0 407", 11) != 0)) {
        return;
    }
    m_challenge = ChallengeSeen{};
    // A second decode of every challenge, on the way to answering it, only
    // for a check that wants it.
    if (!check_server) return;
    struct mbuf* buffer = mbuf_alloc(length);
    if (!buffer) return;
    mbuf_write_mem(buffer, bytes, length);
    buffer->pos = 0;
    struct sip_msg* msg = nullptr;
    if (sip_msg_decode(&msg, buffer) == 0) {
        m_challenge.user_agent = HeaderValue(msg, SIP_HDR_USER_AGENT);
        m_challenge.server = HeaderValue(msg, SIP_HDR_SERVER);
    }
    mem_deref(msg);
    mem_deref(buffer);
}

std::string RequestStack::CommonHeaders(const std::string& extra_tag) const {
    std::string headers;
    if (!m_user_agent.empty()) headers += "User-Agent: " + m_user_agent + "\r\n";
    std::string tags = m_supported;
    if (!extra_tag.empty()) tags += (tags.empty() ? "" : ",") + extra_tag;
    if (!tags.empty()) headers += "Supported: " + tags + "\r\n";
    if (!m_languages.empty()) headers += "Accept-Language: " + m_languages + "\r\n";
    return headers;
}

std::string RequestStack::LocalAddressToward(const struct sa& destination) const {
    struct sa local {};
    if (sip_transp_laddr(m_sip, &local, m_transport, &destination) != 0) return {};
    return AddressText(local);
}

int RequestStack::SendKeepAlive(const struct sa& destination) {
    struct mbuf* buffer = mbuf_alloc(4);
    if (!buffer) return ENOMEM;
    mbuf_write_str(buffer, "\r\n\r\n");
    buffer->pos = 0;
    const int err = sip_send(m_sip, nullptr, m_transport, &destination, buffer);
    mem_deref(buffer);
    return err;
}

}  // namespace telvane::sip
