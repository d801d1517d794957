#include <wx/animate.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "brand/global_settings.h"
#include "core/gui_signals.h"
#include "core/settings_access.h"
#include "core/string_resource.h"
#include "core/text_format.h"
#include "core/voip_handler.h"
#include "core/xrc_ids.h"
#include "notices/message_box.h"
#include "password/password_protect.h"
#include "trace/trace_log.h"
#include "windows/login_failure.h"
#include "windows/login_frame.h"
#include "windows/window_placement.h"

namespace {

wxString AppName() {
    return GetGlobalSettings()->Get("APP_NAME");
}

// A text written only when it changes, so that a login that keeps nothing
// adds no empty entries to a settings file that never held any.
void StoreIfChanged(int id, const wxString& text) {
    if (SettingText(id) != text) g_settings.SetString(id, text, true);
}

}  // namespace

bool spLoginFrame::ShowMissingDataIfEmpty() {
    if (!m_username.empty() && !m_password.empty()) return false;
    ShowMessageBox(GetStringResource().Get("ID_STR_LOGIN_MISSING_DATA"),
                   GetStringResource().Get("ID_MAIN_FRAME_TITLE"), wxOK | wxICON_ERROR, this);
    return true;
}

void spLoginFrame::OnLogin(wxCommandEvent&) {
    if (!IsLoginPanelShown()) {
        Cancel();
        return;
    }
    TransferDataFromWindow();
    if (ShowMissingDataIfEmpty()) return;
    StartLogin();
}

void spLoginFrame::StartLogin() {
    // The auto-login box is kept as it shows, in either style: a choice the
    // user made in the window must hold at the next start.
    TransferDataFromWindow();
    g_settings.SetBool(SID_AUTO_LOGIN, m_auto_login);
    if (m_minimal) {
        // The choice to save is the one the window shows: a layout without
        // the save radio button has its check box, or nothing that says save.
        auto* box = dynamic_cast<wxCheckBox*>(
            FindWindow(XRCID(xrc_id::kCheckBoxLoginSaveUsernamePassword)));
        m_save_login = m_save_radio != nullptr ? m_save_radio->GetValue()
                       : box != nullptr        ? box->GetValue()
                                               : false;
    }
    if (!StoreCredentials()) return;
    spVoipHandler& voip = GetVoipHandler();
    voip.SetAccountNumber(m_username);
    voip.SetPassword(m_password);
    ShowLoginPanel(false);
}

// On a shared computer nothing is remembered, whichever way the login
// started: the save choice never overrides the user's answer there.
bool spLoginFrame::StoreCredentials() {
    if (m_save_login) {
        m_computer_shared = SettingBool(SID_COMPUTER_SHARED);
        if (m_computer_shared) {
            g_settings.SetString(SID_LOGIN_USERNAME, wxString(), true);
            g_settings.SetString(SID_LOGIN_PASSWORD, wxString(), true);
            return true;
        }
        // A PIN the stored form cannot hold whole is never kept cut short
        // or empty: the user mends it or chooses not to be remembered.
        wxString stored;
        if (!ProtectPassword(m_username, m_password, stored)) {
            ShowMessageBox(GetStringResource().Get("ID_STR_PASSWORD_TOO_LONG"),
                           GetStringResource().Get("ID_MAIN_FRAME_TITLE"), wxOK | wxICON_ERROR,
                           this);
            if (m_password_field != nullptr) m_password_field->SetFocus();
            return false;
        }
        g_settings.SetBool(SID_COMPUTER_SHARED, false);
        g_settings.SetBool(SID_LOGIN_SAVE_USERNAME, true);
        g_settings.SetBool(SID_LOGIN_SAVE_PASSWORD, true);
        g_settings.SetString(SID_LOGIN_USERNAME, m_username, true);
        g_settings.SetString(SID_LOGIN_PASSWORD, stored, true);
        return true;
    }
    if (ForgetSavedLogin()) StoreIfChanged(SID_LOGIN_USERNAME, m_username);
    return true;
}

// Saving not chosen: no PIN stays stored, whatever the flags say (the full
// style's box has already turned them off), and the account number only
// when the user chose to keep it alone; true then.
bool spLoginFrame::ForgetSavedLogin() {
    const bool save_user = SettingBool(SID_LOGIN_SAVE_USERNAME);
    const bool save_password = SettingBool(SID_LOGIN_SAVE_PASSWORD);
    if (save_user && save_password) {
        g_settings.SetBool(SID_LOGIN_SAVE_USERNAME, false);
        g_settings.SetBool(SID_LOGIN_SAVE_PASSWORD, false);
    }
    const bool keep_user = save_user && !save_password;
    if (!keep_user) StoreIfChanged(SID_LOGIN_USERNAME, wxString());
    StoreIfChanged(SID_LOGIN_PASSWORD, wxString());
    return keep_user;
}

