#pragma once

#include <netinet/in.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/libre.h"

namespace telvane::sip {

// What the most recent 401/407 on the wire said about its sender. The trace
// hook records it before the stack hands the answer to its transaction, so
// an authentication handler that runs for that answer sees its challenger.
struct ChallengeSeen {
    std::optional<std::string> user_agent;
    std::optional<std::string> server;
};

// The engine's SIP stack on libre: the stack itself, its DNS client, one
// UDP transport on the engine's SIP port and the event socket that
// subscriptions use. Built and used under the engine lock.
class SipStack {
public:
    // DNS servers: port 53 of each address; none means the system's list.
    static std::unique_ptr<SipStack> Open(std::uint16_t port,
                                          const std::vector<in_addr>& dns_servers, int* error);
    ~SipStack();
    SipStack(const SipStack&) = delete;
    SipStack& operator=(const SipStack&) = delete;

    struct sip* stack() const { return m_sip; }
    struct dnsc* dns() const { return m_dnsc; }
    struct sipevent_sock* events() const { return m_events; }
    std::uint16_t port() const { return m_port; }

    const ChallengeSeen& last_challenge() const { return m_challenge; }

    // The User-Agent and Supported values every request of ours carries,
    // ready to go into a request's header block.
    void SetUserAgent(std::string text) { m_user_agent = std::move(text); }
    void SetSupported(std::string tags) { m_supported = std::move(tags); }
    const std::string& user_agent() const { return m_user_agent; }
    std::string CommonHeaders() const;

    // The local address (text) the stack sends from toward `destination`.
    std::string LocalAddressToward(const struct sa& destination) const;

    // A CRLF keep-alive datagram from the SIP port.
    int SendKeepAlive(const struct sa& destination);

private:
    SipStack() = default;
    static void OnTrace(bool tx, enum sip_transp tp, const struct sa* src, const struct sa* dst,
                        const uint8_t* packet, size_t length, void* arg);

    struct sip* m_sip = nullptr;
    struct dnsc* m_dnsc = nullptr;
    struct sipevent_sock* m_events = nullptr;
    std::uint16_t m_port = 0;
    ChallengeSeen m_challenge;
    std::string m_user_agent;
    std::string m_supported;
};

// Dotted text of an IPv4 socket address's host.
std::string AddressText(const struct sa& address);

}  // namespace telvane::sip
