// OK in the settings window: check the entries, ask where a change forces a
// new login or a restart, store everything, hand the voice and network
// changes to the engine adapter, close, and tell the program what follows.
// A failed check or a cancelled question writes nothing.
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "brand/global_settings.h"
#include "core/gui_signals.h"
#include "core/settings_access.h"
#include "core/string_resource.h"
#include "core/text_format.h"
#include "core/voip_handler.h"
#include "notices/message_box.h"
#include "password/password_protect.h"
#include "settings/autostart.h"
#include "settings/port_rules.h"
#include "settings/settings_window.h"
#include "trace/log_pruning.h"

namespace {

constexpr long kErrorStyle = wxOK | wxICON_ERROR;
constexpr long kQuestionStyle = wxOK | wxCANCEL | wxICON_QUESTION;
constexpr long kYesNoStyle = wxYES_NO | wxICON_QUESTION;

wxString Trimmed(wxString text) {
    return text.Trim(true).Trim(false);
}

int DeviceOf(const wxChoice* choice) {
    const int item = choice->GetSelection();
    if (item == wxNOT_FOUND) return -1;
    return static_cast<int>(reinterpret_cast<wxIntPtr>(choice->GetClientData(item)));
}

wxString SelectedText(const wxChoice* choice) {
    return choice->GetSelection() == wxNOT_FOUND ? wxString() : choice->GetStringSelection();
}

}  // namespace

int spSettingsWindow::AskUser(const wxString& text, long style) {
    return ShowMessageBox(text, GetStringResource().Get("ID_STR_MSG_BOX_TITLE_SETTINGS"), style,
                          this);
}

void spSettingsWindow::ShowError(const wxString& text) {
    AskUser(text, kErrorStyle);
}

void spSettingsWindow::ShowNetworkError(const wxString& text, wxWindow* control) {
    ShowError(text);
    ShowPage(2);
    control->SetFocus();
}

bool spSettingsWindow::ParsePort(wxTextCtrl* field, const wxString& text, long& value,
                                 bool required) {
    const wxString entry = Trimmed(text);
    if (entry.empty() && !required) {
        value = 0;
        return true;
    }
    if (ReadPortNumber(entry, value) && value >= (required ? 1 : 0)) return true;
    ShowNetworkError(FormatString("ID_STR_BAD_PORT_NUMBER", {entry.empty() ? "0" : entry}), field);
    return false;
}

// The login entries, when they are to be remembered; the password's stored
// form and whether it is kept come out for the write.
bool spSettingsWindow::CheckLogin(wxString& protected_password, bool& save_password) {
    if (!m_minimal && !IsShared()) {
        wxWindow* focus = nullptr;
        wxString text;
        if (m_save_both_radio->GetValue() && (m_username.empty() || m_password.empty())) {
            text = GetStringResource().Get("ID_STR_LOGIN_INFO_INCOMPLETE");
            focus = m_username.empty() ? m_username_field : m_password_field;
        } else if (m_save_username_radio->GetValue() && m_username.empty()) {
            text = GetStringResource().Get("ID_STR_USERNAME_NOT_ENTERED");
            focus = m_username_field;
        }
        if (focus != nullptr) {
            ShowError(text);
            ShowPage(0);
            focus->SetFocus();
            return false;
        }
    }
    protected_password.clear();
    save_password = SavesPassword();
    if (!save_password) return true;
    // A password the stored form cannot hold whole is never kept cut short.
    if (ProtectPassword(Trimmed(m_username), Trimmed(m_password), protected_password)) return true;
    // The minimal style shows no login fields to mend it in: the password
    // is not remembered then.
    if (m_minimal) {
        save_password = false;
        return true;
    }
    ShowError(GetStringResource().Get("ID_STR_PASSWORD_TOO_LONG"));
    ShowPage(0);
    m_password_field->SetFocus();
    return false;
}