void spLoginFrame::OnEnterKey(wxKeyEvent& event) {
    if (IsLoginPanelShown()) TransferDataFromWindow();
    if (ShowMissingDataIfEmpty()) return;
    const bool enter = event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER;
    if (enter) {
        if (m_skip_enter)
            m_skip_enter = false;
        else if (!IsLoginPanelShown())
            m_skip_enter = true;
    }
    const bool alt_l = event.AltDown() && (event.GetKeyCode() == 'L' || event.GetKeyCode() == 'l');
    if (!enter && !alt_l) return;
    if (IsLoginPanelShown()) {
        StartLogin();
    } else if (!m_skip_enter && enter) {
        Cancel();
    }
}

void spLoginFrame::OnLoginSucceeded() {
    if (!IsShown()) return;
    m_login_succeeded = true;
    if (m_animation != nullptr) m_animation->Stop();
    SetStatus(m_status_label, FormatString("ID_STR_LOGIN_SUCCEEDED", {AppName()}));
    if (m_minimal) {
        SetButtonImages(m_ok_down, m_ok_up);
        if (m_cancel_image_button != nullptr) m_cancel_image_button->SetFocus();
    } else if (m_cancel_button != nullptr) {
        m_cancel_button->SetLabel(GetStringResource().Get("ID_STR_OK_BUTTON_LABEL"));
        m_cancel_button->SetFocus();
    }
    if (m_logging_in_panel != nullptr) m_logging_in_panel->Layout();
    m_logging_in = false;
    Hide();
    GetVoipHandler().SetLoggedIn(true);
    GetGuiSignals().m_sig_show_main_window(true);
}

void spLoginFrame::OnLoginFailed(int code, const wxString& reason) {
    m_login_succeeded = false;
    if (m_animation != nullptr) {
        m_animation->Stop();
        m_animation->Hide();
    }
    wxString message =
        FormatString("ID_STR_LOGIN_FAILED",
                     {AppName(), GetStringResource().Get(LoginFailureTextId(code, reason))});
    if (code != 403 && m_tech_details) {
        message += "\n\n" + FormatString("ID_STR_CALL_TERM_TECHNICAL_DETAILS",
                                         {wxString::Format("%d", code), reason});
    }
    trace_print(g_trace_log, TRACE_GUI, TRACE_LEVEL_NOTICE, "spLoginFrame::OnLoginFailed, code=%d",
                code);
    if (m_minimal) {
        SetStatus(m_error_label, message);
        SetButtonImages(m_retry_down, m_retry_up);
        ShowErrorPanel();
    } else {
        SetStatus(m_status_label, message);
        SetTitle(FormatString("ID_STR_NOT_LOGGED_IN_DIALOG_TITLE", {AppName()}));
        if (m_cancel_button != nullptr) {
            m_cancel_button->SetLabel(GetStringResource().Get("ID_STR_RETRY_BUTTON_LABEL"));
            m_cancel_button->SetFocus();
        }
        if (m_logging_in_panel != nullptr) m_logging_in_panel->Layout();
    }
    m_logging_in = false;
}

void spLoginFrame::Cancel() {
    if (m_logging_in) {
        if (m_animation != nullptr) {
            m_animation->Stop();
            m_animation->Hide();
        }
        GetVoipHandler().HangupQuery();
        const wxString text = FormatString("ID_STR_LOGIN_CANCELED", {AppName()});
        if (m_minimal) {
            SetStatus(m_error_label, text);
            SetButtonImages(m_ok_down, m_ok_up);
            ShowErrorPanel();
        } else {
            SetStatus(m_status_label, text);
            SetTitle(FormatString("ID_STR_NOT_LOGGED_IN_DIALOG_TITLE", {AppName()}));
            if (m_cancel_button != nullptr)
                m_cancel_button->SetLabel(GetStringResource().Get("ID_STR_OK_BUTTON_LABEL"));
            if (m_logging_in_panel != nullptr) m_logging_in_panel->Layout();
        }
        m_logging_in = false;
    } else if (m_login_succeeded) {
        Hide();
        GetGuiSignals().m_sig_show_main_window(true);
    } else {
        ShowLoginPanel(true);
    }
}

void spLoginFrame::OnCancelButton(wxCommandEvent&) {
    Cancel();
}

void spLoginFrame::OnWindowKey(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    // Never passed on: the window has no Cancel button, and the toolkit
    // would take the login button for Escape.
    if (key == WXK_ESCAPE) {
        if (m_logging_in) Cancel();
        return;
    }
    const bool enter = key == WXK_RETURN || key == WXK_NUMPAD_ENTER;
    if (!enter || m_error_panel == nullptr || !m_error_panel->IsShown()) {
        event.Skip();
        return;
    }
    Cancel();
}

