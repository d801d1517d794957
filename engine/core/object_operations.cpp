#include <cstring>

#include "core/engine.h"
#include "requests/fixed_proxy.h"
#include "requests/requests.h"
#include "requests/uri_text.h"
#include "service/service_handlers.h"
#include "sip/header_text.h"
#include "trace/trace.h"

namespace telvane {
namespace {

const char* Text(const char* text) {
    return text ? text : "(null)";
}

// The common pattern of an operation on an existing object: lock,
// VRX_ERR_NOT_INITIALIZED before Init, the log line, the lookup
// (VRX_ERR_INVALID_CALL_ID), the action and, for
// operations that change SIP state, the wake-up step.
template <typename Act, typename... Args>
int OnObject(Engine& engine, int id, bool wake, Act&& act, const char* format, Args... args) {
    std::lock_guard guard(engine.lock());
    if (!engine.initialised()) return VRX_ERR_NOT_INITIALIZED;
    if (format) {
        // A format with no arguments still goes through "%s": a '%' in it is text.
        if constexpr (sizeof...(args) == 0)
            trace::Trace::Get().FormatLogLine(id, VRX_TRACE_API, "%s", format);
        else
            trace::Trace::Get().FormatLogLine(id, VRX_TRACE_API, format, args...);
    }
    CallObject* object = engine.calls().Find(id);
    if (!object) return VRX_ERR_INVALID_CALL_ID;
    const int result = act(*object);
    return wake ? engine.WakeUp(result) : result;
}

bool IsIncomingCall(const CallObject& object) {
    return object.kind == VRX_KIND_INCOMING_CALL;
}

// Every object the creating operations make starts its request state
// machine; the result is the object's id.
int StartRequest(Engine& engine, CallObject& object) {
    return engine.requests().Run(object, Requests::kStart);
}

void StoreExtensions(CallObject& object, const char* const* list) {
    object.required_extensions.clear();
    for (int i = 0; list && list[i] && i < 6; ++i) object.required_extensions.emplace_back(list[i]);
}

// Texts that go into request URIs and headers are sent as given or refused.
bool SafeOptional(const char* text, bool (*check)(std::string_view)) {
    return !text || check(text);
}

void LogRefusedText() {
    TV_LOG(0, VRX_TRACE_API, "refused: a text would break a SIP request");
}

const FixedProxy* AsFixed(VrxProxyCallback callback, void* context) {
    return callback == &FixedProxyCallback ? static_cast<const FixedProxy*>(context) : nullptr;
}

}  // namespace

int Engine::Call(int* out_id, const char* destination, VrxProxyCallback callback, void* context,
                 const char* user, const char* password, const char* display_name,
                 const char* const* required_extensions) {
    std::lock_guard guard(m_lock);
    if (const FixedProxy* fixed = AsFixed(callback, context)) {
        TV_LOG(0, VRX_TRACE_API, "Call(%s,%s,%d,%s,%s,%s...", Text(destination), Text(fixed->host),
               fixed->port, Text(user), MaskedSecret(password), Text(display_name));
    } else {
        TV_LOG(0, VRX_TRACE_API, "Call(?,%s,?,?,%s,%s,%s...", Text(destination), Text(user),
               MaskedSecret(password), Text(display_name));
    }
    if (!initialised()) return VRX_ERR_NOT_INITIALIZED;
    // The dialled text becomes the user part of the request URI and of To.
    const bool destination_safe = destination && sip::SafeHeaderText(destination) &&
                                  !UriUser(destination).empty() &&
                                  sip::SafeUriUser(UriUser(destination));
    bool extensions_safe = true;
    for (int i = 0; required_extensions && required_extensions[i] && i < 6; ++i) {
        extensions_safe = extensions_safe && sip::SafeToken(required_extensions[i]);
    }
    if (!destination_safe || !SafeOptional(user, sip::SafeUriUser) ||
        !SafeOptional(display_name, sip::SafeHeaderText) || !extensions_safe) {
        LogRefusedText();
        return VRX_FAILED;
    }
    CallObject* object = m_calls.Allocate();
    if (!object) return VRX_ERR_TOO_MANY_CALLS;
    object->destination = destination ? destination : "";
    object->proxy_callback = callback;
    object->proxy_context = context;
    object->user = user ? user : "";
    if (password) object->password = password;
    object->codec_list = password ? &m_codecs.preferred : &m_codecs.full;
    if (display_name) object->display_name = display_name;
    StoreExtensions(*object, required_extensions);
    object->kind = VRX_KIND_OUTGOING_CALL;
    if (m_call_sessions) {
        const int channel = m_call_sessions->PrepareOutgoing(*object);
        if (channel != 0) {
            m_calls.Free(*object);
            return channel;
        }
    }
    // Only now: a failed call's slot is free again, and its id names nothing.
    if (out_id) *out_id = object->id();
    return WakeUp(StartRequest(*this, *object));
}

int Engine::Register(int* out_id, VrxProxyCallback callback, void* context, const char* user,
                     const char* password, int registration_time, const char* display_name,
                     const char* const*, const char* contact_user, const char* contact_host,
                     int contact_port) {
    std::lock_guard guard(m_lock);
    if (!initialised()) return VRX_ERR_NOT_INITIALIZED;
    if (const FixedProxy* fixed = AsFixed(callback, context)) {
        TV_LOG(0, VRX_TRACE_API, "Register(%s,%d,%s,%s...", Text(fixed->host), fixed->port,
               Text(user), MaskedSecret(password));
    } else {
        TV_LOG(0, VRX_TRACE_API, "Register(?,?,?,%s,%s...", Text(user), MaskedSecret(password));
    }
    if (!SafeOptional(user, sip::SafeUriUser) || !SafeOptional(display_name, sip::SafeHeaderText) ||
        !SafeOptional(contact_user, sip::SafeUriUser) ||
        !SafeOptional(contact_host, sip::SafeHost)) {
        LogRefusedText();
        return VRX_FAILED;
    }
    CallObject* object = m_calls.Allocate();
    if (!object) return VRX_ERR_TOO_MANY_CALLS;
    if (out_id) *out_id = object->id();
    object->user = user ? user : "";
    if (password) object->password = password;
    if (display_name) object->display_name = display_name;
    object->registration_time = registration_time;
    if (contact_user) object->contact_user = contact_user;
    if (contact_host) object->contact_host = contact_host;
    object->contact_port = contact_port;
    object->proxy_callback = callback;
    object->proxy_context = context;
    object->kind = VRX_KIND_REGISTRATION;
    return WakeUp(StartRequest(*this, *object));
}

int Engine::Subscribe(int* out_id, VrxProxyCallback callback, void* context, const char* user,
                      const char* password, const char* event, const char* mime_type,
                      const char* mime_subtype, int subscription_time, int refresh_interval) {
    std::lock_guard guard(m_lock);
    if (const FixedProxy* fixed = AsFixed(callback, context)) {
        TV_LOG(0, VRX_TRACE_API, "Subscribe(%s,%d,%s,%s,%s...", Text(fixed->host), fixed->port,
               Text(user), MaskedSecret(password), Text(event));
    } else {
        TV_LOG(0, VRX_TRACE_API, "Subscribe(?,?,?,%s,%s,%s...", Text(user), MaskedSecret(password),
               Text(event));
    }
    if (!initialised()) return VRX_ERR_NOT_INITIALIZED;
    if (!SafeOptional(user, sip::SafeUriUser) || !event || !sip::SafeToken(event)) {
        LogRefusedText();
        return VRX_FAILED;
    }
    // NOTIFYs of the subscription are taken with bodies of its type.
    if (!mime_type || !mime_subtype || !m_service->AcceptNotifyType(mime_type, mime_subtype)) {
        LogRefusedText();
        return VRX_FAILED;
    }
    CallObject* object = m_calls.Allocate();
    if (!object) return VRX_ERR_TOO_MANY_CALLS;
    if (out_id) *out_id = object->id();
    object->event = event;
    object->proxy_callback = callback;
    object->proxy_context = context;
    object->user = user ? user : "";
    if (password) object->password = password;
    object->subscription_time = subscription_time;
    object->refresh_interval = refresh_interval;
    object->kind = VRX_KIND_SUBSCRIPTION;
    return WakeUp(StartRequest(*this, *object));
}

int Engine::CheckNetwork(int* out_id, VrxProxyCallback callback, void* context) {
    std::lock_guard guard(m_lock);
    if (!initialised()) return VRX_ERR_NOT_INITIALIZED;
    CallObject* object = m_calls.Allocate();
    if (!object) return VRX_ERR_TOO_MANY_CALLS;
    if (out_id) *out_id = object->id();
    object->proxy_callback = callback;
    object->proxy_context = context;
    object->user = "map";
    object->kind = VRX_KIND_NETWORK_CHECK;
    const int result = StartRequest(*this, *object);
    if (const FixedProxy* fixed = AsFixed(callback, context)) {
        TV_LOG(0, VRX_TRACE_API, "CheckNetwork(%s,%d) -> %d", Text(fixed->host), fixed->port,
               result);
    } else {
        TV_LOG(0, VRX_TRACE_API, "CheckNetwork(?,?,?) -> %d", result);
    }
    return WakeUp(result);
}

int Engine::Hangup(int id) {
    return OnObject(
        *this, id, true, [this](CallObject& o) { return EndObject(o); }, "Hangup(%d)", id);
}

int Engine::Ring(int id) {
    return OnObject(
        *this, id, true,
        [this](CallObject& o) -> int {
            if (!IsIncomingCall(o)) return VRX_ERR_INVALID_CALL_ID;
            o.taken = true;
            return m_call_sessions ? m_call_sessions->Ring(o) : VRX_ERR_INVALID_CALL_ID;
        },
        "Ring(%d)", id);
}

int Engine::Answer(int id) {
    return OnObject(
        *this, id, true,
        [this](CallObject& o) -> int {
            if (!IsIncomingCall(o)) return VRX_ERR_INVALID_CALL_ID;
            o.taken = true;
            return m_call_sessions ? m_call_sessions->Answer(o) : VRX_ERR_INVALID_CALL_ID;
        },
        "Answer(%d)", id);
}

int Engine::Reject(int id, int sip_code) {
    return OnObject(
        *this, id, true,
        [this, sip_code](CallObject& o) -> int {
            if (!IsIncomingCall(o)) return VRX_ERR_INVALID_CALL_ID;
            // Only a failure code turns a call down; a 2xx or a number
            // outside the status range would go out as a false answer.
            if (sip_code < 300 || sip_code > 699) return VRX_FAILED;
            o.taken = true;
            o.last.Clear();
            return m_call_sessions ? m_call_sessions->Reject(o, sip_code) : VRX_ERR_INVALID_CALL_ID;
        },
        "Reject(%d,%d)", id, sip_code);
}

int Engine::Hold(int id) {
    return OnObject(
        *this, id, true,
        [this](CallObject& o) -> int {
            if (!o.IsCall() || !m_call_sessions) return VRX_ERR_INVALID_CALL_ID;
            return m_call_sessions->SetHold(o, true);
        },
        "Hold(%d)", id);
}

int Engine::Unhold(int id) {
    return OnObject(
        *this, id, true,
        [this](CallObject& o) -> int {
            if (!o.IsCall() || !m_call_sessions) return VRX_ERR_INVALID_CALL_ID;
            return m_call_sessions->SetHold(o, false);
        },
        "Unhold(%d)", id);
}

int Engine::Redirect(int id, const char* destination) {
    return OnObject(
        *this, id, true,
        [this, destination](CallObject& o) -> int {
            if (!IsIncomingCall(o) || !m_call_sessions) return VRX_ERR_INVALID_CALL_ID;
            o.taken = true;
            return m_call_sessions->Redirect(o, destination ? destination : "");
        },
        "Redirect(%d,%s)", id, Text(destination));
}

int Engine::TransferBlind(int id, const char* destination) {
    return OnObject(
        *this, id, true,
        [this, destination](CallObject& o) -> int {
            if (!o.IsCall() || !m_call_sessions) return VRX_ERR_INVALID_CALL_ID;
            return m_call_sessions->TransferBlind(o, destination ? destination : "");
        },
        "Transfer(%d,%s)", id, Text(destination));
}

int Engine::TransferAttended(int id, int other_id) {
    return OnObject(
        *this, id, true,
        [this, other_id](CallObject& o) -> int {
            CallObject* other = m_calls.Find(other_id);
            if (!o.IsCall() || !other || !other->IsCall() || !m_call_sessions) {
                return VRX_ERR_INVALID_CALL_ID;
            }
            return m_call_sessions->TransferAttended(o, *other);
        },
        "Transfer(%d,%d)", id, other_id);
}

int Engine::CancelTransfer(int id) {
    return OnObject(
        *this, id, true,
        [this](CallObject& o) -> int {
            if (!o.IsCall()) return VRX_ERR_INVALID_CALL_ID;
            if (!m_call_sessions) return VRX_INCORRECT_CALL_STATE;
            return m_call_sessions->CancelTransfer(o);
        },
        "CancelTransfer(%d)", id);
}

int Engine::CanTransfer(int id) {
    return OnObject(
        *this, id, false,
        [](CallObject& o) -> int {
            return o.IsCall() ? o.transfer_capable : VRX_ERR_INVALID_CALL_ID;
        },
        nullptr);
}

int Engine::TouchTone(int id, int key) {
    return OnObject(
        *this, id, true,
        [key](CallObject& o) -> int {
            if (!o.IsCall()) return VRX_ERR_INVALID_CALL_ID;
            // The kit's answer is not passed on.
            if (o.call_state) media::SendDtmf(o.call_state->media, static_cast<char>(key));
            return VRX_SUCCESS;
        },
        "TouchTone(%d,'%c')", id, static_cast<char>(key));
}

int Engine::RegisterRefresh(int id, int registration_time) {
    std::lock_guard guard(m_lock);
    if (!initialised()) return VRX_ERR_NOT_INITIALIZED;
    CallObject* object = m_calls.Find(id);
    if (!object) return VRX_ERR_INVALID_CALL_ID;
    TV_LOG(id, VRX_TRACE_API, "RegisterRefresh(%d,%d)", id, registration_time);
    if (object->kind != VRX_KIND_REGISTRATION) return VRX_ERR_INVALID_CALL_ID;
    if (registration_time > 0) object->registration_time = registration_time;
    if (object->on_timer_list) {
        m_calls.StartTimer(*object, 0, object->timer_purpose);
        ArmTimers();
    } else {
        m_requests->RefreshNow(*object, registration_time);
    }
    return WakeUp(VRX_SUCCESS);
}

int Engine::GetCallStatus(int id) {
    return OnObject(
        *this, id, false, [](CallObject& o) -> int { return o.status; }, nullptr);
}

int Engine::ListCalls(int* out_ids, int capacity) {
    std::lock_guard guard(m_lock);
    if (!initialised()) return VRX_ERR_NOT_INITIALIZED;
    int count = 0;
    for (int index = 0; index < CallTable::kSlots; ++index) {
        const CallObject& object = m_calls.slot(index);
        if (!object.in_use || !object.events_on) continue;
        if (count >= capacity) return VRX_ERR_TOO_MANY_CALLS;
        if (out_ids) out_ids[count] = object.id();
        ++count;
    }
    return count;
}

int Engine::PlayTouchTones(const char* digits) {
    std::lock_guard guard(m_lock);
    if (!initialised()) return VRX_ERR_NOT_INITIALIZED;
    TV_LOG(0, VRX_TRACE_API, "PlayTouchTones(\"%s\")", Text(digits));
    if (digits && m_touch_tones && m_touch_tones->Play(digits)) WakeUp(0);
    return VRX_SUCCESS;
}

int Engine::StopPlayingTouchTones() {
    std::lock_guard guard(m_lock);
    if (m_touch_tones) m_touch_tones->Stop();
    return VRX_SUCCESS;
}

int Engine::NotSupportedWithId(int id) {
    return OnObject(
        *this, id, false, [](CallObject&) -> int { return VRX_ERR_NOT_SUPPORTED; }, nullptr);
}

int Engine::NotSupportedLocked() {
    std::lock_guard guard(m_lock);
    return VRX_ERR_NOT_SUPPORTED;
}

}  // namespace telvane
