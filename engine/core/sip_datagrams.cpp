#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/engine.h"
#include "requests/requests.h"
#include "service/service_handlers.h"
#include "trace/trace.h"

namespace telvane {
namespace {

std::string AddressText(const sockaddr_in& address) {
    char host[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &address.sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(ntohs(address.sin_port));
}

}  // namespace

void Engine::OnSipDatagram(bool sent, const sockaddr_in& source, const sockaddr_in& destination,
                           const std::uint8_t* bytes, std::size_t length) {
    // Challenges are looked at before the stack answers them.
    if (!sent) m_requests->NoteReceived(bytes, length);
    if (!sent && m_call_sessions) m_call_sessions->NoteReceived(bytes, length);
    // The message is cut to what fits the trace line.
    const int shown = static_cast<int>(std::min<std::size_t>(length, 4095));
    if (sent) {
        m_service->NoteSent(destination, bytes, length);
        TV_LOG(0, VRX_TRACE_SIP_SENT, "TX to %s %.*s\r\n", AddressText(destination).c_str(), shown,
               reinterpret_cast<const char*>(bytes));
    } else {
        TV_LOG(0, VRX_TRACE_SIP_RECEIVED, "RX from %s %.*s\r\n", AddressText(source).c_str(), shown,
               reinterpret_cast<const char*>(bytes));
    }
    if (!m_events.sip_message_callback_set()) return;
    std::uint8_t from[16] = {};
    std::uint8_t to[16] = {};
    static_assert(sizeof(sockaddr_in) == 16);
    std::memcpy(from, &source, 16);
    std::memcpy(to, &destination, 16);
    m_events.SipMessage(from, to, bytes, length, sent ? 0 : 1);
}

}  // namespace telvane