void spLoginFrame::OnHotKey(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    const bool radio_focused =
        m_save_radio != nullptr && (FindFocus() == m_save_radio || FindFocus() == m_not_save_radio);
    if ((key == 'O' || key == 'o') && IsLoginPanelShown()) {
        if (radio_focused && m_username_field != nullptr) m_username_field->SetFocus();
        GetGuiSignals().m_sig_show_settings(this);
    } else if ((key == 'C' || key == 'c') && m_logging_in_panel != nullptr &&
               m_logging_in_panel->IsShown()) {
        Cancel();
    } else if ((key == 'K' || key == 'k') && m_error_panel != nullptr && m_error_panel->IsShown()) {
        Cancel();
    }
}

void spLoginFrame::OnArrowKey(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if ((key == WXK_LEFT || key == WXK_UP) && m_save_radio != nullptr) SelectSaveRadio();
}

void spLoginFrame::OnSaveRadioClick(wxMouseEvent&) {
    SelectSaveRadio();
}

void spLoginFrame::SelectSaveRadio() {
    m_save_radio->SetValue(true);
    m_save_radio->SetFocus();
    ChooseSaving(true);
}

// The toolkit's own keyboard moves between the radio buttons select
// "remember me" with this event (the window's own settings of the buttons
// send none).
void spLoginFrame::OnSaveRadio(wxCommandEvent&) {
    ChooseSaving(true);
}

void spLoginFrame::OnNotSaveRadio(wxCommandEvent&) {
    ChooseSaving(false);
}

// What was remembered goes at once when the user chooses not to be
// remembered, so that quitting then leaves none of it behind. A change of
// mind before a login starts or the window is left brings it back as it
// was: the choice the user last made in the window is the one that holds.
void spLoginFrame::ChooseSaving(bool save) {
    if (save) {
        m_forgotten_login.PutBack();
        return;
    }
    m_forgotten_login.Keep();
    ForgetSavedLogin();
}

void spLoginFrame::OnSaveRadioFocus(wxFocusEvent& event) {
    event.Skip();
    if (m_not_save_radio != nullptr && m_not_save_radio->GetValue()) m_not_save_radio->SetFocus();
}

void spLoginFrame::OnUpdateLoginButton(wxUpdateUIEvent& event) {
    if (!IsLoginPanelShown()) return;
    TransferDataFromWindow();
    if (!m_minimal) event.Enable(!m_username.empty() && !m_password.empty());
}

void spLoginFrame::OnUpdateAutoLogin(wxUpdateUIEvent& event) {
    if (!IsLoginPanelShown()) return;
    TransferDataFromWindow();
    // The minimal style's radio buttons change the save choice without a
    // handler of this window: the box follows them from here.
    if (m_save_radio != nullptr && m_save_radio->GetValue() != m_save_login) {
        SetSaveLogin(m_save_radio->GetValue());
        event.Check(m_auto_login);
    }
    event.Enable(m_save_login);
}

void spLoginFrame::OnUpdateSaveCheckBox(wxUpdateUIEvent& event) {
    if (!IsLoginPanelShown()) return;
    TransferDataFromWindow();
    event.Enable(!m_computer_shared);
}

// The box's choice is stored at once, both flags together, before what it
// means for the remembered login is carried out.
void spLoginFrame::OnSaveCheckBox(wxCommandEvent& event) {
    if (!event.IsChecked()) m_forgotten_login.Keep();
    g_settings.SetBool(SID_LOGIN_SAVE_USERNAME, event.IsChecked());
    g_settings.SetBool(SID_LOGIN_SAVE_PASSWORD, event.IsChecked());
    ChooseSaving(event.IsChecked());
    ReadSaveChoice();
    TransferDataToWindow();
}

void spLoginFrame::OnSettingsApplied() {
    // The settings window stored a save choice of its own: that one holds.
    m_forgotten_login.Drop();
    if (!IsShown()) return;
    spVoipHandler& voip = GetVoipHandler();
    if (!voip.GetAccountNumber().empty()) m_username = voip.GetAccountNumber();
    if (!voip.GetPassword().empty()) m_password = voip.GetPassword();
    ReadSaveChoice();
    if (m_minimal && m_save_radio != nullptr) m_save_radio->SetValue(m_save_login);
    TransferDataToWindow();
}

void spLoginFrame::OnSettingsButton(wxCommandEvent&) {
    const bool radio_focused =
        m_save_radio != nullptr && (FindFocus() == m_save_radio || FindFocus() == m_not_save_radio);
    if (radio_focused && m_username_field != nullptr) m_username_field->SetFocus();
    GetGuiSignals().m_sig_show_settings(this);
}

void spLoginFrame::OnExitButton(wxCommandEvent&) {
    Quit();
}

void spLoginFrame::OnClose(wxCloseEvent&) {
    Quit();
}

void spLoginFrame::Quit() {
    m_forgotten_login.Drop();
    Hide();
    GetGuiSignals().m_sig_quit(false);
}

void spLoginFrame::RestorePlacement() {
    RestorePlacementFromSettings(*this, SID_LOGIN_X, "Login");
}

void spLoginFrame::SavePlacement() {
    SavePlacementToSettings(*this, SID_LOGIN_X, "Login");
}
