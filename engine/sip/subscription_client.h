#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/libre.h"
#include "sip/notify_answer.h"
#include "sip/request_stack.h"

namespace telvane::sip {

struct SubscribeSetup {
    std::string request_uri;  // sip:user@address:port
    std::string from_uri;     // sip:user@local-address:local-port
    std::string event;
    int expires = 0;  // 0: one fetch, answered by a single NOTIFY
    std::string contact_user;
    std::string accept;  // "type/subtype" of the NOTIFY bodies, or empty
};

struct SubscriptionEvents {
    // Each NOTIFY; gives what it is answered with.
    std::function<NotifyAnswer(const struct sip_msg*)> notify;
    // The subscription ended: libre's error, the final failure answer or the
    // terminating NOTIFY.
    std::function<void(int error, const struct sip_msg*)> closed;
};

// A SUBSCRIBE client on libre's sipevent. Dropping it unsubscribes (with
// Expires 0) when a subscription is in place, or withdraws the SUBSCRIBE
// still on its way once it is answered.
class SubscriptionClient {
  public:
    static std::unique_ptr<SubscriptionClient> Start(RequestStack& stack, SubscribeSetup setup,
                                                     sip_auth_h* credentials, void* credentials_arg,
                                                     SubscriptionEvents events, int* error);
    ~SubscriptionClient();
    SubscriptionClient(const SubscriptionClient&) = delete;
    SubscriptionClient& operator=(const SubscriptionClient&) = delete;

  private:
    explicit SubscriptionClient(SubscriptionEvents events) : m_events(std::move(events)) {}
    static void OnNotify(struct sip* sip, const struct sip_msg* msg, void* arg);
    static void OnClose(int err, const struct sip_msg* msg, const struct sipevent_substate* state,
                        void* arg);

    SubscriptionEvents m_events;
    struct sipsub* m_subscription = nullptr;
};

}  // namespace telvane::sip
