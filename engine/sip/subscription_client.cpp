#include "sip/subscription_client.h"

#include <cerrno>

namespace telvane::sip {

struct CredentialsToken {
    sip_auth_h* handler;
    void* arg;
};

std::unique_ptr<SubscriptionClient> SubscriptionClient::Start(
    RequestStack& stack, SubscribeSetup setup, sip_auth_h* credentials, void* credentials_arg,
    SubscriptionEvents events, int* error) {
    std::unique_ptr<SubscriptionClient> client(new SubscriptionClient(stack, std::move(events)));
    auto* token = static_cast<CredentialsToken*>(mem_zalloc(sizeof(CredentialsToken), nullptr));
    if (!token) {
        if (error) *error = ENOMEM;
        return nullptr;
    }
    token->handler = credentials;
    token->arg = credentials_arg;
    client->m_token = token;
    std::string headers = stack.CommonHeaders();
    if (!setup.accept.empty()) headers += "Accept: " + setup.accept + "\r\n";
    // libre's authentication state of the subscription takes a reference to
    // the token and drops it when the subscription is freed.
    const int err = sipevent_subscribe(
        &client->m_subscription, stack.events(), setup.request_uri.c_str(), nullptr,
        setup.from_uri.c_str(), setup.event.c_str(), nullptr,
        static_cast<std::uint32_t>(setup.expires), setup.contact_user.c_str(), nullptr, 0,
        &SubscriptionClient::Credentials, token, true, nullptr, &SubscriptionClient::OnNotify,
        &SubscriptionClient::OnClose, client.get(), "%s", headers.c_str());
    if (err) {
        if (error) *error = err;
        return nullptr;
    }
    return client;
}

SubscriptionClient::~SubscriptionClient() {
    mem_deref(m_subscription);
    if (m_subscription && mem_nrefs(m_token) > 1) {
        m_stack.KeepUntilClosed(m_subscription, m_token);
    } else {
        mem_deref(m_token);
    }
}

int SubscriptionClient::Credentials(char** user, char** password, const char* realm, void* arg) {
    const auto* token = static_cast<const CredentialsToken*>(arg);
    return token->handler ? token->handler(user, password, realm, token->arg) : EAUTH;
}

void SubscriptionClient::OnNotify(struct sip* sip, const struct sip_msg* msg, void* arg) {
    auto* self = static_cast<SubscriptionClient*>(arg);
    const int code = self->m_events.notify ? self->m_events.notify(msg) : 200;
    sip_treply(nullptr, sip, msg, static_cast<std::uint16_t>(code),
               code == 200 ? "OK" : "Bad Request");
}

void SubscriptionClient::OnClose(int err, const struct sip_msg* msg,
                                 const struct sipevent_substate*, void* arg) {
    auto* self = static_cast<SubscriptionClient*>(arg);
    // The subscription is over inside libre; dropping the client later
    // sends nothing more.
    if (self->m_events.closed) self->m_events.closed(err, msg);
}

}  // namespace telvane::sip
