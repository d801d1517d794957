#pragma once

#include <sigc++/sigc++.h>
#include <wx/bitmap.h>
#include <wx/dialog.h>

#include <memory>

#include "windows/forgotten_login.h"

class spDragMoveHandler;
class wxAnimationCtrl;
class wxButton;
class wxKeyEvent;
class wxPanel;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;
class wxUpdateUIEvent;

// The login window ("LoginScreen"): account number and PIN, the choice to
// remember them, automatic login, and the progress and outcome of the login
// request. One of its panels shows at a time.
class spLoginFrame : public wxDialog, public sigc::trackable {
  public:
    spLoginFrame();
    ~spLoginFrame() override;

    void ShowLoginScreen(bool clear, bool allow_auto_login, const wxString& notice);
    void SavePlacement();

    // Hub slots.
    void OnSettingsApplied();
    void OnLoginFailed(int code, const wxString& reason);
    void OnLoginSucceeded();
    void OnEnterKey(wxKeyEvent& event);
    void OnHotKey(wxKeyEvent& event);
    void OnArrowKey(wxKeyEvent& event);

    bool IsLoggingIn() const { return m_logging_in; }
    bool IsLoginPanelShown() const;
    wxString GetStatusText() const;

  private:
    void ShowLoginPanel(bool show);
    void ShowErrorPanel();
    void PlacePanel(wxPanel* target);
    void SetLoggingIn(bool start);
    void Cancel();
    void RestorePlacement();
    void ReadSaveChoice();
    void SetSaveLogin(bool save);
    // Login steps after the fields were checked.
    void StartLogin();
    // False when the credentials cannot be kept as chosen (the user was
    // told); the login does not start then.
    bool StoreCredentials();
    // Takes a remembered login out of the settings as far as the save
    // choice no longer keeps it; true when the account number alone is kept.
    bool ForgetSavedLogin();
    // The user turned the choice to be remembered on or off in this window.
    // Every control and key that makes the choice comes here.
    void ChooseSaving(bool save);
    // The minimal style's "remember me", chosen by a click or the key filter
    // (the toolkit sends no event for a button the program selects).
    void SelectSaveRadio();
    // Exit and close: the window hides and the program is asked to quit.
    void Quit();
    bool ShowMissingDataIfEmpty();
    void SetButtonImages(const wxBitmap& pressed, const wxBitmap& normal);
    // Puts a status or error text into its fixed-size label, wrapped to the
    // label's width.
    static void SetStatus(wxStaticText* label, const wxString& text);

    void OnLogin(wxCommandEvent& event);
    void OnCancelButton(wxCommandEvent& event);
    void OnSettingsButton(wxCommandEvent& event);
    void OnExitButton(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnUpdateLoginButton(wxUpdateUIEvent& event);
    void OnUpdateAutoLogin(wxUpdateUIEvent& event);
    void OnUpdateSaveCheckBox(wxUpdateUIEvent& event);
    void OnSaveCheckBox(wxCommandEvent& event);
    void OnSaveRadioClick(wxMouseEvent& event);
    void OnSaveRadioFocus(wxFocusEvent& event);
    void OnSaveRadio(wxCommandEvent& event);
    void OnNotSaveRadio(wxCommandEvent& event);
    // Enter leaves the error panel as its button does, wherever the focus
    // is; Escape cancels a login under way and does nothing else.
    void OnWindowKey(wxKeyEvent& event);

    bool m_placement_restored = false;
    wxPanel* m_login_panel = nullptr;
    wxPanel* m_error_panel = nullptr;
    wxStaticText* m_prompt_label = nullptr;
    wxString m_username;
    wxString m_password;
    bool m_save_login = false;
    bool m_auto_login = false;
    bool m_computer_shared = false;
    bool m_save_both = false;
    bool m_minimal = false;
    bool m_tech_details = true;
    bool m_skip_enter = false;
    wxBitmap m_ok_down;
    wxBitmap m_ok_up;
    wxBitmap m_retry_down;
    wxBitmap m_retry_up;
    wxBitmap m_cancel_down;
    wxBitmap m_cancel_up;
    wxPanel* m_logging_in_panel = nullptr;
    wxPanel* m_image_panel = nullptr;
    wxAnimationCtrl* m_animation = nullptr;
    wxStaticText* m_status_label = nullptr;
    wxStaticText* m_error_label = nullptr;
    wxWindow* m_error_button = nullptr;
    wxWindow* m_cancel_image_button = nullptr;
    wxButton* m_cancel_button = nullptr;
    bool m_logging_in = false;
    bool m_login_succeeded = false;
    wxRadioButton* m_save_radio = nullptr;
    wxRadioButton* m_not_save_radio = nullptr;
    wxTextCtrl* m_username_field = nullptr;
    wxTextCtrl* m_password_field = nullptr;
    // What the user's last "do not remember" took, until a login starts or
    // the window is left.
    spForgottenLogin m_forgotten_login;
    std::unique_ptr<spDragMoveHandler> m_login_drag_handler;
    std::unique_ptr<spDragMoveHandler> m_logging_in_drag_handler;
};
