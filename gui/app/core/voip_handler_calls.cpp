/*
 * Outgoing operations of the adapter: each forwards to the engine, logs the result with its status
 * name and updates the adapter's tracked ids. The call slot, the pending balance-query id and the
 * registration id are -1 when unused; Call, QueryAccountBalance and Register set them from the
 * engine's non-negative result, and hang-ups or the event handlers reset them. These three pass
 * ProxyCallback with this adapter as context, so proxy choice goes through m_proxy. Passwords
 * reach the log only masked.
 */
#include <vector>

#include "core/gui_signals.h"
#include "core/settings_access.h"
#include "core/voip_handler.h"
#include "dialstring/dial_string.h"
#include "trace/password_mask.h"
#include "trace/trace_log.h"

namespace {

// Dial strings longer than this many characters are cut to it before logging and dialing.
constexpr size_t kMaxDialLength = 64;

std::string Masked(const wxString& password) {
    return MaskPassword(password.utf8_string());
}

// The engine's list of required extensions: the one configured token, or
// none at all.
class ExtensionList {
  public:
    // m_list[0] points into m_text's buffer, so the list is only valid while this object lives;
    // callers keep it alive across the engine call.
    explicit ExtensionList(const wxString& extension) : m_text(extension.utf8_string()) {
        m_list[0] = m_text.c_str();
    }
    // nullptr tells the engine no extension is required; otherwise a one-entry list ended by the
    // null second element.
    const char* const* Get() const { return m_text.empty() ? nullptr : m_list; }

  private:
    std::string m_text;
    const char* m_list[2] = {nullptr, nullptr};
};

}  // namespace

int spVoipHandler::Call(const wxString& dial_text) {
    // Returns -1 without an account, the engine's too-many-calls code while the slot is held, else
    // the engine result, where a non-negative value is the new call id.
    if (m_account_number.empty()) return -1;
    if (m_call_slot != -1) {
        trace_print(g_trace_log, TRACE_VOIP, TRACE_LEVEL_ESSENTIAL, "Call: Can't make more calls!");
        return VRX_ERR_TOO_MANY_CALLS;
    }
    const wxString required_extension = SettingText(SID_REQUIRED_EXTENSION);
    wxString dial = MakeDialString(dial_text);
    // Length counts characters, so a 70-character dial string keeps its first 64.
    if (dial.length() > kMaxDialLength) dial.Truncate(kMaxDialLength);
    trace_print(g_trace_log, TRACE_VOIP, TRACE_LEVEL_ESSENTIAL,
                "Calling \"%s\": user=\"%s\":\"%s\", display_name=\"%s\", required_ext=\"%s\"",
                dial.utf8_str().data(), m_user_name.utf8_str().data(), Masked(m_password).c_str(),
                m_display_name.utf8_str().data(), required_extension.utf8_str().data());
    const ExtensionList extensions(required_extension);
    int call_id = -1;
    const int result =
        m_engine->Call(&call_id, dial.utf8_str().data(), &spVoipHandler::ProxyCallback, this,
                       m_user_name.utf8_str().data(), m_password.utf8_str().data(),
                       m_display_name.utf8_str().data(), extensions.Get());
    trace_print(g_trace_log, TRACE_VOIP, TRACE_LEVEL_ESSENTIAL, "Call: returns %d(%s)", result,
                GetResultCodeName(result));
    // Only a successful call takes the slot and counts as active; OnCallStatus frees it when the
    // call ends.
    if (result < 0) {
        m_call_slot = -1;
    } else {
        m_call_slot = result;
        m_last_call_id = result;
        ++m_active_calls;
    }
    return result;
}

bool spVoipHandler::Hangup(int call_id) {
    // Only the call in the slot can be hung up; any other id returns false without reaching the
    // engine.
    if (call_id == -1 || call_id != m_call_slot) return false;
    // With the brand's REVERSE_MUTE set, an answered or connected call is silenced before hanging
    // up.
    if (m_brand("REVERSE_MUTE") == "true") {
        const int status = m_engine->GetCallStatus(call_id);
        if (status == VRX_CALL_STAT_ANSWERED || status == VRX_CALL_STAT_CONNECTED)
            SetOutputVolumeScale(call_id, 0.0f);
    }
    const int result = m_engine->Hangup(call_id);
    trace_print(g_trace_log, TRACE_VOIP, TRACE_LEVEL_ESSENTIAL,
                "Hangup on call_id=%d returns %d(%s)", call_id, result, GetResultCodeName(result));
    return result == 0;
}

void spVoipHandler::HangupQuery() {
    if (m_balance_query_id == -1) return;
    const int result = m_engine->Hangup(m_balance_query_id);
    trace_print(g_trace_log, TRACE_VOIP, TRACE_LEVEL_ESSENTIAL,
                "Hangup on query_id=%d returns %d(%s)", m_balance_query_id, result,
                GetResultCodeName(result));
    // The query id and user name are cleared whatever the engine returned.
    m_balance_query_id = -1;
    m_user_name.clear();
}

void spVoipHandler::TouchTone(char key, int call_id) {
    // Call id -1 passes the tone to the engine without a call and without logging; any other id
    // must be the slot's.
    if (call_id == -1) {
        m_engine->TouchTone(-1, key);
        return;
    }
    if (call_id != m_call_slot) return;
    const int result = m_engine->TouchTone(call_id, key);
    trace_print(g_trace_log, TRACE_VOIP, TRACE_LEVEL_ESSENTIAL,
                "TouchTone(call_id=%d, key='%c') returns %d", call_id, key, result);
}

void spVoipHandler::PlayTouchTone(char key) {
    const int result = m_engine->PlayTouchTone(key);
    trace_print(g_trace_log, TRACE_VOIP, TRACE_LEVEL_DETAIL, "PlayTouchTone('%c') returns %d", key,
                result);
}

