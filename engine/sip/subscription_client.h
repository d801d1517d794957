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
    // terminating NOTIFY; after Withdraw, the answer to the withdrawal.
    std::function<void(int error, const struct sip_msg*)> closed;
};

struct CredentialsToken;

// A SUBSCRIBE client on libre's sipevent, on a dialog of its own. Dropping
// it unsubscribes (with Expires 0) when a subscription is in place, or
// withdraws the SUBSCRIBE still on its way once it is answered. Whatever
// libre still keeps of it then goes with the request stack at the latest.
class SubscriptionClient {
  public:
    static std::unique_ptr<SubscriptionClient> Start(RequestStack& stack, SubscribeSetup setup,
                                                     sip_auth_h* credentials, void* credentials_arg,
                                                     SubscriptionEvents events, int* error);
    ~SubscriptionClient();
    SubscriptionClient(const SubscriptionClient&) = delete;
    SubscriptionClient& operator=(const SubscriptionClient&) = delete;

    // While no answer has set up the subscription: sends its copy with
    // Expires 0 as the dialog's next request now, and gives the
    // subscription up. `closed` then reports the copy's final answer (one
    // challenge answered) or libre's error. False, and nothing sent, once
    // the subscription is set up or when the copy cannot go.
    bool Withdraw();

  private:
    SubscriptionClient(RequestStack& stack, SubscribeSetup setup, SubscriptionEvents events);
    int SendCopy();
    static void OnNotify(struct sip* sip, const struct sip_msg* msg, void* arg);
    static void OnClose(int err, const struct sip_msg* msg, const struct sipevent_substate* state,
                        void* arg);
    static int Credentials(char** user, char** password, const char* realm, void* arg);
    static int OnCopySend(enum sip_transp tp, const struct sa* src, const struct sa* dst,
                          struct mbuf* buffer, void* arg);
    static void OnCopyResponse(int err, const struct sip_msg* msg, void* arg);

    RequestStack& m_stack;
    SubscribeSetup m_setup;
    SubscriptionEvents m_events;
    // Headers every SUBSCRIBE of the dialog carries besides Event and Expires.
    std::string m_headers;
    struct sip_dialog* m_dialog = nullptr;
    struct sipsub* m_subscription = nullptr;
    // Given up by Withdraw: libre may keep it until the first SUBSCRIBE is
    // answered.
    bool m_withdrawn = false;
    // The credentials handler and its argument, in a libre object that the
    // subscription holds as long as it lives.
    CredentialsToken* m_token = nullptr;
    // The withdrawal and its own credentials.
    struct sip_auth* m_copy_auth = nullptr;
    struct sip_request* m_copy = nullptr;
    struct sip_loopstate m_copy_loops {};
};

}  // namespace telvane::sip
