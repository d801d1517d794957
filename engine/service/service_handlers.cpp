/*
 * Connects the service's SIP traffic to the engine. A request listener answers OPTIONS and
 * out-of-dialog NOTIFYs; a NOTIFY is accepted only from a proxy that NoteSent has recorded from
 * outgoing datagrams, and it is tied to a registration by sender and To user. NOTIFYs within
 * subscriptions arrive through OnSubscriptionNotify, which filters them by Subscription-State.
 * Both paths check the body type against m_notify_types, parse through ParseNotify with this
 * object as its context, and queue the outcome.
 */
#include "service/service_handlers.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <string_view>

#include "base/libre.h"
#include "calls/call_table.h"
#include "calls/object_owner.h"
#include "events/event_queue.h"
#include "params/parameters.h"
#include "service/service_events.h"
#include "sip/header_text.h"
#include "trace/trace.h"

namespace telvane::service {
namespace {

// m_subscribed keeps one entry per call-table slot, so the two sizes must match.
static_assert(CallTable::kSlots == 64, "one subscription mark per slot");

// Engine parameter: the name of the rate header.

std::string_view View(const struct pl& text) {
    // A pl with no pointer becomes an empty view, so unset headers read as empty.
    return text.p ? std::string_view(text.p, text.l) : std::string_view{};
}

bool ToSockaddr(const struct sa& address, sockaddr_in* out) {
    // Only IPv4 sources convert; any other family makes callers treat the sender as unknown.
    if (sa_af(&address) != AF_INET) return false;
    *out = address.u.in;
    return true;
}

std::string SourceText(const struct sip_msg* msg) {
    char text[64] = "";
    re_snprintf(text, sizeof text, "%J", &msg->src);
    return text;
}

// NOTIFY bodies taken whatever was subscribed: the service's events and a
// transfer's progress.
constexpr std::pair<const char*, const char*> kServiceNotifyTypes[] = {
    {"application", "simple-message-summary"},
    {"application", "p-ucf"},
    {"application", "x-simple-call-detail"},
    {"application", "x-simple-account-summary"},
    {"message", "sipfrag"},
};

std::string Lowered(std::string_view text) {
    std::string lowered(text);
    // Casting through unsigned char keeps tolower defined for bytes above 127.
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lowered;
}

// A user text as it goes into a URI: without a scheme prefix ("tel:").
std::string_view UserPart(std::string_view user) {
    const std::size_t colon = user.find(':');
    // Only the first colon splits: "tel:+4930" gives "+4930", and a text without a colon is kept
    // whole.
    return colon == std::string_view::npos ? user : user.substr(colon + 1);
}

}  // namespace

NotifyMessage NotifyMessageOf(const struct sip_msg* msg) {
    NotifyMessage message;
    if (const struct sip_hdr* event = sip_msg_hdr(msg, SIP_HDR_EVENT)) {
        // The views point into the message's headers and buffer, which must outlive the returned
        // NotifyMessage.
        message.event = EventPackage(View(event->val));
    }
    message.type = View(msg->ctyp.type);
    message.subtype = View(msg->ctyp.subtype);
    if (msg->mb) {
        const std::size_t left = mbuf_get_left(msg->mb);
        message.body = std::string_view(reinterpret_cast<const char*>(mbuf_buf(msg->mb)), left);
        // The body is the buffer's unread part; an empty one leaves has_body false.
        message.has_body = left > 0;
    }
    return message;
}

ServiceHandlers::~ServiceHandlers() {
    Close();
}

int ServiceHandlers::Listen(struct sip* stack) {
    // Closing first lets a second call replace the old listener; the type list is then reset to
    // the built-in types, so any types added earlier are dropped.
    Close();
    m_notify_types.clear();
    for (const auto& [type, subtype] : kServiceNotifyTypes) AcceptNotifyType(type, subtype);
    const int err = sip_listen(&m_listener, stack, true, &ServiceHandlers::OnRequest, this);
    if (err == 0) m_stack = stack;
    return err;
}

void ServiceHandlers::Close() {
    m_listener = static_cast<struct sip_lsnr*>(mem_deref(m_listener));
    m_stack = nullptr;
    m_proxies.Clear();
}

void ServiceHandlers::NoteSent(const sockaddr_in& destination, const std::uint8_t* bytes,
                               std::size_t length) {
    // Only a REGISTER, or a request to an address not yet known, teaches
    // anything; the rest of a call's requests are not read further.
    const std::string_view method = SentRequestMethod(bytes, length);
    // A datagram that is not a request (empty method) stops here, as does any non-REGISTER sent to
    // a proxy already known.
    if (method.empty() || (method != "REGISTER" && m_proxies.Knows(destination))) return;
    bool is_register = false;
    std::string user;
    if (ReadSentRequest(bytes, length, &is_register, &user)) {
        m_proxies.Note(destination, is_register, user);
    }
}

bool ServiceHandlers::AcceptNotifyType(std::string_view type, std::string_view subtype) {
    if (!sip::SafeToken(type) || !sip::SafeToken(subtype)) return false;
    // Lowering both parts before the duplicate check makes "Application/P-UCF" the same entry as
    // the built-in one.
    std::pair<std::string, std::string> entry{Lowered(type), Lowered(subtype)};
    if (std::find(m_notify_types.begin(), m_notify_types.end(), entry) == m_notify_types.end()) {
        m_notify_types.push_back(std::move(entry));
    }
    return true;
}

bool ServiceHandlers::TakesBodyOf(const struct sip_msg* msg) const {
    // A NOTIFY without a Content-Type is taken whatever its body.
    if (!pl_isset(&msg->ctyp.type)) return true;
    const std::pair<std::string, std::string> entry{Lowered(View(msg->ctyp.type)),
                                                    Lowered(View(msg->ctyp.subtype))};
    return std::find(m_notify_types.begin(), m_notify_types.end(), entry) != m_notify_types.end();
}

sip::NotifyAnswer ServiceHandlers::Unsupported() const {
    sip::NotifyAnswer answer{.code = 415, .accept = {}};
    // The Accept value lists every taken type in insertion order, for example
    // "application/simple-message-summary, application/p-ucf, ...".
    for (const auto& [type, subtype] : m_notify_types) {
        if (!answer.accept.empty()) answer.accept += ", ";
        answer.accept += type + "/" + subtype;
    }
    return answer;
}

sip::NotifyAnswer ServiceHandlers::OnSubscriptionNotify(CallObject& object,
                                                        const struct sip_msg* msg) {
    // Anything other than a NOTIFY gets the default answer without further reading.
    if (pl_strcmp(&msg->met, "NOTIFY") != 0) return {};
    if (!TakesBodyOf(msg)) return Unsupported();
    const int id = object.id();
    int& known = m_subscribed[static_cast<std::size_t>(object.slot)];
    // A slot reused by a new object holds a different id, so the first NOTIFY after reuse logs a
    // new subscription.
    if (known != id) {
        known = id;
        TV_LOG(id, VRX_TRACE_DETAIL, "onNewSubscription");
    }
    // Only an active or final state carries the service's news; a pending
    // or unknown state is taken and otherwise left alone.
    const struct sip_hdr* state = sip_msg_hdr(msg, SIP_HDR_SUBSCRIPTION_STATE);
    // Only the state token before any parameters is compared, so "active;expires=600" reads as
    // "active". A missing header gives an empty state, which is logged as an extension and left
    // unparsed.
    const std::string_view substate = state ? EventPackage(View(state->val)) : std::string_view{};
    if (EqualsNoCase(substate, "pending")) {
        TV_LOG(id, VRX_TRACE_DETAIL, "onUpdatePending");
        return {};
    }
    if (EqualsNoCase(substate, "active")) {
        TV_LOG(id, VRX_TRACE_DETAIL, "onUpdateActive");
    } else if (!EqualsNoCase(substate, "terminated")) {
        TV_LOG(id, VRX_TRACE_DETAIL, "onUpdateExtension");
        return {};
    }
    const NotifyOutcome outcome = ParseNotify(id, NotifyMessageOf(msg), *this);
    if (outcome.kind == NotifyOutcome::Kind::kRejected) return {.code = 400, .accept = {}};
    // The balance query has its answer: its end is no failure to retry.
    if (outcome.kind == NotifyOutcome::Kind::kBalance) object.proxy_callback = nullptr;
    QueueOutcome(m_engine.events(), outcome);
    return {};
}

void ServiceHandlers::ReadRate(CallObject& call, const struct sip_msg* response) {
    if (call.rate_reported || !response) return;
    const std::string& name = m_engine.params().Text(VRX_PARAM_RATE_HEADER_NAME);
    if (name.empty()) return;
    const struct sip_hdr* header = sip_msg_xhdr(response, name.c_str());
    if (!header) return;
    service::ReadRate(m_engine.events(), call, View(header->val));
}

bool ServiceHandlers::OnRequest(const struct sip_msg* msg, void* arg) {
    return static_cast<ServiceHandlers*>(arg)->HandleRequest(msg);
}

bool ServiceHandlers::HandleRequest(const struct sip_msg* msg) {
    if (pl_strcmp(&msg->met, "OPTIONS") == 0) {
        (void)sip_treply(nullptr, m_stack, msg, 200, "OK");
        return true;
    }
    // A NOTIFY with a To tag belongs to a subscription: the stack's
    // subscription listener takes it.
    if (pl_strcmp(&msg->met, "NOTIFY") != 0 || pl_isset(&msg->to.tag)) return false;
    (void)sip::ReplyToNotify(m_stack, msg, OutOfDialogNotify(msg));
    return true;
}

sip::NotifyAnswer ServiceHandlers::OutOfDialogNotify(const struct sip_msg* msg) {
    sockaddr_in source{};
    // The sender is checked first: an unknown or non-IPv4 source gets 403 before its body type is
    // looked at.
    if (!ToSockaddr(msg->src, &source) || !m_proxies.Knows(source)) {
        TV_LOG(0, VRX_TRACE_DETAIL, "NOTIFY from %s refused: not a proxy in use",
               SourceText(msg).c_str());
        return {.code = 403, .accept = {}};
    }
    if (!TakesBodyOf(msg)) return Unsupported();
    // When no registration matches, an id of 0 still goes to ParseNotify.
    const int id = RegistrationFor(msg);
    const NotifyOutcome outcome = ParseNotify(id, NotifyMessageOf(msg), *this);
    if (outcome.kind == NotifyOutcome::Kind::kRejected) return {.code = 400, .accept = {}};
    QueueOutcome(m_engine.events(), outcome);
    return {};
}

int ServiceHandlers::RegistrationFor(const struct sip_msg* msg) const {
    sockaddr_in source{};
    if (!ToSockaddr(msg->src, &source)) return 0;
    const std::string user(View(msg->to.uri.user));
    // KnownProxies must report the sender as registered for this user before any slot is searched.
    if (!m_proxies.Registered(source, user)) return 0;
    CallTable& calls = m_engine.calls();
    // The first in-use, registered registration whose user, without its scheme, equals the To user
    // wins; for example, an object user "tel:+4930" matches the To user "+4930".
    for (int slot = 0; slot < CallTable::kSlots; ++slot) {
        const CallObject& object = calls.slot(slot);
        if (object.in_use && object.kind == VRX_KIND_REGISTRATION &&
            object.status == VRX_REGISTERED && UserPart(object.user) == user) {
            return object.id();
        }
    }
    return 0;
}

bool ServiceHandlers::HasTransferPartner(int id) const {
    const CallObject* call = m_engine.calls().Find(id);
    // Find may return null for an unknown id; only call objects with a nonzero partner count.
    return call && call->IsCall() && call->transfer_partner != 0;
}

NotifyOutcome ServiceHandlers::ReadTransferNotify(const CallObject& call,
                                                  const struct sip_msg* msg) const {
    return ParseNotify(call.id(), NotifyMessageOf(msg), *this);
}

int ServiceHandlers::FindRecentCall(const std::string& call_id_text) const {
    return m_engine.calls().FindRecentCall(call_id_text);
}

}  // namespace telvane::service
