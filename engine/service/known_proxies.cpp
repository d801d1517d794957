#include "service/known_proxies.h"

#include <memory>

#include "base/libre.h"

namespace telvane::service {

KnownProxies::Entry* KnownProxies::Find(const sockaddr_in& address) {
    for (Entry& entry : m_entries) {
        if (entry.used && entry.address == address.sin_addr.s_addr &&
            entry.port == address.sin_port) {
            return &entry;
        }
    }
    return nullptr;
}

const KnownProxies::Entry* KnownProxies::Find(const sockaddr_in& address) const {
    return const_cast<KnownProxies*>(this)->Find(address);
}

void KnownProxies::Note(const sockaddr_in& destination, bool is_register, const std::string& user) {
    Entry* entry = Find(destination);
    if (!entry) {
        entry = &m_entries[m_next];
        m_next = (m_next + 1) % kEntries;
        *entry = Entry{true, destination.sin_addr.s_addr, destination.sin_port, {}};
    }
    if (is_register) entry->registered_user = user;
}

bool KnownProxies::Knows(const sockaddr_in& source) const {
    return Find(source) != nullptr;
}

bool KnownProxies::Registered(const sockaddr_in& source, const std::string& user) const {
    const Entry* entry = Find(source);
    return entry && !user.empty() && entry->registered_user == user;
}

bool ReadSentRequest(const std::uint8_t* bytes, std::size_t length, bool* is_register,
                     std::string* to_user) {
    constexpr std::string_view kResponse = "SIP/";
    if (!bytes || length < kResponse.size() ||
        std::string_view(reinterpret_cast<const char*>(bytes), kResponse.size()) == kResponse) {
        return false;
    }
    const auto release = [](void* data) { mem_deref(data); };
    std::unique_ptr<struct mbuf, decltype(release)> buffer(mbuf_alloc(length), release);
    if (!buffer || mbuf_write_mem(buffer.get(), bytes, length) != 0) return false;
    buffer->pos = 0;
    struct sip_msg* decoded = nullptr;
    if (sip_msg_decode(&decoded, buffer.get()) != 0) return false;
    std::unique_ptr<struct sip_msg, decltype(release)> msg(decoded, release);
    if (!msg->req || pl_isset(&msg->to.tag)) return false;
    *is_register = pl_strcmp(&msg->met, "REGISTER") == 0;
    *to_user = std::string(msg->to.uri.user.p ? msg->to.uri.user.p : "", msg->to.uri.user.l);
    return true;
}

}  // namespace telvane::service
