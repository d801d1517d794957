#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/libre.h"

namespace telvane::sip {

// What the most recent 401/407 on the wire said about its sender. The
// datagram hook records it before the stack hands the answer to its
// transaction, so an authentication handler that runs for that answer sees
// its challenger.
struct ChallengeSeen {
    std::optional<std::string> user_agent;
    std::optional<std::string> server;
};

// What the engine's requests need besides libre's stack itself: the event
// socket of subscriptions, the last challenger, the Supported header every
// request carries, the local address toward a proxy and CRLF keep-alives.
// Built on the engine's stack by the engine thread, under the engine lock.
class RequestStack {
  public:
    // `transport`: the one the engine's SIP runs on.
    static std::unique_ptr<RequestStack> Open(struct sip* stack, struct dnsc* dns,
                                              enum sip_transp transport, int* error);
    ~RequestStack();
    RequestStack(const RequestStack&) = delete;
    RequestStack& operator=(const RequestStack&) = delete;

    struct sip* stack() const {
        return m_sip;
    }
    struct dnsc* dns() const {
        return m_dnsc;
    }
    struct sipevent_sock* events() const {
        return m_events;
    }

    // Every datagram the stack received, before the stack handles it; a
    // challenge's Server and User-Agent are read only when `check_server`.
    void NoteReceived(const std::uint8_t* bytes, std::size_t length, bool check_server);
    const ChallengeSeen& last_challenge() const { return m_challenge; }

    // The User-Agent text every request of ours carries; empty for none.
    void SetUserAgent(std::string text) { m_user_agent = std::move(text); }
    const std::string& user_agent() const { return m_user_agent; }
    // Option tags, comma-separated; empty for none.
    void SetSupported(std::string tags) { m_supported = std::move(tags); }
    // Accept-Language's value; empty for none.
    void SetLanguages(std::string languages) { m_languages = std::move(languages); }
    // Header lines that every request of ours carries: User-Agent,
    // Supported, with `extra_tag` after the profile's option tags, and
    // Accept-Language.
    std::string CommonHeaders(const std::string& extra_tag = {}) const;

    // The local address (text) the stack sends from toward `destination`.
    std::string LocalAddressToward(const struct sa& destination) const;
    // A CRLF keep-alive: a datagram from the SIP port, or on the connection
    // to `destination` for TCP and TLS.
    int SendKeepAlive(const struct sa& destination);

    // A subscription its owner dropped that libre keeps alive on its own
    // (unsubscribing, or waiting for the last NOTIFY); `token` is a libre
    // object that only we and the subscription hold, so it tells whether
    // the subscription still lives. Released for good when this goes.
    void KeepUntilClosed(struct sipsub* subscription, void* token);

  private:
    RequestStack() = default;
    // Forgets the entries whose subscription has ended by itself.
    void ForgetEnded();

    struct sip* m_sip = nullptr;
    enum sip_transp m_transport = SIP_TRANSP_UDP;
    struct dnsc* m_dnsc = nullptr;
    struct sipevent_sock* m_events = nullptr;
    std::vector<std::pair<struct sipsub*, void*>> m_lingering;
    ChallengeSeen m_challenge;
    std::string m_user_agent;
    std::string m_supported;
    std::string m_languages;
};

// Dotted text of an IPv4 socket address's host.
std::string AddressText(const struct sa& address);

}  // namespace telvane::sip
