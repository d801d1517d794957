#include "requests/requests.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "base/engine_lock.h"
#include "calls/call_table.h"
#include "calls/object_owner.h"
#include "params/parameters.h"
#include "params/user_agent.h"
#include "requests/record.h"
#include "requests/uri_text.h"
#include "service/service_handlers.h"
#include "sip/header_text.h"
#include "sip/server_check.h"
#include "trace/trace.h"

namespace telvane {
namespace {

constexpr std::size_t kProxyBufferSize = 256;
constexpr int kDefaultProxyPort = 5060;
constexpr const char* kAccountSummaryEvent = "x-account-summary";
// How long a request waits for another name's TLS handshake to the same
// address: as long as the stack gives a request its answer.
constexpr std::int64_t kHandshakeWaitMs = 32000;

std::string LocalHostName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

std::string Lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::uint16_t SendPort(int proxy_port) {
    return proxy_port > 0 && proxy_port <= 65535 ? static_cast<std::uint16_t>(proxy_port)
                                                 : kDefaultProxyPort;
}

bool IsDottedIpv4(const std::string& host) {
    in_addr address{};
    return inet_pton(AF_INET, host.c_str(), &address) == 1;
}

bool IsLocalDomainName(const std::string& host) {
    constexpr std::string_view kLocal = ".local.";
    return host.size() > kLocal.size() && Lowered(host).ends_with(kLocal);
}

}  // namespace

// What one object has with the SIP stack.
struct Requests::Slot {
    std::unique_ptr<sip::ProxyLookup> lookup;
    std::vector<struct sa> addresses;  // the rest of the proxy's DNS answer
    struct sa target {};               // where the current request goes
    std::shared_ptr<sip::RegisterClient> registration;
    std::shared_ptr<sip::SubscriptionClient> subscription;
    std::shared_ptr<sip::OptionsRequest> check;
    bool refused_challenge = false;
    bool awaiting_handshake = false;  // in kSend, for a connection's certificate
    bool unsent_failure = false;      // `last` holds a failure still to be told

