/*
 * Records where the engine's own requests were sent and answers whether a source address is one of
 * them. ReadSentRequest reads a sent datagram's request line and To header, and its result decides
 * what is passed to Note. Knows and Registered look entries up by IPv4 address and port, both kept
 * in network order exactly as in sockaddr_in. The table has kEntries slots and, once all are used,
 * overwrites them in round robin order.
 */
#include "service/known_proxies.h"

#include <string_view>

#include "base/libre.h"
#include "service/value_text.h"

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
    // The const lookup reuses the non-const one and does not change the table.
    return const_cast<KnownProxies*>(this)->Find(address);
}

void KnownProxies::Note(const sockaddr_in& destination, bool is_register, const std::string& user) {
    Entry* entry = Find(destination);
    if (!entry) {
        // A new destination takes slot m_next whether or not that slot is in use. This drops the
        // older entry and resets registered_user.
        entry = &m_entries[m_next];
        m_next = (m_next + 1) % kEntries;
        *entry = Entry{true, destination.sin_addr.s_addr, destination.sin_port, {}};
    }
    // A non-REGISTER request keeps any earlier user. A REGISTER replaces it, so only the last user
    // registered at an address counts.
    if (is_register) entry->registered_user = user;
}

bool KnownProxies::Knows(const sockaddr_in& source) const {
    return Find(source) != nullptr;
}

bool KnownProxies::Registered(const sockaddr_in& source, const std::string& user) const {
    const Entry* entry = Find(source);
    // An empty user never matches, even an entry that has no registered user.
    return entry && !user.empty() && entry->registered_user == user;
}

std::string_view SentRequestMethod(const std::uint8_t* bytes, std::size_t length) {
    if (!bytes) return {};
    const std::string_view text(reinterpret_cast<const char*>(bytes), length);
    const std::size_t line_end = text.find("\r\n");
    // Responses start with "SIP/" and are not requests; a datagram without any CRLF also gives no
    // method.
    if (line_end == std::string_view::npos || text.starts_with("SIP/")) return {};
    const std::size_t space = text.substr(0, line_end).find(' ');
    return space == std::string_view::npos ? std::string_view{} : text.substr(0, space);
}

bool ReadSentRequest(const std::uint8_t* bytes, std::size_t length, bool* is_register,
                     std::string* to_user) {
    // Every datagram the engine sends may come here: only the request line
    // and the To header are read, not the whole message (a full decode also
    // draws random numbers for libre's own use).
    const std::string_view method = SentRequestMethod(bytes, length);
    if (method.empty()) return false;
    const std::string_view text(reinterpret_cast<const char*>(bytes), length);
    const std::size_t line_end = text.find("\r\n");
    std::string_view to;
    // The scan stops at the empty line that ends the headers, so the body is never read; the first
    // To or compact t header wins.
    for (std::size_t pos = line_end + 2; pos < text.size();) {
        const std::size_t end = text.find("\r\n", pos);
        if (end == std::string_view::npos || end == pos) break;
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 2;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = Trim(line.substr(0, colon));
        if (EqualsNoCase(name, "To") || EqualsNoCase(name, "t")) {
            to = Trim(line.substr(colon + 1));
            break;
        }
    }
    if (to.empty()) return false;
    const struct pl value = {to.data(), to.size()};
    struct sip_addr address;
    if (sip_addr_decode(&address, &value) != 0) return false;
    struct pl tag;
    // A return of 0 means a tag was found. A To tag marks a request inside a dialog, which is not
    // noted.
    if (msg_param_decode(&address.params, "tag", &tag) == 0) return false;
    *is_register = method == "REGISTER";
    *to_user = std::string(address.uri.user.p ? address.uri.user.p : "", address.uri.user.l);
    return true;
}

}  // namespace telvane::service
