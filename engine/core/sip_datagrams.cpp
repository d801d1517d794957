#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

#include "core/engine.h"
#include "requests/requests.h"
#include "service/service_handlers.h"
#include "sip/udp_sockets.h"
#include "trace/trace.h"

namespace telvane {
namespace {

// Messages this long or longer get no trace line (their record still goes).
constexpr std::size_t kTraceLimit = 4096;

// The SIP trace line, naming the peer: "RX from a.b.c.d:port <text>" or
// "TX to ...".
void TraceSipMessage(const std::uint8_t* text, std::size_t length, const sockaddr_in& address,
                     int direction) {
    const std::uint32_t level = direction ? VRX_TRACE_SIP_RECEIVED : VRX_TRACE_SIP_SENT;
    if (length >= kTraceLimit || trace::Trace::Get().Route(level) == 0) return;
    char host[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &address.sin_addr, host, sizeof host);
    char peer[INET_ADDRSTRLEN + 8];
    std::snprintf(peer, sizeof peer, "%s:%d", host, ntohs(address.sin_port));
    TV_LOG(0, level, direction ? "RX from %s %.*s\r\n" : "TX to %s %.*s\r\n", peer,
           static_cast<int>(length), reinterpret_cast<const char*>(text));
}

}  // namespace

bool Engine::DatagramHooksMissing() const {
    if (!sip::LayoutKnown()) return true;
    return m_sip.sip() && m_transport_type == TransportType::kUdp && !m_datagram_hooks.attached();
}

void Engine::TraceDatagram(const sockaddr_in& from, const sockaddr_in& to,
                           const std::uint8_t* bytes, std::size_t length, int direction) {
    const bool sent = direction == 0;
    // Challenges are looked at before the stack answers them.
    if (!sent) m_requests->NoteReceived(bytes, length);
    if (!sent && m_call_sessions) m_call_sessions->NoteReceived(bytes, length);
    if (sent) m_service->NoteSent(to, bytes, length);
    if (m_events.sip_message_callback_set()) {
        std::uint8_t first[16] = {};
        std::uint8_t second[16] = {};
        static_assert(sizeof(sockaddr_in) == 16);
        std::memcpy(first, &from, 16);
        std::memcpy(second, &to, 16);
        m_events.SipMessage(first, second, bytes, length, direction);
    }
    TraceSipMessage(bytes, length, sent ? to : from, direction);
}

}  // namespace telvane
