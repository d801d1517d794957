#pragma once

#include <netinet/in.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "service/known_proxies.h"
#include "service/notify_parser.h"
#include "sip/notify_answer.h"

struct sip;
struct sip_lsnr;
struct sip_msg;

namespace telvane {

class ObjectOwner;
struct CallObject;

namespace service {

// The service's events on the engine's SIP stack: NOTIFYs of the engine's
// subscriptions, NOTIFY and OPTIONS received outside any dialog, and the
// rate header of responses to outgoing calls. Everything runs under the
// engine lock.
class ServiceHandlers final : private NotifyContext {
  public:
    explicit ServiceHandlers(ObjectOwner& engine) : m_engine(engine) {}
    ~ServiceHandlers() override;
    ServiceHandlers(const ServiceHandlers&) = delete;
    ServiceHandlers& operator=(const ServiceHandlers&) = delete;

    // Listens for requests outside dialogs. Must come before the stack's
    // subscription listener, which answers every NOTIFY it sees. 0 or an
    // errno-style code.
    int Listen(struct sip* stack);
    void Close();

    // Every datagram the engine sends.
    void NoteSent(const sockaddr_in& destination, const std::uint8_t* bytes, std::size_t length);

    // A NOTIFY in a subscription of `object`: its event is queued. Returns
    // the answer: 200, 400 for a NOTIFY that could not be taken, 415 for a
    // body of a type not taken.
    sip::NotifyAnswer OnSubscriptionNotify(CallObject& object, const struct sip_msg* msg);

    // NOTIFY bodies of this MIME type are taken from now until the engine
    // stops (the service's own types and message/sipfrag always are).
    // False, and nothing changes, for a type or subtype that is no token.
    bool AcceptNotifyType(std::string_view type, std::string_view subtype);

    // A NOTIFY in the subscription of a call's REFER: kTransfer with the
    // fragment's status line, or another kind for one that is not taken.
    NotifyOutcome ReadTransferNotify(const CallObject& call, const struct sip_msg* msg) const;

    // A provisional or 2xx response to an outgoing call: its rate header,
    // once per call.
    void ReadRate(CallObject& call, const struct sip_msg* response);

    const KnownProxies& known_proxies() const { return m_proxies; }

  private:
    static bool OnRequest(const struct sip_msg* msg, void* arg);
    bool HandleRequest(const struct sip_msg* msg);
    sip::NotifyAnswer OutOfDialogNotify(const struct sip_msg* msg);
    // A NOTIFY without a Content-Type, or with one of the types taken.
    bool TakesBodyOf(const struct sip_msg* msg) const;
    sip::NotifyAnswer Unsupported() const;
    // The registration in use that the sender registered for the To user; 0
    // when none.
    int RegistrationFor(const struct sip_msg* msg) const;

    // NotifyContext
    bool HasTransferPartner(int id) const override;
    int FindRecentCall(const std::string& call_id_text) const override;

    ObjectOwner& m_engine;
    struct sip* m_stack = nullptr;
    struct sip_lsnr* m_listener = nullptr;
    KnownProxies m_proxies;
    // The NOTIFY body types taken, lower case.
    std::vector<std::pair<std::string, std::string>> m_notify_types;
    // Per slot, the id whose subscription was last seen; a new id is a new
    // subscription.
    std::array<int, 64> m_subscribed{};
};

// The parts of a received NOTIFY that its parser reads, by length.
NotifyMessage NotifyMessageOf(const struct sip_msg* msg);

}  // namespace service
}  // namespace telvane
