#include "sip/subscription_client.h"

namespace telvane::sip {

std::unique_ptr<SubscriptionClient> SubscriptionClient::Start(
    RequestStack& stack, SubscribeSetup setup, sip_auth_h* credentials, void* credentials_arg,
    SubscriptionEvents events, int* error) {
    std::unique_ptr<SubscriptionClient> client(new SubscriptionClient(std::move(events)));
    std::string headers = stack.CommonHeaders();
    if (!setup.accept.empty()) headers += "Accept: " + setup.accept + "\r\n";
    const int err = sipevent_subscribe(
        &client->m_subscription, stack.events(), setup.request_uri.c_str(), nullptr,
        setup.from_uri.c_str(), setup.event.c_str(), nullptr,
        static_cast<std::uint32_t>(setup.expires), setup.contact_user.c_str(), nullptr, 0,
        credentials, credentials_arg, false, nullptr, &SubscriptionClient::OnNotify,
        &SubscriptionClient::OnClose, client.get(), "%s", headers.c_str());
    if (err) {
        if (error) *error = err;
        return nullptr;
    }
    return client;
}

SubscriptionClient::~SubscriptionClient() {
    mem_deref(m_subscription);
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
