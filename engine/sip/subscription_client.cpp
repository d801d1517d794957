#include "sip/subscription_client.h"

#include <cerrno>

namespace telvane::sip {

struct CredentialsToken {
    sip_auth_h* handler;
    void* arg;
};

SubscriptionClient::SubscriptionClient(RequestStack& stack, SubscribeSetup setup,
                                       SubscriptionEvents events)
    : m_stack(stack), m_setup(std::move(setup)), m_events(std::move(events)) {}

std::unique_ptr<SubscriptionClient> SubscriptionClient::Start(
    RequestStack& stack, SubscribeSetup setup, sip_auth_h* credentials, void* credentials_arg,
    SubscriptionEvents events, int* error) {
    std::unique_ptr<SubscriptionClient> client(
        new SubscriptionClient(stack, std::move(setup), std::move(events)));
    auto* token = static_cast<CredentialsToken*>(mem_zalloc(sizeof(CredentialsToken), nullptr));
    if (!token) {
        if (error) *error = ENOMEM;
        return nullptr;
    }
    token->handler = credentials;
    token->arg = credentials_arg;
    client->m_token = token;
    const SubscribeSetup& s = client->m_setup;
    client->m_headers = stack.CommonHeaders();
    if (!s.accept.empty()) client->m_headers += "Accept: " + s.accept + "\r\n";
    // The dialog is ours as well as the subscription's: a withdrawal goes on it.
    int err = sip_dialog_alloc(&client->m_dialog, s.request_uri.c_str(), s.request_uri.c_str(),
                               nullptr, s.from_uri.c_str(), nullptr, 0);
    if (!err) err = sip_auth_alloc(&client->m_copy_auth, credentials, credentials_arg, false);
    // libre's authentication state of the subscription takes a reference to
    // the token and drops it when the subscription is freed.
    if (!err) {
        err = sipevent_dsubscribe(&client->m_subscription, stack.events(), client->m_dialog,
                                  s.event.c_str(), nullptr, static_cast<std::uint32_t>(s.expires),
                                  s.contact_user.c_str(), &SubscriptionClient::Credentials, token,
                                  true, &SubscriptionClient::OnNotify, &SubscriptionClient::OnClose,
                                  client.get(), "%s", client->m_headers.c_str());
    }
    if (err) {
        if (error) *error = err;
        return nullptr;
    }
    return client;
}

SubscriptionClient::~SubscriptionClient() {
    if (!m_withdrawn) mem_deref(m_subscription);
    if (m_subscription && mem_nrefs(m_token) > 1) {
        m_stack.KeepUntilClosed(m_subscription, m_token);
    } else {
        mem_deref(m_token);
    }
    // A withdrawal still on its way keeps running inside libre without us.
    mem_deref(m_copy);
    mem_deref(m_copy_auth);
    mem_deref(m_dialog);
}

int SubscriptionClient::Credentials(char** user, char** password, const char* realm, void* arg) {
    const auto* token = static_cast<const CredentialsToken*>(arg);
    return token->handler ? token->handler(user, password, realm, token->arg) : EAUTH;
}

bool SubscriptionClient::Withdraw() {
    if (!m_subscription || m_withdrawn || sip_dialog_established(m_dialog)) return false;
    sip_loopstate_reset(&m_copy_loops);
    if (SendCopy() != 0) return false;
    // Given up: whatever answers the first SUBSCRIBE goes no further than
    // libre.
    mem_deref(m_subscription);
    m_withdrawn = true;
    return true;
}

int SubscriptionClient::SendCopy() {
    m_copy = static_cast<struct sip_request*>(mem_deref(m_copy));
    return sip_drequestf(&m_copy, m_stack.stack(), true, "SUBSCRIBE", m_dialog, 0, m_copy_auth,
                         &SubscriptionClient::OnCopySend, &SubscriptionClient::OnCopyResponse, this,
                         "Event: %s\r\n"
                         "Expires: 0\r\n"
                         "%s"
                         "Content-Length: 0\r\n"
                         "\r\n",
                         m_setup.event.c_str(), m_headers.c_str());
}

int SubscriptionClient::OnCopySend(enum sip_transp transport, const struct sa* src,
                                   const struct sa*, struct mbuf* buffer, void* arg) {
    auto* self = static_cast<SubscriptionClient*>(arg);
    return mbuf_printf(buffer, "Contact: <sip:%s@%J%s>\r\n", self->m_setup.contact_user.c_str(),
                       src, sip_transp_param(transport));
}

void SubscriptionClient::OnCopyResponse(int err, const struct sip_msg* msg, void* arg) {
    auto* self = static_cast<SubscriptionClient*>(arg);
    if (!err && msg->scode < 200) return;
    // libre keeps the request no longer than this call.
    self->m_copy = nullptr;
    if (!err && (msg->scode == 401 || msg->scode == 407) &&
        !sip_request_loops(&self->m_copy_loops, msg->scode) &&
        sip_auth_authenticate(self->m_copy_auth, msg) == 0 && self->SendCopy() == 0) {
        return;
    }
    if (self->m_events.closed) self->m_events.closed(err, err ? nullptr : msg);
}

void SubscriptionClient::OnNotify(struct sip* sip, const struct sip_msg* msg, void* arg) {
    auto* self = static_cast<SubscriptionClient*>(arg);
    ReplyToNotify(sip, msg, self->m_events.notify ? self->m_events.notify(msg) : NotifyAnswer{});
}

void SubscriptionClient::OnClose(int err, const struct sip_msg* msg,
                                 const struct sipevent_substate*, void* arg) {
    auto* self = static_cast<SubscriptionClient*>(arg);
    // The subscription is over inside libre; dropping the client later
    // sends nothing more.
    if (self->m_events.closed) self->m_events.closed(err, msg);
}

}  // namespace telvane::sip
