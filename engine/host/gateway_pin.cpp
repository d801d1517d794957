/*
 * Pins the next hop toward a public address as a permanent Linux neighbour (ARP) entry over
 * rtnetlink. Pin asks for the route to learn the output interface and gateway, then checks that
 * the neighbour table can be read. It deletes the gateway's entry and sends one datagram so the
 * kernel resolves it afresh, polls until a usable hardware address appears, and writes that back
 * as permanent. Every kernel exchange goes through Transact on a fresh socket, with requests built
 * in a Request buffer; members change only after the final write succeeds, and Unpin deletes that
 * entry.
 */
#include "host/gateway_pin.h"

#include <arpa/inet.h>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace telvane {
namespace {

// The longest Pin waits for the fresh neighbour entry, which it polls every 20 ms.
constexpr auto kResolveLimit = std::chrono::milliseconds(1000);

// NLMSG_OK and NLMSG_NEXT with the byte count kept unsigned, as the
// message's own length is.
bool WholeMessage(const nlmsghdr* message, std::size_t remaining) {
    // Rejects a truncated header and a length claiming more bytes than the datagram holds, which
    // ends the walk.
    return remaining >= sizeof(nlmsghdr) && message->nlmsg_len >= sizeof(nlmsghdr) &&
           message->nlmsg_len <= remaining;
}

nlmsghdr* NextMessage(nlmsghdr* message, std::size_t& remaining) {
    // The aligned length can exceed the bytes left for the last message; capping the step keeps
    // remaining from wrapping.
    const std::size_t step = std::min<std::size_t>(NLMSG_ALIGN(message->nlmsg_len), remaining);
    remaining -= step;
    return reinterpret_cast<nlmsghdr*>(reinterpret_cast<char*>(message) + step);
}

// One request on a fresh rtnetlink socket; each answer message goes to
// `on_message`. False on a socket error or an error answer.
bool Transact(nlmsghdr* request, const std::function<void(const nlmsghdr*)>& on_message) {
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return false;
    timeval timeout{1, 0};
    // With a one-second receive timeout, a silent kernel makes recv fail and the transaction
    // return false instead of blocking.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    request->nlmsg_seq = 1;
    bool ok = sendto(fd, request, request->nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
                     sizeof kernel) >= 0;
    bool done = !ok;
    std::vector<char> buffer(32768);
    while (!done) {
        const ssize_t length = recv(fd, buffer.data(), buffer.size(), 0);
        if (length <= 0) {
            ok = false;
            break;
        }
        std::size_t remaining = static_cast<std::size_t>(length);
        for (auto* message = reinterpret_cast<nlmsghdr*>(buffer.data());
             WholeMessage(message, remaining); message = NextMessage(message, remaining)) {
            // DONE closes a dump, and an ERROR message carries the acknowledgement of NLM_F_ACK
            // requests, where error 0 means success.
            if (message->nlmsg_type == NLMSG_DONE) {
                done = true;
                break;
            }
            if (message->nlmsg_type == NLMSG_ERROR) {
                const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(message));
                ok = error->error == 0;
                done = true;
                break;
            }
            on_message(message);
            // A single reply without NLM_F_MULTI, such as the route answer, is complete after one
            // message.
            if (!(message->nlmsg_flags & NLM_F_MULTI)) done = true;
        }
    }
    close(fd);
    return ok;
}

// A request buffer with room for a few attributes.
struct Request {
    // Zero-initialised, so the body behind the header starts zeroed and only the fields that
    // matter are set.
    alignas(nlmsghdr) char bytes[512] = {};
    nlmsghdr* header() { return reinterpret_cast<nlmsghdr*>(bytes); }
    template <typename Body>
    Body* Start(std::uint16_t type, std::uint16_t flags) {
        header()->nlmsg_type = type;
        header()->nlmsg_flags = static_cast<std::uint16_t>(NLM_F_REQUEST | flags);
        header()->nlmsg_len = NLMSG_LENGTH(sizeof(Body));
        return static_cast<Body*>(NLMSG_DATA(header()));
    }
    void Attribute(std::uint16_t type, const void* data, std::size_t length) {
        // Each attribute goes at the aligned end of the message, and the length grows by its
        // aligned size.
        auto* attribute = reinterpret_cast<rtattr*>(bytes + NLMSG_ALIGN(header()->nlmsg_len));
        attribute->rta_type = type;
        attribute->rta_len = static_cast<std::uint16_t>(RTA_LENGTH(length));
        std::memcpy(RTA_DATA(attribute), data, length);
        header()->nlmsg_len = NLMSG_ALIGN(header()->nlmsg_len) + RTA_ALIGN(attribute->rta_len);
    }
};

struct Neighbour {
    bool found = false;
    std::uint8_t hardware[8] = {};
    int hardware_length = 0;
};