void spVoipHandler::SetOutputVolumeScale(int call_id, float level) {
    const int result = m_engine->SetOutputVolumeScale(call_id, level);
    trace_print(g_trace_log, TRACE_VOIP, TRACE_LEVEL_DETAIL,
                "SetOutputVolumeScale(call_id=%d, level=%f) returns %d", call_id,
                static_cast<double>(level), result);
}

void spVoipHandler::SetSoundDevices(int recording_device, int playback_device) {
    // Skips the engine when both devices are unchanged; the cached pair is updated only on
    // success, so a failed switch is tried again next time.
    if (recording_device == m_recording_device && playback_device == m_playback_device) return;
    const int result = m_engine->SetSoundDevices(recording_device, playback_device);
    trace_print(g_trace_log, TRACE_VOIP, TRACE_LEVEL_DETAIL,
                "SetSoundDevices(waveInDev=%d, waveOutDev=%d) returns %d", recording_device,
                playback_device, result);
    if (result == 0) {
        m_recording_device = recording_device;
        m_playback_device = playback_device;
    }
}

void spVoipHandler::OnSoundDevicesChanged(int playback_device, int recording_device) {
    // Takes playback before recording and swaps them into SetSoundDevices' order.
    SetSoundDevices(recording_device, playback_device);
}

void spVoipHandler::QueryAccountBalance() {
    if (m_account_number.empty()) return;
    const wxString target = m_account_number;
    // The user name stays empty until OnBalanceQueryResult sets it from the answer's account.
    m_user_name.clear();
    trace_print(g_trace_log, TRACE_VOIP, TRACE_LEVEL_ESSENTIAL, "Query account balance==> %s:%s",
                target.utf8_str().data(), Masked(m_password).c_str());
    int query_id = -1;
    const int result = m_engine->QueryAccountBalance(&query_id, &spVoipHandler::ProxyCallback, this,
                                                     target.utf8_str().data(),
                                                     m_password.utf8_str().data(), 0, -1);
    trace_print(g_trace_log, TRACE_VOIP, TRACE_LEVEL_ESSENTIAL,
                "Query account balance: returns %d(%s)", result, GetResultCodeName(result));
    // A failing start reports failure at once with the engine code; otherwise the id is kept so
    // OnBalanceQueryResult and OnCallStatus can match it.
    if (result < 0) {
        m_balance_query_id = -1;
        m_user_name.clear();
        GetGuiSignals().m_sig_balance_query_failed.emit(result, wxString());
    } else {
        m_balance_query_id = result;
        GetGuiSignals().m_sig_balance_query_started.emit();
    }
}

void spVoipHandler::SetLoggedIn(bool on) {
    m_logged_in = on;
    if (on) {
        // Login registers only when the login-register setting is on; logout clears the user name
        // and unregisters before signalling.
        if (SettingBool(SID_LOGIN_REGISTER)) Register();
        GetGuiSignals().m_sig_logged_in.emit();
    } else {
        m_user_name.clear();
        Unregister();
        GetGuiSignals().m_sig_logged_out.emit();
    }
}

void spVoipHandler::Register() {
    if (m_account_number.empty()) return;
    // A current registration is ended first, so at most one registration id is tracked.
    if (m_registration_id.load() != -1) Unregister();
    const int time = static_cast<int>(SettingInt(SID_SIP_REGISTER_TIME));
    const wxString required_extension = SettingText(SID_REQUIRED_EXTENSION);
    trace_print(g_trace_log, TRACE_VOIP, TRACE_LEVEL_ESSENTIAL,
                "Register: user=\"%s\":\"%s\", display_name=\"%s\", required_extension=\"%s\", "
                "registrationTime=%d",
                m_user_name.utf8_str().data(), Masked(m_password).c_str(),
                m_display_name.utf8_str().data(), required_extension.utf8_str().data(), time);
    const ExtensionList extensions(required_extension);
    int registration_id = -1;
    const int result =
        m_engine->Register(&registration_id, &spVoipHandler::ProxyCallback, this,
                           m_user_name.utf8_str().data(), m_password.utf8_str().data(), time,
                           m_display_name.utf8_str().data(), extensions.Get(), nullptr, nullptr, 0);
    trace_print(g_trace_log, TRACE_VOIP, TRACE_LEVEL_ESSENTIAL, "Register: returns %d(%s)", result,
                GetResultCodeName(result));
    // A failed registration leaves -1, which Unregister and the event handlers treat as none.
    m_registration_id.store(result < 0 ? -1 : result);
}

void spVoipHandler::Unregister() {
    const int registration_id = m_registration_id.load();
    if (registration_id == -1) return;
    const int result = m_engine->Unregister(registration_id);
    trace_print(g_trace_log, TRACE_VOIP, TRACE_LEVEL_ESSENTIAL,
                "Unregister on id=%d returns %d(%s)", registration_id, result,
                GetResultCodeName(result));
    // The id is dropped and the unregistered status signalled even when the engine call failed.
    m_registration_id.store(-1);
    GetGuiSignals().m_sig_registration_status.emit(m_account_number, VRX_UNREGISTERED, 0,
                                                   wxString());
}

wxString spVoipHandler::GetMacAddress() {
    char buffer[256] = {};
    m_engine->GetConfig(VRX_PARAM_INSTANCE_ID, buffer, sizeof buffer);
    // Forces termination in case the engine filled the whole buffer.
    buffer[sizeof buffer - 1] = '\0';
    const wxString mac = wxString::FromUTF8(buffer);
    trace_print(g_trace_log, TRACE_VOIP, TRACE_LEVEL_DETAIL, "GetMacAddress returns /%s/",
                mac.utf8_str().data());
    return mac;
}
