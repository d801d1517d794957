/*
 * Answers the engine's proxy callback for a call or registration. The engine passes the handler as
 * the context, and ProxyCallback asks the handler's proxy selector which proxy to use given the
 * SIP code and the callback's state. When the selector wants the user told, a proxy-notice event
 * is queued on the handler, and OnProxyNoticeEvent later re-emits it as a GUI signal. A chosen
 * host and port are written back into the engine's buffer and port slot.
 */
#include <cstring>

#include "core/engine_text.h"
#include "core/gui_signals.h"
#include "core/program_events.h"
#include "core/voip_handler.h"
#include "trace/trace_log.h"

namespace {
// Turns a null C string into "" so the trace format never receives a null.
const char* Text(const char* text) {
    return text ? text : "";
}
}  // namespace

int spVoipHandler::ProxyCallback(int call_id, int sip_code, const char* reason, int warning_code,
                                 const char* warning_host, const char* warning_text,
                                 char* proxy_buffer, int proxy_buffer_size, int* proxy_port,
                                 int* our_sip_port, void* context, int* state) {
    trace_print(g_trace_log, TRACE_VOIP, TRACE_LEVEL_DETAIL,
                "ProxyCallback: call_id=%d, sip_code=%d, reason_str=\"%s\", warn_code=%d, "
                "warn_host=\"%s\", warn_text=\"%s\", proxy=\"%s\", proxy_length=%d, "
                "*proxy_port_ptr=%d, *our_SIP_port_ptr=%d, context=0x%p, *state_ptr=%d",
                call_id, sip_code, Text(reason), warning_code, Text(warning_host),
                Text(warning_text), proxy_buffer && proxy_buffer_size > 0 ? proxy_buffer : "",
                proxy_buffer_size, proxy_port ? *proxy_port : 0, our_sip_port ? *our_sip_port : 0,
                context, state ? *state : -1);
    // Without the context, the state slot or the port slot there is nothing to decide or write, so
    // the callback fails.
    if (context == nullptr || state == nullptr || proxy_port == nullptr)
        return ProxyCallback_Failed;
    auto* self = static_cast<spVoipHandler*>(context);
    // A call id equal to the stored registration id marks the registration rather than a call.
    const bool is_registration = call_id == self->m_registration_id.load();
    const spProxySelector::Answer answer = self->m_proxy.Choose(
        state, sip_code, is_registration, proxy_buffer ? proxy_buffer_size - 1L : -1L);
    if (answer.notice) {
        auto* notice = new wxThreadEvent(spEVT_PROXY_NOTICE, call_id);
        notice->SetInt(sip_code);
        // The event carries the call id as its id, the SIP code as its int and the decoded reason
        // as its string.
        notice->SetString(DecodeEngineText(reason));
        self->QueueEvent(notice);
    }
    if (!answer.has_proxy) {
        if (answer.result == ProxyCallback_Failed)
            trace_print(g_trace_log, TRACE_VOIP, TRACE_LEVEL_NOTICE,
                        "ProxyCallback: returns ProxyCallback_Failed");
        return answer.result;
    }
    const wxScopedCharBuffer host = answer.host.utf8_str();
    // The copy includes the terminating null, hence length() + 1.
    std::memcpy(proxy_buffer, host.data(), host.length() + 1);
    *proxy_port = static_cast<int>(answer.port);
    trace_print(g_trace_log, TRACE_VOIP, TRACE_LEVEL_NOTICE,
                "ProxyCallback: returns %s with proxy %s:%d",
                answer.result == ProxyCallback_OK ? "ProxyCallback_OK" : "ProxyCallback_RetryLater",
                host.data(), *proxy_port);
    return answer.result;
}

void spVoipHandler::OnProxyNoticeEvent(wxThreadEvent& event) {
    // Forwards the queued notice's call id, SIP code and reason to the GUI signal's listeners.
    GetGuiSignals().m_sig_proxy_notice.emit(event.GetId(), event.GetInt(), event.GetString());
}