// Dumps the IPv4 neighbour table; table_read says whether the dump succeeded, separately from
// whether the address was found.
Neighbour FindNeighbour(int interface, in_addr address, bool& table_read) {
    Request request;
    ndmsg* body = request.Start<ndmsg>(RTM_GETNEIGH, NLM_F_DUMP);
    body->ndm_family = AF_INET;
    Neighbour result;
    table_read = Transact(request.header(), [&](const nlmsghdr* message) {
        if (message->nlmsg_type != RTM_NEWNEIGH) return;
        const auto* entry = static_cast<const ndmsg*>(NLMSG_DATA(message));
        if (entry->ndm_ifindex != interface) return;
        // Only states that hold a usable hardware address count; incomplete and failed entries are
        // passed over.
        if (!(entry->ndm_state &
              (NUD_REACHABLE | NUD_STALE | NUD_DELAY | NUD_PROBE | NUD_PERMANENT))) {
            return;
        }
        int length = static_cast<int>(RTM_PAYLOAD(message));
        bool matches = false;
        Neighbour candidate;
        for (const rtattr* attribute = RTM_RTA(entry); RTA_OK(attribute, length);
             attribute = RTA_NEXT(attribute, length)) {
            if (attribute->rta_type == NDA_DST && RTA_PAYLOAD(attribute) == 4) {
                matches = std::memcmp(RTA_DATA(attribute), &address, 4) == 0;
            } else if (attribute->rta_type == NDA_LLADDR && RTA_PAYLOAD(attribute) <= 8) {
                candidate.hardware_length = static_cast<int>(RTA_PAYLOAD(attribute));
                std::memcpy(candidate.hardware, RTA_DATA(attribute), RTA_PAYLOAD(attribute));
            }
        }
        // An entry counts only with both the matching destination and a hardware address; when
        // several match, the last one wins.
        if (matches && candidate.hardware_length > 0) {
            candidate.found = true;
            result = candidate;
        }
    });
    return result;
}

bool ChangeNeighbour(std::uint16_t type, int interface, in_addr address,
                     const std::uint8_t* hardware, int hardware_length) {
    Request request;
    // A new entry replaces any existing one, and ACK makes Transact wait for the kernel's verdict.
    const std::uint16_t flags =
        NLM_F_ACK | (type == RTM_NEWNEIGH ? NLM_F_CREATE | NLM_F_REPLACE : 0);
    ndmsg* body = request.Start<ndmsg>(type, flags);
    body->ndm_family = AF_INET;
    body->ndm_ifindex = interface;
    body->ndm_state = NUD_PERMANENT;
    request.Attribute(NDA_DST, &address, 4);
    if (hardware)
        request.Attribute(NDA_LLADDR, hardware, static_cast<std::size_t>(hardware_length));
    return Transact(request.header(), [](const nlmsghdr*) {});
}

// Makes the kernel resolve the address again: one datagram to the discard port.
void Provoke(in_addr address) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr = address;
    // Port 9 is the discard service. The send does not block and its result is ignored; only the
    // resolution it triggers matters.
    target.sin_port = htons(9);
    const char byte = 0;
    sendto(fd, &byte, 1, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&target), sizeof target);
    close(fd);
}

}  // namespace

bool GatewayPin::Pin(in_addr public_address) {
    Unpin();
    Request request;
    rtmsg* body = request.Start<rtmsg>(RTM_GETROUTE, 0);
    body->rtm_family = AF_INET;
    // A 32-bit prefix asks for the route to that single host.
    body->rtm_dst_len = 32;
    request.Attribute(RTA_DST, &public_address, 4);
    int interface = 0;
    // Stays the public address when the route names no gateway, that is, when the destination is
    // on the link.
    in_addr next_hop = public_address;
    const bool routed = Transact(request.header(), [&](const nlmsghdr* message) {
        if (message->nlmsg_type != RTM_NEWROUTE) return;
        const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(message));
        int length = static_cast<int>(RTM_PAYLOAD(message));
        for (const rtattr* attribute = RTM_RTA(route); RTA_OK(attribute, length);
             attribute = RTA_NEXT(attribute, length)) {
            if (attribute->rta_type == RTA_OIF) std::memcpy(&interface, RTA_DATA(attribute), 4);
            if (attribute->rta_type == RTA_GATEWAY) std::memcpy(&next_hop, RTA_DATA(attribute), 4);
        }
    });
    // Without an output interface there is no neighbour to pin.
    if (!routed || interface == 0) return false;

    bool table_read = false;
    // Only the readability of the table matters here, since the old entry is deleted next anyway.
    FindNeighbour(interface, next_hop, table_read);
    if (!table_read) return false;

    // Deleting first keeps an old or already permanent entry from satisfying the poll; a failed
    // delete, such as when no entry exists, is ignored.
    ChangeNeighbour(RTM_DELNEIGH, interface, next_hop, nullptr, 0);
    Provoke(next_hop);
    Neighbour neighbour;
    const auto deadline = std::chrono::steady_clock::now() + kResolveLimit;
    // With the 1000 ms limit and 20 ms sleeps, this makes about 50 lookups before giving up.
    while (!neighbour.found && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        neighbour = FindNeighbour(interface, next_hop, table_read);
    }
    if (!neighbour.found) return false;
    if (!ChangeNeighbour(RTM_NEWNEIGH, interface, next_hop, neighbour.hardware,
                         neighbour.hardware_length)) {
        return false;
    }
    m_interface = interface;
    m_gateway = next_hop;
    // Copies the whole 8-byte array, of which m_hardware_length bytes are used.
    std::memcpy(m_hardware, neighbour.hardware, sizeof m_hardware);
    m_hardware_length = neighbour.hardware_length;
    m_pinned = true;
    return true;
}

void GatewayPin::Unpin() {
    if (!m_pinned) return;
    // The delete's result is ignored, and the object counts as unpinned either way.
    ChangeNeighbour(RTM_DELNEIGH, m_interface, m_gateway, nullptr, 0);
    m_pinned = false;
}

std::string GatewayPin::Description() const {
    char gateway[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &m_gateway, gateway, sizeof gateway);
    std::string text = std::string(gateway) + " at ";
    // Room for ':', two hex digits and the terminating zero.
    char part[4];
    for (int i = 0; i < m_hardware_length; ++i) {
        std::snprintf(part, sizeof part, i ? ":%02x" : "%02x", m_hardware[i]);
        text += part;
    }
    // The interface appears as its numeric index.
    return text + " on " + std::to_string(m_interface);
}

}  // namespace telvane