bool spSettingsWindow::CheckNetwork() {
    m_backup_proxy = Trimmed(m_backup_proxy);
    long port = 0;
    if (!ParsePort(m_default_port_field, m_default_port_text, port, true)) return false;
    if (!ParsePort(m_backup_port_field, m_backup_port_text, port, !m_backup_proxy.empty()))
        return false;
    m_default_proxy = Trimmed(m_default_proxy);
    if (m_default_proxy.empty()) {
        ShowNetworkError(GetStringResource().Get("ID_STR_SIP_REGISTRAR_NOT_SET"),
                         m_default_proxy_field);
        return false;
    }
    if (m_auto_ports_box->GetValue()) return true;
    long control = 0, voice = 0, control_end = 0, voice_end = 0;
    if (!ParsePort(m_control_port_field, m_control_port_text, control, true) ||
        !ParsePort(m_voice_port_field, m_voice_port_text, voice, true) ||
        !ParsePort(m_control_port2_field, m_control_port2_text, control_end, true) ||
        !ParsePort(m_voice_port2_field, m_voice_port2_text, voice_end, true))
        return false;
    const char* text = nullptr;
    wxTextCtrl* field = nullptr;
    switch (CheckPortRanges(control, control_end, voice, voice_end)) {
        case spPortRangeFault::kNone:
            return true;
        case spPortRangeFault::kControlRange:
            text = "ID_STR_INVALID_CONTROL_PORT_RANGE";
            field = m_control_port2_field;
            break;
        case spPortRangeFault::kVoiceStart:
            text = "ID_STR_INVALID_START_VOICE_PORT";
            field = m_voice_port_field;
            break;
        case spPortRangeFault::kVoiceOdd:
            text = "ID_STR_ODD_VOICE_PORT";
            field = m_voice_port_field;
            break;
        case spPortRangeFault::kVoiceRange:
            text = "ID_STR_INVALID_VOICE_PORT_RANGE";
            field = m_voice_port2_field;
            break;
    }
    ShowNetworkError(GetStringResource().Get(text), field);
    return false;
}

void spSettingsWindow::OnApply(wxCommandEvent&) {
    TransferDataFromWindow();

    wxString protected_password;
    bool save_password = false;
    if (!CheckLogin(protected_password, save_password) || !CheckNetwork()) return;

    spVoipHandler& voip = GetVoipHandler();
    bool logout = false;
    if (voip.IsLoggedIn() &&
        (m_username != voip.GetAccountNumber() || m_password != voip.GetPassword())) {
        if (AskUser(GetStringResource().Get("ID_STR_LOGIN_INFO_CHANGED"), kQuestionStyle) != wxOK)
            return;
        logout = true;
    }

    const wxString default_proxy = m_default_proxy.Lower();
    const wxString backup_proxy = m_backup_proxy.Lower();
    long default_port = 0, backup_port = 0;
    ReadPortNumber(m_default_port_text, default_port);
    ReadPortNumber(m_backup_port_text, backup_port);
    if (default_proxy != SettingText(SID_SIP_PROXY).Lower() ||
        backup_proxy != SettingText(SID_SIP_PROXY2).Lower() ||
        default_port != SettingInt(SID_SIP_PROXY_PORT) ||
        backup_port != SettingInt(SID_SIP_PROXY2_PORT)) {
        if (!logout && voip.IsLoggedIn()) {
            if (AskUser(GetStringResource().Get("ID_STR_SIP_REGISTRAR_CHANGED"), kQuestionStyle) !=
                wxOK)
                return;
            logout = true;
        }
        g_settings.SetInt(SID_LAST_KNOWN_GOOD_PROXY, 0);
    }

    UpdateAutoStartEntry();
    g_settings.SetBool(SID_AUTO_START, m_auto_start);

    const wxString user_name = Trimmed(m_username);
    g_settings.SetBool(SID_COMPUTER_SHARED, IsShared());
    g_settings.SetBool(SID_LOGIN_SAVE_USERNAME, SavesUserName());
    g_settings.SetBool(SID_LOGIN_SAVE_PASSWORD, save_password);
    g_settings.SetString(SID_LOGIN_USERNAME, SavesUserName() ? user_name : wxString(), true);
    g_settings.SetString(SID_LOGIN_PASSWORD, protected_password, true);
    voip.SetAccountNumber(m_username);
    voip.SetPassword(m_password);
    g_settings.SetBool(SID_AUTO_LOGIN, m_auto_login);

    bool restart = false;
    ApplyLanguage(restart);
    ApplyAudio();

    g_settings.SetString(SID_SIP_PROXY, default_proxy, true);
    g_settings.SetInt(SID_SIP_PROXY_PORT, default_port);
    g_settings.SetString(SID_SIP_PROXY2, backup_proxy, true);
    g_settings.SetInt(SID_SIP_PROXY2_PORT, backup_port);

    g_settings.SetInt(SID_NUMBER_LOGFILES, m_log_file_count);
    PruneLogFiles(m_log_file_count);
    PruneCaptureFiles(m_log_file_count);
    g_settings.SetBool(SID_ENABLE_PCP_TRACE, m_pcp_trace_box->GetValue());

    ApplyPorts(restart);

    const int bandwidth = m_minimal ? m_bandwidth_radio_value : m_bandwidth_choice_value;
    g_settings.SetInt(SID_BANDWIDTH, bandwidth);
    voip.SetBandwidth(bandwidth);

    EndDialog(wxID_OK);

    spGuiSignals& hub = GetGuiSignals();
    if (restart)
        hub.m_sig_quit(false);
    else if (logout)
        hub.m_sig_logout();
    else
        hub.m_sig_settings_applied();
}

