/*
 * Receives engine events on the GUI thread and turns them into hub signals. The engine's wake-up
 * callback, possibly on another thread, only queues an event to the adapter; its handler runs
 * ProcessEvents, which calls the listener functions bound in BindListener with the adapter as
 * context. Each handler logs the event, then matches its id against the registration id, the call
 * slot or the pending balance query and ignores the rest; a matching event updates that tracked
 * state, records the current proxy as last known good after a success, and emits the signal the
 * windows listen to.
 */
#include "core/engine_text.h"
#include "core/gui_signals.h"
#include "core/money_format.h"
#include "core/program_events.h"
#include "core/settings_access.h"
#include "core/string_resource.h"
#include "core/voip_handler.h"
#include "trace/trace_log.h"

namespace {

// Logs need a string for every %s, so a null engine text becomes empty.
const char* Text(const char* text) {
    return text ? text : "";
}

// True for empty text as well, so an empty caller number counts as digits.
bool AllDigits(const wxString& text) {
    for (wxUniChar c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Engine statuses with which our call slot does not count as taken by a
// call in progress (registration, transfer and check results).
bool IsSetUpInProgress(int status) {
    // CallSlotBusyForIncoming uses this to reject an incoming call with 486 while the slot's call
    // has such a status.
    return status < VRX_CALL_STAT_ANSWERED || status > VRX_CALL_STAT_TRANSFER_CANCELED ||
           status == VRX_REGISTERED || status == VRX_UNREGISTERED ||
           status == VRX_REGISTRATION_FAILED || status == VRX_CALL_STAT_TRANSFERRING ||
           status == VRX_CALL_STAT_SUCEEDED;
}

}  // namespace

void spVoipHandler::BindListener() {
    // The lambdas capture nothing and recover the adapter from the context pointer set here, which
    // must stay valid while the engine can deliver events.
    m_listener.context = this;
    m_listener.OnIncomingCall = [](void* self, int call_id, const VrxIncomingCallEvent* event) {
        static_cast<spVoipHandler*>(self)->OnIncomingCall(call_id, event);
    };
    m_listener.OnCallStatus = [](void* self, int call_id, int status, int sip_code,
                                 const char* reason, int warning_code, const char* warning_host,
                                 const char* warning_text) {
        static_cast<spVoipHandler*>(self)->OnCallStatus(call_id, status, sip_code, reason,
                                                        warning_code, warning_host, warning_text);
    };
    m_listener.OnHoldStatus = [](void* self, int call_id, int flags) {
        static_cast<spVoipHandler*>(self)->OnHoldStatus(call_id, flags);
    };
    m_listener.OnVoicemailStatus = [](void* self, int id, int waiting, int new_messages,
                                      int old_messages) {
        static_cast<spVoipHandler*>(self)->OnVoicemailStatus(id, waiting, new_messages,
                                                             old_messages);
    };
    m_listener.OnUcfStatus = [](void* self, int id, int enabled) {
        static_cast<spVoipHandler*>(self)->OnUcfStatus(id, enabled);
    };
    m_listener.OnEngineNotify = [](void* self, int id, const char* event, const char* mime_type,
                                   const char* mime_subtype, const char* contents) {
        static_cast<spVoipHandler*>(self)->OnEngineNotify(id, event, mime_type, mime_subtype,
                                                          contents);
    };
    m_listener.OnRendezvousStatus = [](void* self, int added, const char* name,
                                       const char* description, const char* address, int port) {
        static_cast<spVoipHandler*>(self)->OnRendezvousStatus(added, name, description, address,
                                                              port);
    };
    m_listener.OnBalanceQueryResult = [](void* self, int query_id, const VrxBalanceEvent* event) {
        static_cast<spVoipHandler*>(self)->OnBalanceQueryResult(query_id, event);
    };
    m_listener.OnRateInfo = [](void* self, int call_id, const VrxRateInfoEvent* event) {
        static_cast<spVoipHandler*>(self)->OnRateInfo(call_id, event);
    };
    m_listener.OnCallDetail = [](void* self, int code, const void* block) {
        static_cast<spVoipHandler*>(self)->OnCallDetail(code, block);
    };
}

std::atomic<spVoipHandler*> spVoipHandler::s_wake_up_target{nullptr};

void spVoipHandler::EngineWakeUpCallback() {
    // Any thread, engine lock held: only queue the hand-over.
    spVoipHandler* target = s_wake_up_target.load();
    // QueueEvent takes ownership of the event and posts it to the GUI thread, where OnEngineWakeUp
    // handles it; while no target is set, wake-ups are dropped.
    if (target != nullptr) target->QueueEvent(new wxThreadEvent(spEVT_ENGINE_WAKEUP, -1));
}

void spVoipHandler::OnEngineWakeUp(wxThreadEvent&) {
    m_engine->ProcessEvents();
}

void spVoipHandler::StoreLastKnownGoodProxy() {
    // Saves the selector's current index, 0 for the primary or 1 for the backup proxy, as the last
    // known good proxy.
    g_settings.SetInt(SID_LAST_KNOWN_GOOD_PROXY, m_proxy.GetCurrentIndex());
}

wxString spVoipHandler::BalanceText(int balance, const wxString& currency,
                                    const wxString& mask) const {
    // The mask is trimmed before formatting; the currency and a space are put in front only when
    // the show-currency setting is on.
    const wxString money = FormatMoney(balance, wxString(mask).Strip(wxString::both));
    return SettingBool(SID_SHOW_CURRENCY) ? currency + " " + money : money;
}

bool spVoipHandler::CallSlotBusyForIncoming() const {
    // False when the slot is free; otherwise asks the engine for the status of the slot's call.
    return m_call_slot != -1 && IsSetUpInProgress(m_engine->GetCallStatus(m_call_slot));
}

void spVoipHandler::OnIncomingCall(int call_id, const VrxIncomingCallEvent* event) {
    trace_print(g_trace_log, TRACE_VOIP, TRACE_LEVEL_ESSENTIAL,
                "Incoming Call: call_id=%d, source_address=\"%s\", caller_name=\"%s\", "
                "caller_id=\"%s\", caller_ip=\"%s\", register_call_id=%d, response_timeout=%d",
                call_id, Text(event->source_address), Text(event->caller_name),
                Text(event->caller_id), Text(event->caller_ip_address), event->registration_id,
                event->response_timeout);
    // Registration id 0 marks a call not tied to a registration; any other id must be ours, else
    // the call is rejected with 488.
    if (event->registration_id != 0 && event->registration_id != m_registration_id.load()) {
        trace_print(g_trace_log, TRACE_VOIP, TRACE_LEVEL_ESSENTIAL,
                    "Incoming Call: call_id does not match the register id and is not 0, call "
                    "rejected.");
        m_engine->Reject(call_id, 488);
        return;
    }
    if (CallSlotBusyForIncoming()) {
        trace_print(g_trace_log, TRACE_VOIP, TRACE_LEVEL_ESSENTIAL,
                    "Incoming Call: Call set-up in progress locally. Call rejected.");
        m_engine->Reject(call_id, 486);
        return;
    }
    // Caller id and name arrive as engine text and are decoded before any comparison.
    wxString number = DecodeEngineText(event->caller_id);
    wxString name = DecodeEngineText(event->caller_name);
    // An anonymous caller gets the anonymous text and no number; an "Unknown" name gets the
    // unknown text, dropped when the number is all digits so the number shows alone.
    if (name == "Anonymous") {
        name = GetStringResource().Get("ID_STR_ANONYMOUS_CALLER");
        number.clear();
    } else if (name == "Unknown") {
        name = GetStringResource().Get("ID_STR_UNKNOWN_CALLER");
        if (AllDigits(number)) name.clear();
    }
    // A number with any non-digit is discarded; caller id "555-1234" gives an empty number, and
    // with no name the caller becomes the unknown text.
    if (!AllDigits(number)) number.clear();
    if (number.empty() && name.empty()) name = GetStringResource().Get("ID_STR_UNKNOWN_CALLER");
    // Any call still in the slot here is also rejected as busy; only a free slot takes the
    // incoming call and counts it active.
    if (m_call_slot != -1) {
        trace_print(g_trace_log, TRACE_VOIP, TRACE_LEVEL_ESSENTIAL,
                    "Incoming Call: Can't take more calls, call rejected.");
        m_engine->Reject(call_id, 486);
        return;
    }
    m_call_slot = call_id;
    ++m_active_calls;
    GetGuiSignals().m_sig_incoming_call.emit(call_id, number, name);
}

void spVoipHandler::OnCallStatus(int call_id, int status, int sip_code, const char* reason,
                                 int warning_code, const char* warning_host,
                                 const char* warning_text) {
    trace_print(g_trace_log, TRACE_VOIP, TRACE_LEVEL_ESSENTIAL,
                "Call Status: call_id=%d, status=%d(%s), sip_code=%d, reason=\"%s\", "
                "warn_code=%d, warn_host=\"%s\", warn_text=\"%s\"",
                call_id, status, GetResultCodeName(status), sip_code, Text(reason), warning_code,
                Text(warning_host), Text(warning_text));
    const wxString reason_text = DecodeEngineText(reason);
    // Ids are checked in order: registration, call slot, then pending balance query; a status for
    // any other id is only logged.
    if (call_id == m_registration_id.load()) {
        if (status == VRX_REGISTERED) StoreLastKnownGoodProxy();
        GetGuiSignals().m_sig_registration_status.emit(m_account_number, status, sip_code,
                                                       reason_text);
    } else if (call_id == m_call_slot) {
        // Any provisional or success SIP answer (100 to 299) on the call marks the current proxy
        // good.
        if (sip_code >= 100 && sip_code <= 299) StoreLastKnownGoodProxy();
        // Ending frees the slot and lowers the active count that Call and OnIncomingCall raised.
        if (status == VRX_CALL_STAT_ENDED) {
            m_call_slot = -1;
            --m_active_calls;
        }
        GetGuiSignals().m_sig_call_status.emit(call_id, status, sip_code, reason_text, warning_code,
                                               DecodeEngineText(warning_host),
                                               DecodeEngineText(warning_text));
    } else if (call_id == m_balance_query_id &&
               (status == VRX_CALL_STAT_FAILED || status == VRX_CALL_STAT_ENDED)) {
        // A failed or ended query clears the pending id and user name and reports failure with the
        // SIP code.
        m_balance_query_id = -1;
        m_user_name.clear();
        GetGuiSignals().m_sig_balance_query_failed.emit(sip_code, reason_text);
    }
}

void spVoipHandler::OnHoldStatus(int call_id, int flags) {
    trace_print(g_trace_log, TRACE_VOIP, TRACE_LEVEL_ESSENTIAL,
                "Hold Status: call_id=%d, hold_status=[our_hold/their_hold:%d/%d]", call_id,
                flags & VRX_HOLD_LOCAL, flags & VRX_HOLD_REMOTE);
    // Hold changes of other calls are only logged.
    if (call_id == m_call_slot) GetGuiSignals().m_sig_hold_status.emit(call_id, flags);
}

void spVoipHandler::OnVoicemailStatus(int registration_id, int waiting, int new_messages,
                                      int old_messages) {
    trace_print(g_trace_log, TRACE_VOIP, TRACE_LEVEL_DETAIL,
                "Voicemail Status: register_id=%d, message_waiting=%d, voice_message_new=%d, "
                "voice_message_old=%d",
                registration_id, waiting, new_messages, old_messages);
    // Voicemail counts are forwarded only for our current registration.
    if (registration_id == m_registration_id.load()) {
        GetGuiSignals().m_sig_voicemail_status.emit(waiting, new_messages, old_messages);
    } else {
        trace_print(g_trace_log, TRACE_VOIP, TRACE_LEVEL_DETAIL,
                    "Voicemail Status: Register ID does not match. Voice mail notify ignored!");
    }
}

void spVoipHandler::OnUcfStatus(int call_id, int enabled) {
    trace_print(g_trace_log, TRACE_VOIP, TRACE_LEVEL_ESSENTIAL,
                "UCF Status: call_id=%d, enabled=%d", call_id, enabled);
}

void spVoipHandler::OnEngineNotify(int call_id, const char* event, const char* mime_type,
                                   const char* mime_subtype, const char* contents) {
    trace_print(g_trace_log, TRACE_VOIP, TRACE_LEVEL_ESSENTIAL,
                "Engine Notify: call_id=%d, event=\"%s\", mimeType=\"%s\", mimeSubtype=\"%s\", "
                "contents=\"%s\"",
                call_id, Text(event), Text(mime_type), Text(mime_subtype), Text(contents));
}

void spVoipHandler::OnRendezvousStatus(int added, const char* name, const char* description,
                                       const char* address, int port) {
    // The port is logged as an unsigned 16-bit value, so -1 would show as 65535.
    trace_print(g_trace_log, TRACE_VOIP, TRACE_LEVEL_NOTICE,
                "Rendezvous status: add=%s, name=\"%s\", description=\"%s\", address=\"%s\", "
                "port=%d",
                added ? "true" : "false", Text(name), Text(description), Text(address),
                static_cast<int>(static_cast<uint16_t>(port)));
}

void spVoipHandler::OnBalanceQueryResult(int query_id, const VrxBalanceEvent* event) {
    trace_print(g_trace_log, TRACE_VOIP, TRACE_LEVEL_NOTICE,
                "Balance query result(query_id=%d): balance=%d, currency=\"%s\", "
                "display_mask=\"%s\", account=\"%s\", status=\"%s\"",
                query_id, event->balance, Text(event->currency), Text(event->display_mask),
                Text(event->account), Text(event->account_status));
    // Only the pending query's answer counts; it clears the id, marks the proxy good, takes the
    // answer's account as user name and signals login, then balance.
    if (query_id != m_balance_query_id) {
        trace_print(g_trace_log, TRACE_VOIP, TRACE_LEVEL_NOTICE,
                    "Balance query result ignored: not our query id!");
        return;
    }
    m_balance_query_id = -1;
    StoreLastKnownGoodProxy();
    // This user name is what OnCallDetail compares with a record's account.
    m_user_name = DecodeEngineText(event->account);
    const wxString text = BalanceText(event->balance, DecodeEngineText(event->currency),
                                      DecodeEngineText(event->display_mask));
    GetGuiSignals().m_sig_login_succeeded.emit();
    GetGuiSignals().m_sig_balance.emit(event->balance, text);
}

void spVoipHandler::OnRateInfo(int call_id, const VrxRateInfoEvent* event) {
    wxString country = DecodeEngineText(event->country);
    DecodeHtmlEntities(country);
    trace_print(g_trace_log, TRACE_VOIP, TRACE_LEVEL_NOTICE,
                "Rate info(call_id=%d): balance=%d, currency=\"%s\", display_mask=\"%s\", "
                "time_left=%d, plan=\"%s\", init_interval=%d, init_rate=%f, incr_interval=%d, "
                "incr_rate=%f, e164code=%d, country=\"%s\"",
                call_id, event->balance, Text(event->currency), Text(event->display_mask),
                event->time_left, Text(event->plan), event->initial_interval, event->initial_rate,
                event->increment_interval, event->increment_rate, event->e164_country_code,
                country.utf8_str().data());
    // Rate info only counts for the slot's call; -1 is rejected even when the slot is free.
    if (call_id == -1 || call_id != m_call_slot) {
        trace_print(g_trace_log, TRACE_VOIP, TRACE_LEVEL_NOTICE,
                    "Rate info ignored: invalid call id!");
        return;
    }
    const wxString currency = DecodeEngineText(event->currency);
    const wxString mask = DecodeEngineText(event->display_mask).Strip(wxString::both);
    // The balance is sent before the rate, with the same trimmed mask for both.
    GetGuiSignals().m_sig_balance.emit(event->balance, BalanceText(event->balance, currency, mask));
    // Without an initial interval there is no per-minute rate to show.
    double rate_per_minute = 0.0;
    wxString rate_text;
    if (event->initial_interval != 0) {
        // Example: initial_rate 0.02 for an initial interval of 30 gives 0.02*60/30 = 0.04 per
        // minute.
        rate_per_minute = event->initial_rate * 60.0 / event->initial_interval;
        rate_text = currency + " " + FormatRate(rate_per_minute, mask);
    }
    GetGuiSignals().m_sig_rate_info.emit(call_id, rate_per_minute, rate_text, event->time_left,
                                         country, DecodeEngineText(event->plan));
}

void spVoipHandler::OnCallDetail(int type, const void* block) {
    // A null block is logged and ignored; types other than the two handled are dropped without a
    // log.
    if (block == nullptr) {
        trace_print(g_trace_log, TRACE_VOIP, TRACE_LEVEL_NOTICE,
                    "Call Detail(type=%d): blob is NULL!", type);
        return;
    }
    if (type == VRX_DETAIL_TRANSFER_CAPABILITY) {
        // Transfer capability is only logged.
        const auto* capability = static_cast<const VrxTransferCapability*>(block);
        trace_print(g_trace_log, TRACE_VOIP, TRACE_LEVEL_NOTICE,
                    "Call Can Transfer(call_id=%d): %s", capability->call_id,
                    capability->can_transfer ? "true" : "false");
        return;
    }
    if (type != VRX_DETAIL_CALL_DETAIL_RECORD) return;

    const auto* record = static_cast<const VrxCallDetailRecord*>(block);
    const wxString mask = DecodeEngineText(record->display_mask).Strip(wxString::both);
    // The trimmed mask formats both the cost here and the balance below.
    wxString cost_text = FormatMoney(record->cost, mask);
    trace_print(g_trace_log, TRACE_VOIP, TRACE_LEVEL_NOTICE,
                "Call Detail(type=%d): call_id=%d, status=\"%s\", account=\"%s\", balance=%d, "
                "display_mask=\"%s\", dialed_number=\"%s\", cost=%d, duration=%d, cdr_id=\"%s\", "
                "call_id_str=\"%s\", currency=\"%s\", date=\"%s\"",
                type, record->call_id, Text(record->status), Text(record->account), record->balance,
                Text(record->display_mask), Text(record->dialled_number), record->cost,
                record->duration, Text(record->cdr_id), Text(record->sip_call_id),
                Text(record->currency), Text(record->date));
    // The user name compared here is the account taken from the last balance answer; logout and a
    // new query clear it.
    if (DecodeEngineText(record->account) != m_user_name) {
        trace_print(g_trace_log, TRACE_VOIP, TRACE_LEVEL_NOTICE,
                    "Call Detail notify ignored: account number does not match ours!");
        return;
    }
    const wxString currency = DecodeEngineText(record->currency);
    GetGuiSignals().m_sig_balance.emit(record->balance,
                                       BalanceText(record->balance, currency, mask));
    // The cost follows the same currency-prefix rule as BalanceText.
    if (SettingBool(SID_SHOW_CURRENCY)) cost_text = currency + " " + cost_text;
    // Full call records go out only when the brand's DISPLAY_LAST_CALL_INFO is "TRUE" and call
    // length display is on; otherwise only the duration of the last placed call is signalled.
    if (m_brand("DISPLAY_LAST_CALL_INFO") == "TRUE" && SettingBool(SID_SHOW_CALL_LENGTH)) {
        GetGuiSignals().m_sig_call_record.emit(
            record->duration, DecodeEngineText(record->dialled_number),
            DecodeEngineText(record->country), record->call_id == m_last_call_id,
            DecodeEngineText(record->date), cost_text);
    } else if (record->call_id == m_last_call_id) {
        GetGuiSignals().m_sig_call_detail_current.emit(record->duration);
    }
}
