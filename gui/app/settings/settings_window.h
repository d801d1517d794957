#pragma once

#include <wx/arrstr.h>
#include <wx/dialog.h>
#include <wx/string.h>

class spImageListBox;
class wxCheckBox;
class wxChoice;
class wxPanel;
class wxRadioBox;
class wxRadioButton;
class wxSizeEvent;
class wxSpinCtrl;
class wxTextCtrl;
class wxUpdateUIEvent;

// The modal settings dialog ("SettingsScreen"). Full dialers show four pages
// picked from a page list (general, sound, network, logs); the minimal dialer
// shows one options panel. Controls are bound to the fields below by
// validators; OnApply checks, stores and hands the changes on. The trace
// buttons, the page switch and log removal act at once, whatever the dialog
// ends with. GUI thread only.
class spSettingsWindow : public wxDialog {
  public:
    spSettingsWindow();

    // Loads the layout and the current values; false when the layout has no
    // settings dialog (the caller then destroys the window unshown).
    bool Build(wxWindow* parent);
    void ShowPage(int page);
    // Writes or removes the log-on entry as the auto-start field says.
    void UpdateAutoStartEntry();

    int GetCurrentPage() const { return m_current_page; }
    bool IsMinimal() const { return m_minimal; }

    // The control-port question is asked once more on every later change in
    // this run of the program.
    static bool s_port_prompt_shown;

  private:
    bool FindControls();
    void FillDeviceChoices();
    void BindValues();
    void FillLanguages();
    // The folder name of the chosen language; empty when none is chosen.
    wxString SelectedLanguage() const;
    void FitToPages();
    void ShowPageList();

    void OnPageSelected(wxCommandEvent& event);
    void OnApply(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnControlPortChanged(wxCommandEvent& event);
    void OnVoicePortChanged(wxCommandEvent& event);
    void OnUpdateUsername(wxUpdateUIEvent& event);
    void OnUpdatePassword(wxUpdateUIEvent& event);
    void OnUpdateSaveChoice(wxUpdateUIEvent& event);
    void OnUpdatePortFields(wxUpdateUIEvent& event);
    void OnStartLog(wxCommandEvent& event);
    void OnStopLog(wxCommandEvent& event);
    void OnViewLog(wxCommandEvent& event);
    void OnRemoveLogs(wxCommandEvent& event);
    void OnPcpTrace(wxCommandEvent& event);
    void OnUpdatePcpTrace(wxUpdateUIEvent& event);
    void OnUpdateStartLog(wxUpdateUIEvent& event);
    void OnUpdateStopLog(wxUpdateUIEvent& event);
    void OnUpdateLogFileButtons(wxUpdateUIEvent& event);
    void OnUpdateRemoveLogs(wxUpdateUIEvent& event);
    void OnUpdateOk(wxUpdateUIEvent& event);
    void OnBandwidthSelected(wxCommandEvent& event);
    void OnLanguageSelected(wxCommandEvent& event);

    // The save choice itself, not whether a control happens to be enabled.
    bool IsShared() const;
    bool SavesUserName() const;
    bool SavesPassword() const;

    // Apply steps (settings_apply.cpp).
    int AskUser(const wxString& text, long style);
    void ShowError(const wxString& text);
    void ShowNetworkError(const wxString& text, wxWindow* control);
    bool ParsePort(wxTextCtrl* field, const wxString& text, long& value, bool required);
    bool CheckLogin(wxString& protected_password, bool& save_password);
    bool CheckNetwork();
    void ApplyLanguage(bool& restart);
    void ApplyAudio();
    void ApplyPorts(bool& restart);

    // Controls (all required by Build).
    wxPanel* m_page_container = nullptr;
    wxPanel* m_pages[4] = {};
    wxPanel* m_options_panel = nullptr;
    spImageListBox* m_page_list = nullptr;
    wxCheckBox* m_auto_start_box = nullptr;
    wxRadioButton* m_shared_radio = nullptr;
    wxRadioButton* m_not_shared_radio = nullptr;
    wxTextCtrl* m_username_field = nullptr;
    wxTextCtrl* m_password_field = nullptr;
    wxRadioButton* m_save_both_radio = nullptr;
    wxRadioButton* m_save_username_radio = nullptr;
    wxRadioButton* m_save_neither_radio = nullptr;
    wxCheckBox* m_auto_login_box = nullptr;
    wxChoice* m_language_choice = nullptr;
    wxChoice* m_mic_choice = nullptr;
    wxChoice* m_speaker_choice = nullptr;
    // The computer has no device of the kind: the list says so, and the
    // stored choice stays as it is.
    bool m_no_mic = false;
    bool m_no_speaker = false;
    wxTextCtrl* m_default_proxy_field = nullptr;
    wxTextCtrl* m_default_port_field = nullptr;
    wxTextCtrl* m_backup_proxy_field = nullptr;
    wxTextCtrl* m_backup_port_field = nullptr;
    wxCheckBox* m_auto_ports_box = nullptr;
    wxTextCtrl* m_control_port_field = nullptr;
    wxTextCtrl* m_control_port2_field = nullptr;
    wxTextCtrl* m_voice_port_field = nullptr;
    wxTextCtrl* m_voice_port2_field = nullptr;
    wxChoice* m_bandwidth_choice = nullptr;
    wxCheckBox* m_pcp_trace_box = nullptr;
    wxSpinCtrl* m_log_count_spin = nullptr;
    wxRadioBox* m_bandwidth_radio_box = nullptr;
    wxRadioButton* m_headset_radio = nullptr;
    wxRadioButton* m_mic_speakers_radio = nullptr;
    wxRadioBox* m_language_radio_box = nullptr;

    // Fields.
    bool m_built = false;
    wxSize m_centred_size;
    int m_current_page = -1;
    bool m_headset = false;
    bool m_agc = false;
    bool m_vad = false;
    bool m_logging = false;
    bool m_minimal = false;
    int m_log_file_count = 0;
    wxString m_default_proxy;
    wxString m_default_port_text;
    wxString m_backup_proxy;
    wxString m_backup_port_text;
    wxString m_control_port_text;
    wxString m_control_port2_text;
    wxString m_voice_port_text;
    wxString m_voice_port2_text;
    int m_bandwidth_choice_value = 0;
    int m_bandwidth_radio_value = 0;
    bool m_auto_start = false;
    bool m_auto_login = false;
    wxString m_username;
    wxString m_password;
    wxArrayString m_language_codes;

    wxDECLARE_EVENT_TABLE();
};