void spSettingsWindow::ApplyLanguage(bool& restart) {
    const wxString code = SelectedLanguage();
    if (code.empty() || code == SettingText(SID_LANGUAGE)) return;
    if (AskUser(FormatString("ID_STR_LANGUAGE_PROMPT", {GetGlobalSettings()->Get("APP_NAME")}),
                kYesNoStyle) != wxYES)
        return;
    g_settings.SetString(SID_LANGUAGE, code, true);
    restart = true;
}

void spSettingsWindow::ApplyAudio() {
    if (!m_no_mic) g_settings.SetString(SID_RECORD_DEV, SelectedText(m_mic_choice), false);
    if (!m_no_speaker)
        g_settings.SetString(SID_PLAYBACK_DEV, SelectedText(m_speaker_choice), false);
    g_settings.SetBool(SID_ENABLE_AGC, m_agc);
    g_settings.SetBool(SID_ENABLE_VAD, m_vad);
    if (m_minimal) m_headset = m_headset_radio->GetValue();
    g_settings.SetBool(SID_ENABLE_AEC, !m_headset);
    GetGuiSignals().m_sig_sound_devices(DeviceOf(m_speaker_choice), DeviceOf(m_mic_choice));
    spVoipHandler& voip = GetVoipHandler();
    voip.SetEchoCancellation(!m_headset);
    voip.SetAgc(m_agc);
    voip.SetVad(m_vad);
}

void spSettingsWindow::ApplyPorts(bool& restart) {
    const bool were_automatic = SettingBool(SID_AUTO_PORT_ASSIGNMENT);
    const bool automatic = m_auto_ports_box->GetValue();
    g_settings.SetBool(SID_AUTO_PORT_ASSIGNMENT, automatic);
    spVoipHandler& voip = GetVoipHandler();
    if (automatic) {
        if (!were_automatic) voip.SetUdpPorts(0, 0, 0, 0);
        return;
    }
    const long stored_start = SettingInt(SID_CONTROL_UDP_PORT);
    const long stored_end = SettingInt(SID_CONTROL_UDP_PORT2);
    long control = 0, control_end = 0, voice = 0, voice_end = 0;
    ReadPortNumber(m_control_port_text, control);
    ReadPortNumber(m_control_port2_text, control_end);
    ReadPortNumber(m_voice_port_text, voice);
    ReadPortNumber(m_voice_port2_text, voice_end);
    g_settings.SetInt(SID_CONTROL_UDP_PORT, control);
    g_settings.SetInt(SID_CONTROL_UDP_PORT2, control_end);
    g_settings.SetInt(SID_VOICE_UDP_PORT, voice);
    g_settings.SetInt(SID_VOICE_UDP_PORT2, voice_end);
    voip.SetUdpPorts(control, control_end, voice, voice_end);
    if (!ControlPortsNeedRestart(s_port_prompt_shown, were_automatic, stored_start, stored_end,
                                 control, control_end))
        return;
    s_port_prompt_shown = true;
    const wxString text =
        FormatString("ID_STR_CONTROL_PORT_CHANGED_PROMPT", {GetGlobalSettings()->Get("APP_NAME")});
    if (AskUser(text, kYesNoStyle) == wxYES) restart = true;
}

void spSettingsWindow::UpdateAutoStartEntry() {
    const wxString app_name = GetGlobalSettings()->Get("APP_NAME");
    RemoveAutoStartEntry(app_name);
    if (m_auto_start) WriteAutoStartEntry(app_name, AutoStartCommand());
}
