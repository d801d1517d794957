#include "sip/register_client.h"

#include <algorithm>
#include <cstdio>

namespace telvane::sip {
namespace {

constexpr const char* kContactParameters =
    ";mobility=fixed;events=\"x-account-summary,p-ucf,message-summary\""
    ";methods=\"INVITE,ACK,CANCEL,OPTIONS,BYE,NOTIFY\"";

// A registrar that asks to come back at once, every time, would otherwise
// get REGISTERs as fast as it answers them.
constexpr std::uint64_t kRetryFloorMs = 1000;
constexpr int kMostRetries = 3;
// A retry that the registrar asked for falls past our binding's end by less
// than this: the binding is counted on until that retry has had this long
// to be granted, so a refresh answered "come back in a second" a moment
// before the end does not show the host a registration lost and found
// again within the second.
constexpr std::uint64_t kLapseGraceMs = 1000;

}  // namespace

RegisterClient::RegisterClient(RequestStack& stack, RegisterSetup setup, RegisterEvents events)
    : m_stack(stack), m_setup(std::move(setup)), m_events(std::move(events)) {
    tmr_init(&m_refresh_timer);
    tmr_init(&m_keepalive_timer);
    tmr_init(&m_lapse_timer);
}

std::unique_ptr<RegisterClient> RegisterClient::Start(RequestStack& stack, RegisterSetup setup,
                                                      sip_auth_h* credentials,
                                                      void* credentials_arg, RegisterEvents events,
                                                      int* error) {
    std::unique_ptr<RegisterClient> client(
        new RegisterClient(stack, std::move(setup), std::move(events)));
    const char* display =
        client->m_setup.display_name ? client->m_setup.display_name->c_str() : nullptr;
    int err = sip_dialog_alloc(&client->m_dialog, client->m_setup.request_uri.c_str(),
                               client->m_setup.aor.c_str(), display, client->m_setup.aor.c_str(),
                               nullptr, 0);
    if (!err) err = sip_auth_alloc(&client->m_auth, credentials, credentials_arg, false);
    if (!err) err = client->Send(true);
    if (err) {
        if (error) *error = err;
        return nullptr;
    }
    return client;
}

RegisterClient::~RegisterClient() {
    tmr_cancel(&m_refresh_timer);
    tmr_cancel(&m_keepalive_timer);
    tmr_cancel(&m_lapse_timer);
    // A request still on its way keeps running inside libre without us.
    m_request = static_cast<struct sip_request*>(mem_deref(m_request));
    m_auth = static_cast<struct sip_auth*>(mem_deref(m_auth));
    m_dialog = static_cast<struct sip_dialog*>(mem_deref(m_dialog));
}

int RegisterClient::Send(bool new_request) {
    if (new_request) sip_loopstate_reset(&m_loops);
    m_request = static_cast<struct sip_request*>(mem_deref(m_request));
    m_sent_with_credentials = m_has_credentials;
    const std::string common = m_stack.CommonHeaders();
    return sip_drequestf(&m_request, m_stack.stack(), true, "REGISTER", m_dialog, 0, m_auth,
                         &RegisterClient::OnSend, &RegisterClient::OnResponse, this,
                         "%s"
                         "Expires: %d\r\n"
                         "Content-Length: 0\r\n"
                         "\r\n",
                         common.c_str(), m_removing ? 0 : m_setup.expires);
}

int RegisterClient::OnSend(enum sip_transp transport, const struct sa* src, const struct sa*,
                           struct mbuf* buffer, void* arg) {
    auto* self = static_cast<RegisterClient*>(arg);
    const RegisterSetup& setup = self->m_setup;
    const std::string host = setup.contact_host ? *setup.contact_host : AddressText(*src);
    const int port = setup.contact_port != 0 ? setup.contact_port : sa_port(src);
    self->m_contact = {setup.contact_user, host, port};
    // Over TCP and TLS the transport must be named: a bare URI means UDP.
    // The address is the listening one, as in the Via; the proxy keeps the
    // connection we opened to reach us through it.
    return mbuf_printf(buffer, "Contact: <sip:%s@%s:%d%s>%s\r\n", setup.contact_user.c_str(),
                       host.c_str(), port, sip_transp_param(transport), kContactParameters);
}

void RegisterClient::OnResponse(int err, const struct sip_msg* msg, void* arg) {
    auto* self = static_cast<RegisterClient*>(arg);
    if (!err && msg->scode < 200) return;
    // libre keeps the request no longer than this call.
    self->m_request = nullptr;
    if (err) {
        self->NotRegistered();
        self->m_events.failed(err, nullptr, false);
        return;
    }
    if (msg->scode < 300) {
        self->m_registrar = msg->src;
        if (self->m_removing) {
            self->NotRegistered();
            self->m_events.removed(msg);
            return;
        }
        const std::uint32_t granted =
            GrantedSeconds(msg, self->m_contact)
                .value_or(static_cast<std::uint32_t>(self->m_setup.expires));
        if (granted == 0) {
            // Accepted, but our binding is gone at once: not registered.
            self->NotRegistered();
            self->m_events.failed(0, msg, false);
            return;
        }
        self->m_registered = true;
        self->m_binding_ends = tmr_jiffies() + static_cast<std::uint64_t>(granted) * 1000;
        tmr_cancel(&self->m_lapse_timer);
        self->m_retries = 0;
        if (self->m_refresh_pending) {
            self->m_refresh_pending = false;
            self->ScheduleRefresh(0);
        } else {
            self->ScheduleRefresh(static_cast<std::uint64_t>(granted) * 900);
        }
        self->StartKeepAlive();
        self->m_events.registered(msg, self->m_sent_with_credentials);
        return;
    }
    const bool looping = sip_request_loops(&self->m_loops, msg->scode);
    if (!looping && (msg->scode == 401 || msg->scode == 407)) {
        if (!self->m_events.allow_challenge(msg)) {
            self->NotRegistered();
            self->m_events.failed(0, msg, true);
            return;
        }
        if (sip_auth_authenticate(self->m_auth, msg) == 0) {
            self->m_has_credentials = true;
            if (self->Send(false) == 0) return;
        }
    } else if (!looping && msg->scode == 423) {
        const struct sip_hdr* minimum = sip_msg_hdr(msg, SIP_HDR_MIN_EXPIRES);
        if (minimum && pl_u32(&minimum->val) > 0 && !self->m_removing) {
            self->m_setup.expires = static_cast<int>(pl_u32(&minimum->val));
            if (self->Send(false) == 0) return;
        }
    }
    const std::optional<std::uint32_t> retry_after = RetryAfterSeconds(*msg);
    if (retry_after && !self->m_removing && self->m_retries < kMostRetries) {
        // The server said when to come back: the stack retries by itself.
        ++self->m_retries;
        const std::uint64_t wait_ms =
            std::max(static_cast<std::uint64_t>(*retry_after) * 1000, kRetryFloorMs);
        self->ScheduleRefresh(wait_ms);
        // A refused refresh leaves the binding the registrar granted: it
        // holds until its time runs out, which the retry may well beat.
        const std::uint64_t now = tmr_jiffies();
        const bool bound = self->m_registered && now < self->m_binding_ends;
        if (bound) {
            const std::uint64_t retry_at = now + wait_ms;
            const std::uint64_t lapse_at =
                retry_at <= self->m_binding_ends + kLapseGraceMs
                    ? std::max(self->m_binding_ends, retry_at + kLapseGraceMs)
                    : self->m_binding_ends;
            tmr_start(&self->m_lapse_timer, lapse_at - now, &RegisterClient::OnLapseTimer, self);
        } else {
            self->NotRegistered();
        }
        self->m_events.retrying(msg, bound);
        return;
    }
    self->NotRegistered();
    self->m_events.failed(0, msg, false);
}

void RegisterClient::NotRegistered() {
    m_registered = false;
    tmr_cancel(&m_keepalive_timer);
    tmr_cancel(&m_lapse_timer);
}

void RegisterClient::OnLapseTimer(void* arg) {
    auto* self = static_cast<RegisterClient*>(arg);
    self->NotRegistered();
    self->m_events.lapsed();
}

void RegisterClient::ScheduleRefresh(std::uint64_t wait_ms) {
    tmr_start(&m_refresh_timer, wait_ms, &RegisterClient::OnRefreshTimer, this);
}

void RegisterClient::OnRefreshTimer(void* arg) {
    auto* self = static_cast<RegisterClient*>(arg);
    if (self->m_request) return;
    if (self->Send(true) != 0) self->m_events.failed(EIO, nullptr, false);
}

void RegisterClient::StartKeepAlive() {
    if (m_setup.keepalive_seconds <= 0) return;
    tmr_start(&m_keepalive_timer, static_cast<std::uint64_t>(m_setup.keepalive_seconds) * 1000,
              &RegisterClient::OnKeepAliveTimer, this);
}

void RegisterClient::OnKeepAliveTimer(void* arg) {
    auto* self = static_cast<RegisterClient*>(arg);
    if (!self->m_registered) return;
    self->m_stack.SendKeepAlive(self->m_registrar);
    self->StartKeepAlive();
}

int RegisterClient::RefreshNow(int expires) {
    if (expires > 0) m_setup.expires = expires;
    tmr_cancel(&m_refresh_timer);
    if (m_request) {
        // The REGISTER on its way goes with the old time: send again after it.
        m_refresh_pending = true;
        return 0;
    }
    return Send(true);
}

int RegisterClient::RemoveBindings() {
    m_removing = true;
    tmr_cancel(&m_refresh_timer);
    tmr_cancel(&m_keepalive_timer);
    tmr_cancel(&m_lapse_timer);
    if (m_request) {
        // The REGISTER on its way is overtaken by the removal.
        m_request = static_cast<struct sip_request*>(mem_deref(m_request));
    }
    return Send(true);
}

}  // namespace telvane::sip
