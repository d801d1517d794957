#include "sip/dns_step.h"

#include <netdb.h>

#include <algorithm>

#include "sip/request_stack.h"

namespace telvane::sip {

std::unique_ptr<ProxyLookup> ProxyLookup::Start(struct dnsc* dns, const std::string& host,
                                                std::uint16_t port, Done done, int* error) {
    std::unique_ptr<ProxyLookup> lookup(new ProxyLookup());
    lookup->m_port = port;
    lookup->m_done = std::move(done);
    const int err = dnsc_query(&lookup->m_query, dns, host.c_str(), DNS_TYPE_A, DNS_CLASS_IN, true,
                               &ProxyLookup::OnAnswer, lookup.get());
    if (err) {
        if (error) *error = err;
        return nullptr;
    }
    return lookup;
}

std::unique_ptr<ProxyLookup> ProxyLookup::NoAddress(Done done) {
    std::unique_ptr<ProxyLookup> lookup(new ProxyLookup());
    lookup->m_done = std::move(done);
    tmr_init(&lookup->m_timer);
    tmr_start(&lookup->m_timer, 0, &ProxyLookup::OnNoAddress, lookup.get());
    return lookup;
}

ProxyLookup::~ProxyLookup() {
    tmr_cancel(&m_timer);
    mem_deref(m_query);
}

void ProxyLookup::OnNoAddress(void* arg) {
    auto* self = static_cast<ProxyLookup*>(arg);
    Done done = std::move(self->m_done);
    done({});
}

void ProxyLookup::OnAnswer(int err, const struct dnshdr*, struct list* answers, struct list*,
                           struct list*, void* arg) {
    auto* self = static_cast<ProxyLookup*>(arg);
    std::vector<struct sa> addresses;
    if (!err && answers) {
        for (struct le* entry = answers->head; entry; entry = entry->next) {
            const auto* record = static_cast<const struct dnsrr*>(entry->data);
            if (record->type != DNS_TYPE_A || record->dnsclass != DNS_CLASS_IN) continue;
            if (addresses.size() >= kMaxProxyAddresses) break;
            struct sa address {};
            sa_set_in(&address, record->rdata.a.addr, self->m_port);
            addresses.push_back(address);
        }
    }
    // libre has already let go of the query (m_query is null now), so the
    // handler may drop this object.
    Done done = std::move(self->m_done);
    done(std::move(addresses));
}

std::optional<struct sa> SystemHostAddress(const std::string& host, std::uint16_t port) {
    std::string name = host;
    if (!name.empty() && name.back() == '.') name.pop_back();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (name.empty() || getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) {
        return std::nullopt;
    }
    struct sa address {};
    sa_set_sa(&address, found->ai_addr);
    sa_set_port(&address, port);
    freeaddrinfo(found);
    return address;
}

void PreferAddress(std::vector<struct sa>& addresses, const struct sa& in_use) {
    auto found = std::find_if(addresses.begin(), addresses.end(), [&](const struct sa& address) {
        return sa_cmp(&address, &in_use, SA_ALL);
    });
    if (found != addresses.end()) std::iter_swap(addresses.begin(), found);
}

std::string AddressListText(const std::vector<struct sa>& addresses) {
    std::string text;
    for (const struct sa& address : addresses) {
        if (!text.empty()) text += ',';
        text += AddressText(address);
    }
    return text;
}

}  // namespace telvane::sip
