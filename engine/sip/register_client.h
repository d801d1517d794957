#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/libre.h"
#include "sip/granted_time.h"
#include "sip/request_stack.h"

namespace telvane::sip {

// What one registration sends.
struct RegisterSetup {
    std::string request_uri;  // where the REGISTER goes: sip:address:port
    std::string aor;          // To and From: sip:user@proxy:port
    std::optional<std::string> display_name;
    std::string contact_user;
    std::optional<std::string> contact_host;  // replaces the local address
    int contact_port = 0;                     // replaces the local port when not 0
    int expires = 3600;
    int keepalive_seconds = 0;  // CRLF toward the registrar while registered
};

// The engine's side of a registration's answers. Each runs on the engine
// thread under the engine lock, and may drop the client.
struct RegisterEvents {
    // Asked before a challenge is answered; false sends no credentials.
    std::function<bool(const struct sip_msg*)> allow_challenge;
    // A 2xx to a REGISTER that kept bindings. `authorized`: the REGISTER it
    // answers carried credentials.
    std::function<void(const struct sip_msg*, bool authorized)> registered;
    // A 2xx to the REGISTER that removed the bindings.
    std::function<void(const struct sip_msg*)> removed;
    // A failure answer with Retry-After: the client sends again by itself
    // when the wait is over. `bound`: a refresh refused while our binding
    // still holds; the client stays registered until it runs out.
    std::function<void(const struct sip_msg*, bool bound)> retrying;
    // The binding ran out while a refused refresh waits to be sent again.
    std::function<void()> lapsed;
    // A final failure: libre's error (timeout ...), the failure answer, or a
    // 2xx that granted our binding no time.
    // `refused_challenge`: the answer was a challenge we would not answer.
    std::function<void(int error, const struct sip_msg*, bool refused_challenge)> failed;
};

// A REGISTER client on libre's dialog requests and digest authentication:
// Contact override and parameters, refresh before expiry or at once, removal
// of the bindings, Retry-After (a few times, never at once; a refused
// refresh keeps the binding until its time runs out), and the server check
// before a challenge is answered.
class RegisterClient {
  public:
    static std::unique_ptr<RegisterClient> Start(RequestStack& stack, RegisterSetup setup,
                                                 sip_auth_h* credentials, void* credentials_arg,
                                                 RegisterEvents events, int* error);
    ~RegisterClient();
    RegisterClient(const RegisterClient&) = delete;
    RegisterClient& operator=(const RegisterClient&) = delete;

    // Sends a REGISTER now; `expires` > 0 becomes the registration time.
    int RefreshNow(int expires);
    // Sends a REGISTER with Expires 0; `removed` or `failed` follows.
    int RemoveBindings();

    bool registered() const { return m_registered; }
    bool in_flight() const { return m_request != nullptr; }
    // Where the last accepted answer came from.
    const struct sa& registrar() const { return m_registrar; }

  private:
    RegisterClient(RequestStack& stack, RegisterSetup setup, RegisterEvents events);
    // A fresh REGISTER (new_request) or the same one again with credentials.
    int Send(bool new_request);
    void ScheduleRefresh(std::uint64_t wait_ms);
    // Our binding is gone, or no longer counted on.
    void NotRegistered();
    static void OnLapseTimer(void* arg);
    void StartKeepAlive();
    static int OnSend(enum sip_transp tp, const struct sa* src, const struct sa* dst,
                      struct mbuf* buffer, void* arg);
    static void OnResponse(int err, const struct sip_msg* msg, void* arg);
    static void OnRefreshTimer(void* arg);
    static void OnKeepAliveTimer(void* arg);

    RequestStack& m_stack;
    RegisterSetup m_setup;
    ContactBinding m_contact;  // as the last REGISTER sent it
    RegisterEvents m_events;
    struct sip_dialog* m_dialog = nullptr;
    struct sip_auth* m_auth = nullptr;
    struct sip_request* m_request = nullptr;
    struct sip_loopstate m_loops {};
    struct tmr m_refresh_timer {};
    struct tmr m_keepalive_timer {};
    struct tmr m_lapse_timer {};       // runs while a refused refresh waits
    std::uint64_t m_binding_ends = 0;  // in libre's jiffies
    struct sa m_registrar {};
    bool m_registered = false;
    bool m_removing = false;
    bool m_refresh_pending = false;
    bool m_has_credentials = false;  // a challenge was answered: later requests carry them
    bool m_sent_with_credentials = false;
    int m_retries = 0;  // sent again on Retry-After since the last success
};

}  // namespace telvane::sip
