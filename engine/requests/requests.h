#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/libre.h"
#include "sip/dns_step.h"
#include "sip/local_port_routes.h"
#include "sip/options_request.h"
#include "sip/register_client.h"
#include "sip/request_stack.h"
#include "sip/sip_tls.h"
#include "sip/subscription_client.h"

namespace telvane {

class ObjectOwner;
struct CallObject;
namespace service {
class ServiceHandlers;
}

// The call side of the request state machine, served by the call sessions.
class CallSender {
  public:
    // Sends the call's INVITE to its request URI (the proxy's address),
    // which is also its To; false when it could not be sent.
    // `local_address` is the address the SIP stack sends from toward the
    // proxy, which From names and the SDP offer names too;
    // `common_headers` are the User-Agent and Supported lines.
    virtual bool SendInvite(CallObject& call, const std::string& request_uri,
                            const std::string& local_address, const std::string& from_uri,
                            const std::string& common_headers) = 0;
    // The User-Agent of the sessions' own messages (BYE, responses).
    virtual void SetUserAgent(const std::string& text) = 0;

  protected:
    ~CallSender() = default;
};

// The requests the engine starts for registrations, subscriptions and
// network checks: the per-object state machine that asks the proxy
// callback, resolves the proxy, sends, and after a failure moves to the
// next address or back to the callback; the SIP stack they use; and the
// handlers through which their answers come back. Everything runs under the
// engine lock.
class Requests {
  public:
    // Request states.
    enum State { kStart = 0, kAskCallback, kChooseTransport, kResolve, kSend, kAfterFailure };

    Requests(ObjectOwner& engine, service::ServiceHandlers& service);
    ~Requests();
    Requests(const Requests&) = delete;
    Requests& operator=(const Requests&) = delete;

    // On the engine's SIP stack, by the engine thread once it has built it;
    // `tls` is the stack's client context when SIP runs over TLS.
    int Open(struct sip* stack, struct dnsc* dns, sip::SipTls* tls = nullptr);
    // Outgoing calls go through this while it is set.
    void SetCallSender(CallSender* sender) { m_call_sender = sender; }
    // The requests of an object on a SIP port other than the main one are
    // noted here as they go, so that they leave from that port.
    void SetLocalPortRoutes(sip::LocalPortRoutes* routes) { m_routes = routes; }
    void Close();
    sip::RequestStack* stack() const { return m_stack.get(); }
    // Every datagram the stack received, before the stack handles it.
    void NoteReceived(const std::uint8_t* bytes, std::size_t length);
    // The User-Agent, Supported and Accept-Language texts from the
    // parameters as they are now, for every request from here on.
    void ApplyProfile();

    // True for the kinds whose requests are built here.
    static bool Handles(const CallObject& object);

    // Runs the state machine from `state`; returns the object's id.
    int Run(CallObject& object, int state);
    // The retry wait of an object has passed.
    void RetryTimerFired(CallObject& object);
    // Ends an object as Hangup does, once its end is marked. False when
    // nothing is on its way, so the caller releases it at once.
    bool End(CallObject& object);
    // Registration refresh now, with a new time when it is above 0.
    int RefreshNow(CallObject& object, int registration_time);
    // The registration that an INVITE from `source` for `user` came
    // through: live, and its last answer came from that same address.
    const CallObject* RegistrationFor(const struct sa& source, const std::string& user);
    // A request of the object ended without an answer (`error` from the
    // stack): 408 for a timeout, else 503, with the reason naming a refused
    // server certificate when that is why the connection closed.
    void RecordFailure(CallObject& object, int error);
    // The object's slot is being released: its SIP handles go too.
    void Forget(CallObject& object);

    // The challenger checks, for every request that carries a password:
    // the answer's User-Agent or Server must start with the server-check prefix
    // when the server check is on; with the realm check on, a 2xx must answer a
    // request that carried credentials.
    bool ServerCheck(const CallObject& object, const struct sip_msg* msg) const;
    bool RealmAndServerCheck(const CallObject& object, const struct sip_msg* msg,
                             bool authorized) const;
    // libre's credential handler and its argument for `object`: the
    // object's user and password, for the configured realm only.
    static sip_auth_h* CredentialsHandler() { return &Requests::Credentials; }
    void* CredentialsArg(const CallObject& object);

  private:
    struct Slot;
    struct AuthTarget {
        Requests* owner = nullptr;
        int slot = 0;
    };

    Slot& SlotOf(const CallObject& object);
    CallObject* Find(int id);

    bool StartState(CallObject& object);
    bool AskCallback(CallObject& object);
    bool ChooseTransport(CallObject& object);
    bool Resolve(CallObject& object);
    bool Send(CallObject& object);
    bool SendOfKind(CallObject& object);
    // The request stays in kSend until the TLS connection to its address,
    // made for another name, has ended its handshake; the retry timer
    // bounds the wait from when it began.
    void AwaitHandshake(CallObject& object);
    // The request goes, or is refused: it no longer waits.
    void EndHandshakeWait(CallObject& object);
    static void OnHandshakeSettled(void* arg);
    // A request that never reached the stack (`last` says why) fails as
    // the stack's failure of its kind is told.
    void FailUnsentLater(CallObject& object);
    void TellUnsentFailure(CallObject& object);
    // The server's certificate was refused: why, as the object's last
    // failure's reason.
    void NoteRefusal(CallObject& object, const std::string& refusal);
    bool AfterFailure(CallObject& object);
    void Release(CallObject& object);

    bool SendRegister(CallObject& object);
    bool SendSubscribe(CallObject& object);
    bool SendNetworkCheck(CallObject& object);
    bool SendInvite(CallObject& object);

    void OnDnsAnswer(int id, std::vector<struct sa> addresses);
    bool AllowChallenge(int id, const struct sip_msg* msg);
    void OnRegistered(int id, const struct sip_msg* msg, bool authorized);
    void OnRemoved(int id, const struct sip_msg* msg);
    void OnRegisterRetrying(int id, const struct sip_msg* msg, bool bound);
    void OnRegistrationLapsed(int id);
    void OnRegisterFailed(int id, int error, const struct sip_msg* msg, bool refused);
    // What follows a failed REGISTER once `last` holds its failure.
    void RegisterFailed(CallObject& object);
    sip::NotifyAnswer OnNotify(int id, const struct sip_msg* msg);
    void OnSubscriptionClosed(int id, int error, const struct sip_msg* msg);
    // What follows the end of a subscription once `last` holds its answer.
    void SubscriptionClosed(CallObject& object);
    void OnCheckDone(int id, int error, const struct sip_msg* msg);

    static int Credentials(char** user, char** password, const char* realm, void* arg);
    int KeepAliveSeconds() const;
    // The transport parameter of the URIs the engine builds.
    const char* Transport() const;
    // What a request URI to a resolved address adds to leave on it.
    std::string TargetTransport() const;

    // libre objects are dropped outside their own callbacks.
    void Bury(std::shared_ptr<void> handle);
    static void OnReap(void* arg);

    ObjectOwner& m_engine;
    service::ServiceHandlers& m_service;
    CallSender* m_call_sender = nullptr;
    sip::LocalPortRoutes* m_routes = nullptr;
    std::unique_ptr<sip::RequestStack> m_stack;
    sip::SipTls* m_tls = nullptr;
    std::vector<Slot> m_slots;
    std::array<AuthTarget, 64> m_auth_targets{};
    std::vector<std::shared_ptr<void>> m_graveyard;
    struct tmr m_reap_timer {};
    struct tmr m_handshake_timer {};
};

}  // namespace telvane
