#include "sip/local_port_routes.h"

#include <algorithm>
#include <cctype>

namespace telvane::sip {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The header name of a line ("Via: ..."), empty for none.
std::string_view NameOf(std::string_view line) {
    const std::size_t colon = line.find(':');
    return colon == std::string_view::npos ? std::string_view{} : Trimmed(line.substr(0, colon));
}

bool IsRequest(std::string_view datagram) {
    return !datagram.empty() && datagram.substr(0, 4) != "SIP/" &&
           std::isupper(static_cast<unsigned char>(datagram.front()));
}

// The value of the first Call-ID header (or its compact form "i").
std::string_view CallIdOf(std::string_view datagram) {
    const std::string_view head = datagram.substr(0, datagram.find("\r\n\r\n"));
    std::size_t start = head.find(kLineEnd);
    while (start != std::string_view::npos) {
        start += kLineEnd.size();
        const std::size_t end = head.find(kLineEnd, start);
        const std::string_view line = head.substr(start, end - start);
        const std::string_view name = NameOf(line);
        if (SameName(name, "Call-ID") || SameName(name, "i")) {
            return Trimmed(line.substr(line.find(':') + 1));
        }
        start = end;
    }
    return {};
}

// Replaces `from` by `to` in `line` where it stands after one of `before`
// and is followed by a delimiter of a host and port.
void ReplaceHostPort(std::string& line, std::string_view before, std::string_view from,
                     std::string_view to) {
    std::size_t at = 0;
    while ((at = line.find(from, at)) != std::string::npos) {
        const std::size_t end = at + from.size();
        const bool starts = at > 0 && before.find(line[at - 1]) != std::string_view::npos;
        const bool ends = end == line.size() ||
                          std::string_view(";>, \t").find(line[end]) != std::string_view::npos;
        if (starts && ends) {
            line.replace(at, from.size(), to);
            at += to.size();
        } else {
            at = end;
        }
    }
}

}  // namespace

LocalPortRoutes::Sending::Sending(LocalPortRoutes& routes, std::uint16_t port, int owner)
    : m_routes(routes) {
    m_routes.m_sending_port = port;
    m_routes.m_sending_owner = owner;
}

LocalPortRoutes::Sending::~Sending() {
    m_routes.m_sending_port = 0;
    m_routes.m_sending_owner = -1;
}

std::optional<std::uint16_t> LocalPortRoutes::PortFor(std::string_view datagram,
                                                      std::uint16_t local_port) {
    if (m_routes.empty() && m_sending_port == 0) return std::nullopt;
    const std::string_view call_id = CallIdOf(datagram);
    if (call_id.empty()) return std::nullopt;
    auto route = std::find_if(m_routes.begin(), m_routes.end(),
                              [&](const Route& r) { return r.call_id == call_id; });
    if (route == m_routes.end() && m_sending_port != 0 && m_sending_port != local_port &&
        IsRequest(datagram)) {
        m_routes.push_back({std::string(call_id), m_sending_port, m_sending_owner});
        route = m_routes.end() - 1;
    }
    if (route == m_routes.end() || route->port == local_port) return std::nullopt;
    return route->port;
}

void LocalPortRoutes::ForgetOwner(int owner) {
    std::erase_if(m_routes, [owner](const Route& r) { return r.owner == owner; });
}

void LocalPortRoutes::Clear() {
    m_routes.clear();
    m_sending_port = 0;
    m_sending_owner = -1;
}

std::string MovedToPort(std::string_view datagram, std::string_view from, std::string_view to) {
    const std::size_t head_end = datagram.find("\r\n\r\n");
    const std::string_view head = datagram.substr(0, head_end);
    std::string moved;
    moved.reserve(datagram.size() + 8);
    bool via_seen = false;
    std::size_t start = 0;
    while (start <= head.size()) {
        const std::size_t end = std::min(head.find(kLineEnd, start), head.size());
        std::string line(head.substr(start, end - start));
        const std::string_view name = NameOf(line);
        if (start > 0 && !via_seen && (SameName(name, "Via") || SameName(name, "v"))) {
            via_seen = true;
            ReplaceHostPort(line, " \t", from, to);
        } else if (start > 0 && (SameName(name, "Contact") || SameName(name, "m"))) {
            ReplaceHostPort(line, "@:", from, to);
        }
        moved += line;
        if (end == head.size()) break;
        moved += kLineEnd;
        start = end + kLineEnd.size();
    }
    if (head_end != std::string_view::npos) moved += datagram.substr(head_end);
    return moved;
}

}  // namespace telvane::sip