    bool HasRequest() const { return registration || subscription || check; }
};

Requests::Requests(ObjectOwner& engine, service::ServiceHandlers& service)
    : m_engine(engine), m_service(service), m_slots(CallTable::kSlots) {
    tmr_init(&m_reap_timer);
    tmr_init(&m_handshake_timer);
    for (int index = 0; index < CallTable::kSlots; ++index) {
        m_auth_targets[static_cast<std::size_t>(index)] = {this, index};
    }
}

Requests::~Requests() {
    Close();
}

int Requests::Open(struct sip* stack, struct dnsc* dns, sip::SipTls* tls) {
    m_tls = tls;
    if (m_tls) {
        m_tls->SetSettledHandler(
            [this] { tmr_start(&m_handshake_timer, 0, &Requests::OnHandshakeSettled, this); });
    }
    int error = 0;
    const std::string transport = Transport();
    const enum sip_transp kind = transport == "tls"   ? SIP_TRANSP_TLS
                                 : transport == "tcp" ? SIP_TRANSP_TCP
                                                      : SIP_TRANSP_UDP;
    m_stack = sip::RequestStack::Open(stack, dns, kind, &error);
    if (!m_stack) {
        TV_LOG(0, VRX_TRACE_DETAIL, "SIP event socket failed: %d", error);
        return error ? error : EINVAL;
    }
    ApplyProfile();
    return 0;
}

void Requests::Close() {
    if (m_tls) m_tls->SetSettledHandler(nullptr);
    m_tls = nullptr;
    tmr_cancel(&m_handshake_timer);
    if (m_routes) m_routes->Clear();
    for (Slot& slot : m_slots) slot = Slot{};
    tmr_cancel(&m_reap_timer);
    m_graveyard.clear();
    m_stack.reset();
}

void Requests::NoteReceived(const std::uint8_t* bytes, std::size_t length) {
    if (m_stack) {
        m_stack->NoteReceived(bytes, length, m_engine.params().Flag(VRX_PARAM_SERVER_CHECK_ON));
    }
}

void Requests::ApplyProfile() {
    if (!m_stack) return;
    std::string tags;
    for (const std::string& tag : SupportedOptionTags(m_engine.params())) {
        if (!tags.empty()) tags += ',';
        tags += tag;
    }
    m_stack->SetSupported(tags);
    std::string languages;
    for (const std::string& language : SupportedLanguages(m_engine.params())) {
        if (!languages.empty()) languages += ", ";
        languages += language;
    }
    m_stack->SetLanguages(languages);
    // A control character would end the header line and start another.
    std::string agent = UserAgentText(m_engine.params());
    std::erase_if(agent, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
    m_stack->SetUserAgent(agent);
    if (m_call_sender) m_call_sender->SetUserAgent(agent);
}

const char* Requests::Transport() const {
    return m_engine.transport_param();
}

std::string Requests::TargetTransport() const {
    // UDP is what a bare address means to the stack; the others must be said.
    const std::string name = Transport();
    return name == "udp" ? std::string() : ";transport=" + name;
}

bool Requests::Handles(const CallObject& object) {
    return object.kind == VRX_KIND_REGISTRATION || object.kind == VRX_KIND_SUBSCRIPTION ||
           object.kind == VRX_KIND_NETWORK_CHECK || object.kind == VRX_KIND_OUTGOING_CALL;
}

Requests::Slot& Requests::SlotOf(const CallObject& object) {
    return m_slots[static_cast<std::size_t>(object.slot)];
}

CallObject* Requests::Find(int id) {
    return m_engine.calls().Find(id);
}

int Requests::Run(CallObject& object, int state) {
    const int id = object.id();
    object.request_state = state;
    bool going = true;
    while (going) {
        switch (object.request_state) {
            case kStart:
                going = StartState(object);
                break;
            case kAskCallback:
                going = AskCallback(object);
                break;
            case kChooseTransport:
                going = ChooseTransport(object);
                break;
            case kResolve:
                going = Resolve(object);
                break;
            case kSend:
                going = Send(object);
                break;
            case kAfterFailure:
                going = AfterFailure(object);
                break;
            default:
                going = false;
                break;
        }
    }
    return id;
}

bool Requests::StartState(CallObject& object) {
    object.backoff_ms = m_engine.params().Number(VRX_PARAM_BACK_OFF_FIRST_MS);
    object.proxy_host.clear();
    object.events_on = true;
    object.callback_state = 0;
    object.proxy_port = kDefaultProxyPort;
    const auto& transports = m_engine.transports();
    object.local_sip_port = transports.empty() ? 0 : transports.front().port;
    object.request_sent = false;
    object.last.Clear();
    // Whatever the slot's earlier object sent from a port of its own is over.
    if (m_routes) m_routes->ForgetOwner(object.slot);
    object.request_state = kAskCallback;
    return true;
}

bool Requests::AskCallback(CallObject& object) {
    if (!object.proxy_callback) return false;
    const int id = object.id();
    char buffer[kProxyBufferSize] = {};
    object.proxy_host.copy(buffer, kProxyBufferSize - 1);
    int proxy_port = object.proxy_port;
    int local_port = object.local_sip_port;
    const LastResponse last = object.last;
    auto text = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
    const int result = object.proxy_callback(
        id, last.code, text(last.reason), last.warning_code, text(last.warning_host),
        text(last.warning_text), buffer, static_cast<int>(kProxyBufferSize), &proxy_port,
        &local_port, object.proxy_context, &object.callback_state);
    buffer[kProxyBufferSize - 1] = '\0';
    // The callback may have ended the object meanwhile.
    if (Find(id) != &object) return false;
    const bool may_wait = object.kind == VRX_KIND_REGISTRATION ||
                          object.kind == VRX_KIND_SUBSCRIPTION ||
                          object.kind == VRX_KIND_NETWORK_CHECK;
    if (result == ProxyCallback_OK || (result == ProxyCallback_RetryLater && may_wait)) {
        object.proxy_host = buffer;
        object.proxy_port = proxy_port;
        object.local_sip_port = local_port & 0xFFFF;
        if (result == ProxyCallback_RetryLater) {
            m_engine.BackOff(object);
            return false;
        }
        object.request_state = kResolve;
        return true;
    }
    // The callback gave up: the last failure is the call's end (a refused
    // call shows as busy from its code).
    Release(object);
    return false;
}

bool Requests::ChooseTransport(CallObject& object) {
    object.transport_index = m_engine.ChooseLocalPort(object.local_sip_port);
    // The port found, which the request names and leaves from.
    const auto& transports = m_engine.transports();
    if (static_cast<std::size_t>(object.transport_index) < transports.size()) {
        object.local_sip_port = transports[static_cast<std::size_t>(object.transport_index)].port;
    }
    object.request_state = kSend;
    return true;
}

bool Requests::Resolve(CallObject& object) {
    Slot& slot = SlotOf(object);
    slot.addresses.clear();
    slot.target = {};
    const std::uint16_t port = SendPort(object.proxy_port);
    if (IsDottedIpv4(object.proxy_host)) {
        sa_set_str(&slot.target, object.proxy_host.c_str(), port);
        object.request_state = kChooseTransport;
        return true;
    }
    const int id = object.id();
    auto answer = [this, id](std::vector<struct sa> addresses) {
        OnDnsAnswer(id, std::move(addresses));
    };
    // A host the engine will not put into a request goes back to the
    // callback as a name without addresses, which may then offer another.
    if (!sip::SafeHost(object.proxy_host)) {
        TV_LOG(id, VRX_TRACE_DETAIL, "Proxy host refused: not a host name or IPv4 address");
        slot.lookup = sip::ProxyLookup::NoAddress(answer);
        return false;
    }
    // A call's proxy in the local domain is found as the system finds local
    // hosts; the engine's DNS servers know nothing of such names.
    if (object.kind == VRX_KIND_OUTGOING_CALL && IsLocalDomainName(object.proxy_host)) {
        const std::optional<struct sa> address = sip::SystemHostAddress(object.proxy_host, port);
        if (!address) {
            TV_LOG(id, VRX_TRACE_DETAIL, "Host lookup of %s found nothing",
                   object.proxy_host.c_str());
            slot.lookup = sip::ProxyLookup::NoAddress(answer);
            return false;
        }
        TV_LOG(id, VRX_TRACE_ESSENTIAL, "Host lookup returns %s for %s",
               sip::AddressText(*address).c_str(), object.proxy_host.c_str());
        slot.target = *address;
        object.request_state = kChooseTransport;
        return true;
    }
    int error = 0;
    slot.lookup = sip::ProxyLookup::Start(m_stack->dns(), object.proxy_host, port, answer, &error);
    if (!slot.lookup) {
        TV_LOG(id, VRX_TRACE_DETAIL, "DNS lookup of %s failed to start: %d",
               object.proxy_host.c_str(), error);
        slot.lookup = sip::ProxyLookup::NoAddress(answer);
    }
    return false;
}

void Requests::OnDnsAnswer(int id, std::vector<struct sa> addresses) {
    std::lock_guard guard(m_engine.lock());
    CallObject* object = Find(id);
    if (!object) return;
    Slot& slot = SlotOf(*object);
    if (slot.lookup) Bury(std::shared_ptr<void>(std::move(slot.lookup)));
    if (addresses.size() >= 2) {
        for (int index = 0; index < CallTable::kSlots; ++index) {
            const CallObject& other = m_engine.calls().slot(index);
            if (&other == object || !other.in_use || other.kind != VRX_KIND_REGISTRATION ||
                other.status != VRX_REGISTERED || other.proxy_host != object->proxy_host) {
                continue;
            }
            sip::PreferAddress(addresses, m_slots[static_cast<std::size_t>(index)].target);
            break;
        }
    }
    if (addresses.empty()) {
        object->last.Clear();
        object->last.code = 503;
        object->last.reason = "Service Unavailable";
        object->last.warning_code = 499;
        object->last.warning_host = LocalHostName();
        object->last.warning_text = "No other DNS entries to try";
        Run(*object, kAfterFailure);
        return;
    }
    TV_LOG(id, VRX_TRACE_ESSENTIAL, "DNS returns %s for %s",
           sip::AddressListText(addresses).c_str(), object->proxy_host.c_str());
    slot.target = addresses.front();
    addresses.erase(addresses.begin());
    slot.addresses = std::move(addresses);
    Run(*object, kChooseTransport);
}

bool Requests::Send(CallObject& object) {
    SlotOf(object).refused_challenge = false;
    std::optional<sip::LocalPortRoutes::Sending> own_port;
    if (m_routes && object.transport_index != 0) {
        own_port.emplace(*m_routes, static_cast<std::uint16_t>(object.local_sip_port), object.slot);
    }
    // The connection that carries this request must show a certificate for
    // the proxy the callback named, not merely for the address it resolved
    // to. One that cannot is refused as the stack refuses a request.
    if (m_tls) {
        std::string refusal;
        switch (m_tls->ExpectServer(object.proxy_host, SlotOf(object).target, &refusal)) {
            case sip::SipTls::Admission::kRefused:
                EndHandshakeWait(object);
                RecordError(object, EPROTO);
                NoteRefusal(object, refusal);
                FailUnsentLater(object);
                return false;
            case sip::SipTls::Admission::kWait:
                AwaitHandshake(object);
                return false;
            case sip::SipTls::Admission::kGo:
                EndHandshakeWait(object);
                break;
        }
    }
    const bool going = SendOfKind(object);
    if (m_tls) m_tls->Sent();
    return going;
}

bool Requests::SendOfKind(CallObject& object) {
    switch (object.kind) {
        case VRX_KIND_REGISTRATION:
            return SendRegister(object);
        case VRX_KIND_SUBSCRIPTION:
            return SendSubscribe(object);
        case VRX_KIND_NETWORK_CHECK:
            return SendNetworkCheck(object);
        case VRX_KIND_OUTGOING_CALL:
            return SendInvite(object);
        default:
            break;
    }
    Release(object);
    return false;
}

bool Requests::AfterFailure(CallObject& object) {
    Slot& slot = SlotOf(object);
    // The failed request is detached from the object: nothing of it comes back.
    if (slot.registration) Bury(std::move(slot.registration));
    if (slot.subscription) Bury(std::move(slot.subscription));
    if (slot.check) Bury(std::move(slot.check));
    const int code = object.last.code;
    if ((code == 408 || code == 503) && !slot.addresses.empty()) {
        slot.target = slot.addresses.front();
        slot.addresses.erase(slot.addresses.begin());
        object.request_state = kChooseTransport;
        return true;
    }
    object.request_state = kAskCallback;
    return true;
}

void Requests::RetryTimerFired(CallObject& object) {
    if (object.end_requested) {
        Release(object);
        return;
    }
    Slot& slot = SlotOf(object);
    if (slot.awaiting_handshake) {
        // The connection never finished its handshake: the request fails
        // as one the stack gave up on would.
        slot.awaiting_handshake = false;
        RecordError(object, ETIMEDOUT);
        TellUnsentFailure(object);
        return;
    }
    if (slot.unsent_failure) {
        slot.unsent_failure = false;
        TellUnsentFailure(object);
        return;
    }
    Run(object, kResolve);
}

void Requests::AwaitHandshake(CallObject& object) {
    Slot& slot = SlotOf(object);
    // The wait runs from when it began, however many handshakes end
    // elsewhere and hand the request over again meanwhile.
    if (slot.awaiting_handshake) return;
    slot.awaiting_handshake = true;
    m_engine.StartTimer(object, kHandshakeWaitMs, TimerPurpose::kRetry);
}

void Requests::EndHandshakeWait(CallObject& object) {
    Slot& slot = SlotOf(object);
    if (!slot.awaiting_handshake) return;
    slot.awaiting_handshake = false;
    m_engine.calls().StopTimer(object);
}

void Requests::OnHandshakeSettled(void* arg) {
    auto* self = static_cast<Requests*>(arg);
    std::lock_guard guard(self->m_engine.lock());
    std::vector<int> waiting;
    for (int index = 0; index < CallTable::kSlots; ++index) {
        const Slot& slot = self->m_slots[static_cast<std::size_t>(index)];
        const CallObject& object = self->m_engine.calls().slot(index);
        if (slot.awaiting_handshake && object.in_use) waiting.push_back(object.id());
    }
    // Each asks again in turn: the first may open a connection that the
    // next ones then wait for.
    for (const int id : waiting) {
        if (CallObject* object = self->Find(id)) self->Run(*object, kSend);
    }
}

void Requests::FailUnsentLater(CallObject& object) {
    // Told on a later turn of the engine thread, as the stack tells the
    // failures of what it sent: a proxy callback that offers the same
    // proxy again is not asked from inside its own answer.
    SlotOf(object).unsent_failure = true;
    m_engine.StartTimer(object, 0, TimerPurpose::kRetry);
}

void Requests::TellUnsentFailure(CallObject& object) {
    switch (object.kind) {
        case VRX_KIND_REGISTRATION:
            RegisterFailed(object);
            return;
        case VRX_KIND_SUBSCRIPTION:
            SubscriptionClosed(object);
            return;
        case VRX_KIND_NETWORK_CHECK:
            m_engine.SetStatus(object, VRX_CALL_STAT_FAILED);
            Release(object);
            return;
        case VRX_KIND_OUTGOING_CALL:
            // As a call the stack ended before any answer: another address
            // or another proxy may still take it.
            m_engine.SetStatus(object, VRX_CALL_STAT_FAILED);
            if (object.proxy_callback) {
                Run(object, kAfterFailure);
            } else {
                Release(object);
            }
            return;
        default:
            Release(object);
            return;
    }
}

void Requests::RecordFailure(CallObject& object, int error) {
    RecordError(object, error);
    // libre ends every request queued on a connection whose handshake
    // failed with EPROTO.
    const std::string refusal =
        m_tls && error == EPROTO ? m_tls->RefusalFor(object.proxy_host) : std::string();
    if (!refusal.empty()) NoteRefusal(object, refusal);
}

void Requests::NoteRefusal(CallObject& object, const std::string& refusal) {
    object.last.reason = std::string(VRX_REASON_CERTIFICATE_REFUSED) + ": " + refusal;
    TV_LOG(object.id(), VRX_TRACE_ESSENTIAL, "%s", object.last.reason.c_str());
}

void Requests::Release(CallObject& object) {
    m_engine.EndAndFree(object);
}

// ---- Registrations -------------------------------------------------------

int Requests::KeepAliveSeconds() const {
    return std::max(0, m_engine.params().Int(VRX_PARAM_KEEP_ALIVE_SECONDS));
}

bool Requests::SendRegister(CallObject& object) {
    Slot& slot = SlotOf(object);
    const int id = object.id();
    const std::string target = sip::AddressText(slot.target);
    sip::RegisterSetup setup;
    setup.request_uri =
        "sip:" + target + ":" + std::to_string(sa_port(&slot.target)) + TargetTransport();
    setup.aor = UriText(object.user, object.proxy_host, object.proxy_port, Transport());
    setup.display_name = object.display_name;
    setup.contact_user = object.contact_user ? *object.contact_user : UriUser(object.user);
    setup.contact_host = object.contact_host;
    setup.contact_port = object.contact_port;
    setup.expires = object.registration_time;
    setup.keepalive_seconds = KeepAliveSeconds();
    sip::RegisterEvents events;
    events.allow_challenge = [this, id](const struct sip_msg* msg) {
        return AllowChallenge(id, msg);
    };
    events.registered = [this, id](const struct sip_msg* msg, bool authorized) {
        OnRegistered(id, msg, authorized);
    };
    events.removed = [this, id](const struct sip_msg* msg) { OnRemoved(id, msg); };
    events.retrying = [this, id](const struct sip_msg* msg, bool bound) {
        OnRegisterRetrying(id, msg, bound);
    };
    events.lapsed = [this, id] { OnRegistrationLapsed(id); };
    events.failed = [this, id](int error, const struct sip_msg* msg, bool refused) {
        OnRegisterFailed(id, error, msg, refused);
    };
    int error = 0;
    std::unique_ptr<sip::RegisterClient> client =
        sip::RegisterClient::Start(*m_stack, std::move(setup), &Requests::Credentials,
                                   CredentialsArg(object), std::move(events), &error);
    if (!client) {
        TV_LOG(id, VRX_TRACE_DETAIL, "REGISTER could not be sent: %d", error);
        Release(object);
        return false;
    }
    slot.registration = std::move(client);
    object.request_sent = true;
    return false;
}

bool Requests::AllowChallenge(int id, const struct sip_msg* msg) {
    std::lock_guard guard(m_engine.lock());
    const CallObject* object = Find(id);
    return object && ServerCheck(*object, msg);
}

void Requests::OnRegistered(int id, const struct sip_msg* msg, bool authorized) {
    std::lock_guard guard(m_engine.lock());
    CallObject* object = Find(id);
    if (!object) return;
    Slot& slot = SlotOf(*object);
    object->request_sent = false;
    if (!RealmAndServerCheck(*object, msg, authorized)) {
        RecordMessage(*object, msg);
        object->last.code = 403;
        object->last.reason = "Bad realm/server";
        m_engine.SetStatus(*object, VRX_UNREGISTERED);
        object->events_on = false;
        object->proxy_callback = nullptr;
        object->end_in_progress = true;
        if (slot.registration->RemoveBindings() != 0) Release(*object);
        return;
    }
    TV_LOG(id, VRX_TRACE_DETAIL, "onSuccess");
    RecordMessage(*object, msg);
    object->backoff_ms = m_engine.params().Number(VRX_PARAM_BACK_OFF_FIRST_MS);
    slot.target = msg->src;
    if (pl_isset(&msg->from.uri.user)) {
        object->user.assign(msg->from.uri.user.p, msg->from.uri.user.l);
    } else {
        object->user.clear();
    }
    if (object->end_requested) {
        if (slot.registration->RemoveBindings() != 0) Release(*object);
        return;
    }
    m_engine.SetStatus(*object, VRX_REGISTERED);
}

void Requests::OnRemoved(int id, const struct sip_msg*) {
    std::lock_guard guard(m_engine.lock());
    CallObject* object = Find(id);
    if (!object) return;
    TV_LOG(id, VRX_TRACE_DETAIL, "onRemoved");
    object->last.Clear();
    m_engine.SetStatus(*object, VRX_UNREGISTERED);
    Release(*object);
}

void Requests::OnRegisterRetrying(int id, const struct sip_msg* msg, bool bound) {
    std::lock_guard guard(m_engine.lock());
    CallObject* object = Find(id);
    if (!object) return;
    TV_LOG(id, VRX_TRACE_DETAIL, "onFailure, sending again after Retry-After");
    RecordMessage(*object, msg);
    // Still registered: the host hears of the refusal only if the binding
    // runs out before a retry is granted, or when the retries do.
    if (!bound) m_engine.SetStatus(*object, VRX_UNREGISTERED);
}

void Requests::OnRegistrationLapsed(int id) {
    std::lock_guard guard(m_engine.lock());
    CallObject* object = Find(id);
    if (!object) return;
    TV_LOG(id, VRX_TRACE_DETAIL, "binding ran out while the refresh waits for Retry-After");
    m_engine.SetStatus(*object, VRX_UNREGISTERED);
}

void Requests::OnRegisterFailed(int id, int error, const struct sip_msg* msg, bool refused) {
    std::lock_guard guard(m_engine.lock());
    CallObject* object = Find(id);
    if (!object) return;
    Slot& slot = SlotOf(*object);
    TV_LOG(id, VRX_TRACE_DETAIL, "onFailure");
    if (msg && msg->scode < 300) {
        TV_LOG(id, VRX_TRACE_DETAIL, "REGISTER accepted with no time for our binding");
    }
    if (msg) {
        RecordMessage(*object, msg);
    } else {
        RecordFailure(*object, error);
    }
    if (refused || slot.refused_challenge) {
        object->last.code = 403;
        object->last.reason = "Bad realm/server";
    }
    RegisterFailed(*object);
}

void Requests::RegisterFailed(CallObject& object) {
    Slot& slot = SlotOf(object);
    if (slot.registration) Bury(std::move(slot.registration));
    object.request_sent = false;
    m_engine.SetStatus(object, VRX_UNREGISTERED);
    if (object.end_in_progress) {
        Release(object);
    } else if (object.proxy_callback) {
        Run(object, kAfterFailure);
    } else {
        m_engine.SetStatus(object, VRX_REGISTRATION_FAILED);
        Release(object);
    }
}

int Requests::RefreshNow(CallObject& object, int registration_time) {
    if (registration_time > 0) object.registration_time = registration_time;
    Slot& slot = SlotOf(object);
    if (!slot.registration) return VRX_SUCCESS;
    slot.registration->RefreshNow(object.registration_time);
    return VRX_SUCCESS;
}

const CallObject* Requests::RegistrationFor(const struct sa& source, const std::string& user) {
    for (int index = 0; index < CallTable::kSlots; ++index) {
        const CallObject& object = m_engine.calls().slot(index);
        const Slot& slot = m_slots[static_cast<std::size_t>(index)];
        if (object.in_use && object.kind == VRX_KIND_REGISTRATION && slot.registration &&
            slot.registration->registered() && sa_cmp(&slot.target, &source, SA_ALL) &&
            UriUser(object.user) == user) {
            return &object;
        }
    }
    return nullptr;
}

// ---- Subscriptions and the network check ---------------------------------

bool Requests::SendSubscribe(CallObject& object) {
    Slot& slot = SlotOf(object);
    const int id = object.id();
    const std::string target = sip::AddressText(slot.target);
    const std::string user = UriUser(object.user);
    sip::SubscribeSetup setup;
    setup.request_uri = "sip:" + (user.empty() ? "" : user + "@") + target + ":" +
                        std::to_string(sa_port(&slot.target)) + TargetTransport();
    setup.from_uri = UriText(object.user, m_stack->LocalAddressToward(slot.target),
                             object.local_sip_port, Transport());
    setup.event = object.event;
    // Below 0: the stack's default time. Its own refresh comes before expiry,
    // so a refresh interval is kept but not applied.
    setup.expires = object.subscription_time < 0 ? 3600 : object.subscription_time;
    setup.contact_user = user.empty() ? "map" : user;
    if (object.event == kAccountSummaryEvent) setup.accept = "application/x-simple-account-summary";
    sip::SubscriptionEvents events;
    events.notify = [this, id](const struct sip_msg* msg) { return OnNotify(id, msg); };
    events.closed = [this, id](int error, const struct sip_msg* msg) {
        OnSubscriptionClosed(id, error, msg);
    };
    int error = 0;
    std::unique_ptr<sip::SubscriptionClient> client =
        sip::SubscriptionClient::Start(*m_stack, std::move(setup), &Requests::Credentials,
                                       CredentialsArg(object), std::move(events), &error);
    if (!client) {
        TV_LOG(id, VRX_TRACE_DETAIL, "SUBSCRIBE could not be sent: %d", error);
        Release(object);
        return false;
    }
    slot.subscription = std::move(client);
    object.request_sent = true;
    return false;
}

sip::NotifyAnswer Requests::OnNotify(int id, const struct sip_msg* msg) {
    std::lock_guard guard(m_engine.lock());
    CallObject* object = Find(id);
    if (!object) return {};
    object->request_sent = false;
    RecordMessage(*object, msg);
    return m_service.OnSubscriptionNotify(*object, msg);
}

void Requests::OnSubscriptionClosed(int id, int error, const struct sip_msg* msg) {
    std::lock_guard guard(m_engine.lock());
    CallObject* object = Find(id);
    if (!object) return;
    Slot& slot = SlotOf(*object);
    TV_LOG(id, VRX_TRACE_DETAIL, "onTerminated");
    if (msg) {
        RecordMessage(*object, msg);
    } else if (error) {
        RecordFailure(*object, error);
    }
    if (slot.refused_challenge) {
        object->last.code = 403;
        object->last.reason = "Bad realm/server";
    }
    SubscriptionClosed(*object);
}

void Requests::SubscriptionClosed(CallObject& object) {
    Slot& slot = SlotOf(object);
    if (slot.subscription) Bury(std::move(slot.subscription));
    object.request_sent = false;
    if (object.proxy_callback) {
        Run(object, kAfterFailure);
    } else {
        Release(object);
    }
}

bool Requests::SendInvite(CallObject& object) {
    Slot& slot = SlotOf(object);
    const std::string target = sip::AddressText(slot.target);
    // The request URI is also the To: the destination at the address the
    // proxy's name gave, so that libre sends it there and looks up nothing.
    const std::string request_uri =
        UriText(object.destination, target, sa_port(&slot.target), Transport());
    const std::string local_address = m_stack->LocalAddressToward(slot.target);
    const std::string from_uri =
        UriText(object.user, local_address, object.local_sip_port, Transport());
    // The service's rate tag joins the profile's option tags; a tag the
    // program set that is not a token would end the header.
    const Parameters& params = m_engine.params();
    const bool rate_tag = params.Int(VRX_PARAM_OFFER_RATE_INFO) != 0 &&
                          sip::SafeToken(params.Text(VRX_PARAM_RATE_INFO_TAG));
    const std::string headers =
        m_stack->CommonHeaders(rate_tag ? params.Text(VRX_PARAM_RATE_INFO_TAG) : "");
    if (!m_call_sender ||
        !m_call_sender->SendInvite(object, request_uri, local_address, from_uri, headers)) {
        Release(object);
    }
    return false;
}

bool Requests::SendNetworkCheck(CallObject& object) {
    Slot& slot = SlotOf(object);
    const int id = object.id();
    const std::string target = sip::AddressText(slot.target);
    const std::string user = UriUser(object.user);
    const std::string request_uri = "sip:" + user + "@" + target + ":" +
                                    std::to_string(sa_port(&slot.target)) + TargetTransport();
    const std::string to_uri =
        UriText(object.user, object.proxy_host, object.proxy_port, Transport());
    const std::string from_uri = UriText(object.user, m_stack->LocalAddressToward(slot.target),
                                         object.local_sip_port, Transport());
    int error = 0;
    std::unique_ptr<sip::OptionsRequest> request = sip::OptionsRequest::Start(
        *m_stack, request_uri, to_uri, from_uri,
        [this, id](int error, const struct sip_msg* msg) { OnCheckDone(id, error, msg); }, &error);
    if (!request) {
        TV_LOG(id, VRX_TRACE_DETAIL, "OPTIONS could not be sent: %d", error);
        Release(object);
        return false;
    }
    slot.check = std::move(request);
    object.request_sent = true;
    return false;
}

void Requests::OnCheckDone(int id, int error, const struct sip_msg* msg) {
    std::lock_guard guard(m_engine.lock());
    CallObject* object = Find(id);
    if (!object) return;
    Slot& slot = SlotOf(*object);
    if (slot.check) Bury(std::move(slot.check));
    object->request_sent = false;
    if (msg) {
        RecordMessage(*object, msg);
    } else {
        RecordFailure(*object, error);
    }
    const bool answered = msg && msg->scode >= 200 && msg->scode < 300;
    m_engine.SetStatus(*object, answered ? VRX_CALL_STAT_SUCEEDED : VRX_CALL_STAT_FAILED);
    Release(*object);
}

// ---- Ending and releasing -------------------------------------------------

bool Requests::End(CallObject& object) {
    Slot& slot = SlotOf(object);
    if (slot.lookup) {
        Bury(std::shared_ptr<void>(std::move(slot.lookup)));
        return false;
    }
    switch (object.kind) {
        case VRX_KIND_REGISTRATION:
            if (slot.registration && slot.registration->registered()) {
                return slot.registration->RemoveBindings() == 0;
            }
            if (slot.registration && slot.registration->in_flight()) {
                object.end_requested = true;
                return true;
            }
            return false;
        case VRX_KIND_SUBSCRIPTION:
        case VRX_KIND_NETWORK_CHECK:
            // A SUBSCRIBE with no answer yet is withdrawn now; the answer to
            // the withdrawal ends the object.
            if (slot.subscription && object.request_sent && slot.subscription->Withdraw()) {
                return true;
            }
            if (!slot.subscription && !slot.check) return false;
            // Dropping the subscription unsubscribes (or withdraws the
            // SUBSCRIBE on its way); the object ends here.
            if (slot.subscription) Bury(std::move(slot.subscription));
            if (slot.check) Bury(std::move(slot.check));
            object.last.Clear();
            Release(object);
            return true;
        default:
            return false;
    }
}

void Requests::Forget(CallObject& object) {
    Slot& slot = m_slots[static_cast<std::size_t>(object.slot)];
    if (slot.lookup) Bury(std::shared_ptr<void>(std::move(slot.lookup)));
    if (slot.registration) Bury(std::move(slot.registration));
    if (slot.subscription) Bury(std::move(slot.subscription));
    if (slot.check) Bury(std::move(slot.check));
    slot = Slot{};
}

void Requests::Bury(std::shared_ptr<void> handle) {
    m_graveyard.push_back(std::move(handle));
    tmr_start(&m_reap_timer, 0, &Requests::OnReap, this);
}

void Requests::OnReap(void* arg) {
    auto* self = static_cast<Requests*>(arg);
    std::lock_guard guard(self->m_engine.lock());
    std::vector<std::shared_ptr<void>> graveyard;
    graveyard.swap(self->m_graveyard);
}

// ---- Checks and credentials ------------------------------------------------

bool Requests::ServerCheck(const CallObject& object, const struct sip_msg* msg) const {
    const Parameters& params = m_engine.params();
    if (!object.password || !params.Flag(VRX_PARAM_SERVER_CHECK_ON)) return true;
    return sip::ServerCheckMessage(object.id(), msg, params.Text(VRX_PARAM_SERVER_CHECK_PREFIX));
}

bool Requests::RealmAndServerCheck(const CallObject& object, const struct sip_msg* msg,
                                   bool authorized) const {
    if (!object.password) return true;
    if (m_engine.params().Flag(VRX_PARAM_REALM_CHECK_ON) && !authorized) {
        TV_LOG(object.id(), VRX_TRACE_DETAIL,
               "Checking realm but no ProxyAuthorization/Authorization");
        return false;
    }
    return ServerCheck(object, msg);
}

void* Requests::CredentialsArg(const CallObject& object) {
    return &m_auth_targets[static_cast<std::size_t>(object.slot)];
}

int Requests::Credentials(char** user, char** password, const char* realm, void* arg) {
    const auto* target = static_cast<const AuthTarget*>(arg);
    Requests& self = *target->owner;
    std::lock_guard guard(self.m_engine.lock());
    const CallObject& object = self.m_engine.calls().slot(target->slot);
    Slot& slot = self.m_slots[static_cast<std::size_t>(target->slot)];
    if (!object.in_use || !object.password) return EAUTH;
    const Parameters& params = self.m_engine.params();
    // A REGISTER's challenger was checked before its challenge came here;
    // a SUBSCRIBE's is the one the stack saw last.
    if (object.kind != VRX_KIND_REGISTRATION && object.password &&
        params.Flag(VRX_PARAM_SERVER_CHECK_ON)) {
        const sip::ChallengeSeen& seen = self.m_stack->last_challenge();
        std::string checked;
        const auto result = sip::CheckServerText(
            seen.user_agent, seen.server, params.Text(VRX_PARAM_SERVER_CHECK_PREFIX), &checked);
        if (result == sip::ServerCheckResult::kNoHeader) {
            TV_LOG(object.id(), VRX_TRACE_DETAIL, "Checking server but no Server or UserAgent");
        } else if (result == sip::ServerCheckResult::kWrongStart) {
            TV_LOG(object.id(), VRX_TRACE_DETAIL,
                   "Server/UserAgent \"%s\" should start with \"%s\"", checked.c_str(),
                   params.Text(VRX_PARAM_SERVER_CHECK_PREFIX).c_str());
        }
        if (result != sip::ServerCheckResult::kPassed) {
            slot.refused_challenge = true;
            return EAUTH;
        }
    }
    if (params.Flag(VRX_PARAM_REALM_CHECK_ON) &&
        Lowered(realm ? realm : "") != params.Text(VRX_PARAM_REALM)) {
        TV_LOG(object.id(), VRX_TRACE_DETAIL, "No credentials for realm \"%s\"",
               realm ? realm : "");
        slot.refused_challenge = true;
        return EAUTH;
    }
    const std::string name = UriUser(object.user);
    int err = str_dup(user, name.c_str());
    if (!err) err = str_dup(password, object.password->c_str());
    return err;
}

}  // namespace telvane
