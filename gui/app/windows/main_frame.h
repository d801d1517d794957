#pragma once

#include <sigc++/sigc++.h>
#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <memory>

#include "history/account_page.h"
#include "settings/settings_screen.h"
#include "windows/about_screen.h"
#include "windows/popup_window.h"

class spAudioSliderHandler;
class spCallHistoryScreenHandler;
class spMainWindowCalls;
class spLoginFrame;
class wxPanel;
class wxUpdateUIEvent;

// The dialer window: the application's top window and the owner of the
// login window, the About and pop-up screens. Its layout comes from the
// brand's dialer style: "minimal" (call details on a panel of their own)
// or full.
class spMainFrame : public wxFrame, public sigc::trackable {
  public:
    // Loads the frame from the layout; none when the layout lacks it.
    static spMainFrame* Create();
    ~spMainFrame() override;

    // Sound devices and remembered credentials to the engine adapter, then
    // the login window.
    void Start();
    // A second start of the program asked this one to come forward.
    void OnActivateRequest();

    // Hub slots.
    void OnShowLogin(bool clear, bool allow_auto_login, const wxString& notice);
    void OnShowMainWindow(bool show);
    void OnLoggedIn();
    void OnLoggedOut();
    void OnLogout();
    bool OnQuit(bool force);
    // The call-history button while no call is up: local records, or the
    // account page.
    void OnCallHistoryButton();

    bool IsMinimal() const { return m_minimal; }
    spLoginFrame* GetLoginFrame() const { return m_login_frame; }
    int GetCallId() const;
    // The number input, dial pad, country codes and call control.
    spMainWindowCalls* GetMainWindowCalls() const { return m_main_window_calls.get(); }

  private:
    spMainFrame() = default;
    bool Build();
    void ReadBrandFlags();
    void FindControls();
    void ConnectHub();
    void BindEvents();
    void ClearCallDetails();
    void ClearAccountTexts();
    // Empties the recent numbers, listed and stored, or the plain number
    // field of the style without them: for the next user of the window.
    void ForgetDialledNumbers();
    void RestorePlacement();
    void ReleaseLoginFrame();
    void SavePlacement();

    void OnMenuLogin(wxCommandEvent& event);
    void OnMenuSettings(wxCommandEvent& event);
    void OnHelpDocument(wxCommandEvent& event);
    void OnHelpPage(wxCommandEvent& event);
    void OnHelpVersion(wxCommandEvent& event);
    void OnHelpContactUs(wxCommandEvent& event);
    void OnUpdateLogin(wxUpdateUIEvent& event);
    wxString LoginMenuText() const;
    void ShowAccountInMenu();
    void OnUpdateLogout(wxUpdateUIEvent& event);
    void OnUpdateSettings(wxUpdateUIEvent& event);
    void OnUpdateLicense(wxUpdateUIEvent& event);
    void OnActivate(wxActivateEvent& event);
    void OnClose(wxCloseEvent& event);

    // Brand flags.
    bool m_minimal = false;
    bool m_keypad = false;
    bool m_format_call = false;
    bool m_hide_call_buttons = false;
    bool m_history = false;
    bool m_country_choice = true;
    bool m_tech_details = true;

    // Window state.
    int m_call_state = 0;
    bool m_hangup_requested = false;
    bool m_dial_mode = true;
    bool m_making_call = false;
    bool m_logged_out = false;
    bool m_quitting = false;
    bool m_placement_restored = false;
    spLoginFrame* m_login_frame = nullptr;
    int m_seconds_left = -1;
    wxTimer m_timer;
    wxPanel* m_call_details_panel = nullptr;

    wxBitmap m_bitmap_dial_up;
    wxBitmap m_bitmap_dial_down;
    wxBitmap m_bitmap_end_up;
    wxBitmap m_bitmap_end_down;
    wxBitmap m_bitmap_call_history;

    // Controls; each stays empty when the layout lacks it.
    wxWindow* m_dial_button = nullptr;
    wxWindow* m_call_history_button = nullptr;
    wxWindow* m_local_call_history_button = nullptr;
    wxSize m_call_history_button_size;
    wxSize m_local_call_history_button_size;
    wxWindow* m_balance = nullptr;
    wxWindow* m_account_number = nullptr;
    wxWindow* m_call_details[6] = {};
    wxWindow* m_call_details_labels[6] = {};
    wxWindow* m_minutes_remaining = nullptr;
    wxWindow* m_minutes_remaining_label = nullptr;
    wxWindow* m_detail_call_status = nullptr;
    wxWindow* m_detail_call_status_label = nullptr;

    std::unique_ptr<spMainWindowCalls> m_main_window_calls;
    // The full layout's volume sliders; none in the minimal one.
    std::unique_ptr<spAudioSliderHandler> m_audio_slider_handler;
    std::unique_ptr<spAboutScreenHandler> m_about_screen;
    std::unique_ptr<spPopupWindow> m_popup_window;
    std::unique_ptr<spSettingsScreenHandler> m_settings_screen;
    std::unique_ptr<spCallHistoryScreenHandler> m_call_history_screen;
    // The account page fetch under way; it deletes itself when done.
    wxWeakRef<spCallHistory> m_account_page;
};
