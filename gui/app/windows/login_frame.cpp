#include "windows/login_frame.h"

#include <wx/animate.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/icon.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>
#include <wx/valtext.h>
#include <wx/xrc/xmlres.h>

#include "brand/global_settings.h"
#include "buttons/bitmap_button.h"
#include "core/gui_signals.h"
#include "core/settings_access.h"
#include "core/string_resource.h"
#include "core/text_format.h"
#include "core/voip_handler.h"
#include "core/xrc_ids.h"
#include "skin/drag_move_handler.h"
#include "trace/trace_log.h"
#include "windows/window_placement.h"

namespace {

constexpr char kScreenName[] = "LoginScreen";
constexpr char kErrorScreenName[] = "LoginScreenError";

wxString Brand(const char* key) {
    return GetGlobalSettings()->Get(key);
}

template <typename T>
T* Find(wxWindow* root, const char* id) {
    return root == nullptr ? nullptr : dynamic_cast<T*>(root->FindWindow(XRCID(id)));
}

// A field admits exactly the characters of the brand's list (the list is a
// plain set of characters, not a range notation).
wxTextValidator CharListValidator(const wxString& characters, wxString* value) {
    wxTextValidator validator(wxFILTER_INCLUDE_CHAR_LIST, value);
    validator.SetCharIncludes(characters);
    return validator;
}

// A button sized to its text (the minimal layout's settings button, whose
// label is long in some languages) keeps this much room on either side of
// it; the toolkit's exact fit leaves none.
constexpr int kExactFitMargin = 8;

void KeepMarginsOfExactFit(wxButton* button) {
    if (button == nullptr || !button->HasFlag(wxBU_EXACTFIT)) return;
    button->SetMinSize(wxSize(button->GetBestSize().x + 2 * kExactFitMargin, -1));
}

// A prompt set after the layout was built wraps to the room its panel
// gives it: the panel's width less the prompt's margin on both sides.
void SetPrompt(wxStaticText& prompt, const wxString& text) {
    prompt.SetLabel(text);
    wxWindow* panel = prompt.GetParent();
    if (panel == nullptr) return;
    panel->Layout();
    const int width = panel->GetClientSize().x - 2 * prompt.GetPosition().x;
    if (width > 0) prompt.Wrap(width);
    panel->Layout();
}

}  // namespace

spLoginFrame::spLoginFrame() {
    wxXmlResource& layout = *wxXmlResource::Get();
    layout.LoadDialog(this, nullptr, xrc_id::kDialogLogin);
    const wxString icon_file = Brand("APP_ICON_FILENAME");
    if (!icon_file.empty()) SetIcon(wxIcon(icon_file, wxBITMAP_TYPE_ICO));
    SetName(kScreenName);

    m_login_panel = layout.LoadPanel(this, xrc_id::kPanelLogin);
    m_logging_in_panel = layout.LoadPanel(this, xrc_id::kPanelLoggingIn);
    if (m_login_panel != nullptr) m_login_panel->Hide();
    if (m_logging_in_panel != nullptr) m_logging_in_panel->Hide();

    m_minimal = Brand("DIALER_TYPE") == "minimal";
    m_tech_details = Brand("TECH_DETAILS") != "false";

    if (m_minimal) {
        m_error_panel = layout.LoadPanel(this, xrc_id::kPanelLoggingError);
        if (m_error_panel != nullptr) m_error_panel->Hide();
        m_ok_down = layout.LoadBitmap(xrc_id::kBitmapOkDown);
        m_ok_up = layout.LoadBitmap(xrc_id::kBitmapOkUp);
        m_retry_down = layout.LoadBitmap(xrc_id::kBitmapRetryDown);
        m_retry_up = layout.LoadBitmap(xrc_id::kBitmapRetryUp);
        m_cancel_down = layout.LoadBitmap(xrc_id::kBitmapCancelDown);
        m_cancel_up = layout.LoadBitmap(xrc_id::kBitmapCancelUp);
    } else {
        m_prompt_label = Find<wxStaticText>(m_login_panel, xrc_id::kStaticLoginPrompt);
        if (m_prompt_label != nullptr)
            SetPrompt(*m_prompt_label,
                      GetStringResource().Get("ID_STR_LOGIN_DIALOG_PROMPT_REGULAR"));
    }

    m_username_field = Find<wxTextCtrl>(m_login_panel, xrc_id::kTextCtrlLoginUsername);
    m_password_field = Find<wxTextCtrl>(m_login_panel, xrc_id::kTextCtrlLoginPassword);
    if (m_username_field != nullptr) {
        m_username_field->SetMaxLength(SettingInt(SID_MAX_USERNAME_CHARS));
        m_username_field->SetValidator(
            CharListValidator(Brand("USERNAME_CHAR_RANGE"), &m_username));
    }
    if (m_password_field != nullptr) {
        m_password_field->SetMaxLength(SettingInt(SID_MAX_PASSWORD_CHARS));
        m_password_field->SetValidator(
            CharListValidator(Brand("PASSWORD_CHAR_RANGE"), &m_password));
    }

    if (!m_minimal) {
        if (auto* save =
                Find<wxCheckBox>(m_login_panel, xrc_id::kCheckBoxLoginSaveUsernamePassword))
            save->SetValidator(wxGenericValidator(&m_save_both));
    } else {
        m_save_radio = Find<wxRadioButton>(m_login_panel, xrc_id::kRadioButtonSaveLogin);
        m_not_save_radio = Find<wxRadioButton>(m_login_panel, xrc_id::kRadioButtonNotSaveLogin);
        if (m_save_radio != nullptr) {
            m_save_radio->Bind(wxEVT_LEFT_DOWN, &spLoginFrame::OnSaveRadioClick, this);
            m_save_radio->Bind(wxEVT_SET_FOCUS, &spLoginFrame::OnSaveRadioFocus, this);
            m_save_radio->Bind(wxEVT_RADIOBUTTON, &spLoginFrame::OnSaveRadio, this);
        }
        if (m_not_save_radio != nullptr)
            m_not_save_radio->Bind(wxEVT_RADIOBUTTON, &spLoginFrame::OnNotSaveRadio, this);
    }
    if (auto* auto_login = Find<wxCheckBox>(m_login_panel, xrc_id::kCheckBoxAutoLogin)) {
        auto_login->SetLabel(FormatString("ID_STR_SETTINGS_AUTO_LOGIN", {Brand("APP_NAME")}));
        auto_login->SetValidator(wxGenericValidator(&m_auto_login));
    }
    // Enter on a check box logs in, as it does in the fields; the toolkit
    // would toggle the box instead.
    for (const char* id :
         {xrc_id::kCheckBoxLoginSaveUsernamePassword, xrc_id::kCheckBoxAutoLogin}) {
        if (auto* box = Find<wxCheckBox>(m_login_panel, id)) {
            box->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& key) {
                if (key.GetKeyCode() != WXK_RETURN && key.GetKeyCode() != WXK_NUMPAD_ENTER) {
                    key.Skip();
                    return;
                }
                wxCommandEvent login(wxEVT_BUTTON, wxID_OK);
                OnLogin(login);
            });
        }
    }
    KeepMarginsOfExactFit(Find<wxButton>(m_login_panel, xrc_id::kButtonSettings));
    // The texts set here may be longer than the layout's own.
    if (m_login_panel != nullptr) m_login_panel->Layout();

    m_login_drag_handler = std::make_unique<spDragMoveHandler>(this);
    if (m_login_panel != nullptr) m_login_panel->PushEventHandler(m_login_drag_handler.get());

    m_image_panel = Find<wxPanel>(m_logging_in_panel, xrc_id::kPanelImage);
    m_status_label = Find<wxStaticText>(m_logging_in_panel, xrc_id::kStaticLoginStatus);
    if (m_minimal) {
        m_cancel_image_button = Find<wxWindow>(m_logging_in_panel, xrc_id::kButtonLoginCancel);
        m_error_label = Find<wxStaticText>(m_error_panel, xrc_id::kStaticLoginStatusError);
        m_error_button = Find<wxWindow>(m_error_panel, xrc_id::kButtonLoginCancelError);
        // The image buttons learn that they take the focus (their focus
        // image) only after the toolkit made them: tell it, or the keys go
        // nowhere while one of them has the focus.
        for (wxWindow* button : {m_cancel_image_button, m_error_button}) {
            if (button != nullptr && button->AcceptsFocus()) button->SetCanFocus(true);
        }
    } else {
        m_cancel_button = Find<wxButton>(m_logging_in_panel, xrc_id::kButtonLoginCancel);
    }

    m_logging_in_drag_handler = std::make_unique<spDragMoveHandler>(this);
    if (m_logging_in_panel != nullptr)
        m_logging_in_panel->PushEventHandler(m_logging_in_drag_handler.get());

    spGuiSignals& hub = GetGuiSignals();
    hub.m_sig_settings_applied.connect(sigc::mem_fun(*this, &spLoginFrame::OnSettingsApplied));
    hub.m_sig_balance_query_failed.connect(sigc::mem_fun(*this, &spLoginFrame::OnLoginFailed));
    hub.m_sig_login_succeeded.connect(sigc::mem_fun(*this, &spLoginFrame::OnLoginSucceeded));
    hub.m_sig_login_enter_key.connect(sigc::mem_fun(*this, &spLoginFrame::OnEnterKey));
    hub.m_sig_login_hot_key.connect(sigc::mem_fun(*this, &spLoginFrame::OnHotKey));
    hub.m_sig_login_arrow_key.connect(sigc::mem_fun(*this, &spLoginFrame::OnArrowKey));

    Bind(wxEVT_BUTTON, &spLoginFrame::OnLogin, this, wxID_OK);
    Bind(wxEVT_BUTTON, &spLoginFrame::OnSettingsButton, this, XRCID(xrc_id::kButtonSettings));
    Bind(wxEVT_BUTTON, &spLoginFrame::OnExitButton, this, XRCID(xrc_id::kButtonExit));
    Bind(wxEVT_BUTTON, &spLoginFrame::OnCancelButton, this, XRCID(xrc_id::kButtonLoginCancel));
    Bind(wxEVT_BUTTON, &spLoginFrame::OnCancelButton, this, XRCID(xrc_id::kButtonLoginCancelError));
    Bind(wxEVT_UPDATE_UI, &spLoginFrame::OnUpdateLoginButton, this, wxID_OK);
    Bind(wxEVT_UPDATE_UI, &spLoginFrame::OnUpdateAutoLogin, this,
         XRCID(xrc_id::kCheckBoxAutoLogin));
    for (const char* id : {xrc_id::kTextCtrlLoginUsername, xrc_id::kTextCtrlLoginPassword,
                           xrc_id::kRadioButtonSaveLogin, xrc_id::kRadioButtonNotSaveLogin})
        Bind(wxEVT_TEXT_ENTER, &spLoginFrame::OnLogin, this, XRCID(id));
    Bind(wxEVT_UPDATE_UI, &spLoginFrame::OnUpdateSaveCheckBox, this,
         XRCID(xrc_id::kCheckBoxLoginSaveUsernamePassword));
    Bind(wxEVT_CHECKBOX, &spLoginFrame::OnSaveCheckBox, this,
         XRCID(xrc_id::kCheckBoxLoginSaveUsernamePassword));
    Bind(wxEVT_CLOSE_WINDOW, &spLoginFrame::OnClose, this);
    Bind(wxEVT_CHAR_HOOK, &spLoginFrame::OnWindowKey, this);

    ShowLoginPanel(true);
}

spLoginFrame::~spLoginFrame() {
    if (m_login_panel != nullptr) m_login_panel->RemoveEventHandler(m_login_drag_handler.get());
    if (m_logging_in_panel != nullptr)
        m_logging_in_panel->RemoveEventHandler(m_logging_in_drag_handler.get());
}

bool spLoginFrame::IsLoginPanelShown() const {
    return m_login_panel != nullptr && m_login_panel->IsShown();
}

wxString spLoginFrame::GetStatusText() const {
    if (m_error_panel != nullptr && m_error_panel->IsShown() && m_error_label != nullptr)
        return m_error_label->GetLabel();
    return m_status_label != nullptr ? m_status_label->GetLabel() : wxString();
}

void spLoginFrame::SetStatus(wxStaticText* label, const wxString& text) {
    if (label == nullptr) return;
    label->SetLabel(text);
    label->Wrap(label->GetSize().x);
}

void spLoginFrame::ReadSaveChoice() {
    m_computer_shared = SettingBool(SID_COMPUTER_SHARED);
    const bool save_user = SettingBool(SID_LOGIN_SAVE_USERNAME);
    const bool save_password = SettingBool(SID_LOGIN_SAVE_PASSWORD);
    m_save_both = save_user && save_password;
    SetSaveLogin(save_user && save_password && !m_computer_shared);
}

// With nothing remembered there is nothing to log in with automatically:
// the auto-login box shows the stored choice only while saving is chosen.
void spLoginFrame::SetSaveLogin(bool save) {
    m_save_login = save;
    m_auto_login = save && SettingBool(SID_AUTO_LOGIN);
}

void spLoginFrame::ShowLoginScreen(bool clear, bool allow_auto_login, const wxString& notice) {
    if (!notice.empty() && m_prompt_label != nullptr) SetPrompt(*m_prompt_label, notice);
    m_forgotten_login.Drop();
    bool focus_password = false;
    if (clear) {
        m_username.clear();
        m_password.clear();
    } else {
        spVoipHandler& voip = GetVoipHandler();
        m_username = voip.GetAccountNumber();
        m_password = voip.GetPassword();
        focus_password = !m_username.empty() && m_password.empty();
    }
    ReadSaveChoice();
    if (m_minimal && m_save_radio != nullptr && m_not_save_radio != nullptr) {
        m_save_radio->SetValue(m_save_login);
        m_not_save_radio->SetValue(!m_save_login);
    }
    ShowLoginPanel(true);
    if (!m_placement_restored) {
        RestorePlacement();
        m_placement_restored = true;
    }
    TransferDataToWindow();
    Show();
    Raise();
    if (focus_password && m_password_field != nullptr) m_password_field->SetFocus();

    if (allow_auto_login && m_auto_login && !m_username.empty() && !m_password.empty())
        ShowLoginPanel(false);
}

void spLoginFrame::PlacePanel(wxPanel* target) {
    wxSizer* sizer = GetSizer();
    if (sizer == nullptr) {
        sizer = new wxBoxSizer(wxVERTICAL);
        SetSizer(sizer);
    }
    if (!sizer->IsEmpty()) sizer->Remove(0);
    if (target == nullptr) return;
    sizer->Add(target, 0, wxEXPAND | wxALL, 0);
    target->Show();
    sizer->SetSizeHints(this);
    Layout();
}

void spLoginFrame::ShowLoginPanel(bool show) {
    if (show == IsLoginPanelShown()) return;
    const wxString app_name = Brand("APP_NAME");
    wxPanel* target;
    if (show) {
        if (m_logging_in_panel != nullptr) m_logging_in_panel->Hide();
        if (m_error_panel != nullptr) m_error_panel->Hide();
        SetName(kScreenName);
        SetTitle(FormatString("ID_STR_LOGIN_DIALOG_TITLE", {app_name}));
        target = m_login_panel;
    } else {
        if (m_login_panel != nullptr) m_login_panel->Hide();
        if (m_error_panel != nullptr) m_error_panel->Hide();
        SetTitle(FormatString("ID_STR_LOGGING_IN_DIALOG_TITLE", {app_name}));
        target = m_logging_in_panel;
    }
    PlacePanel(target);
    if (show && m_username_field != nullptr) m_username_field->SetFocus();
    SetLoggingIn(!show);
    if (show) return;
    // A login started: the save choice it went with holds.
    m_forgotten_login.Drop();
    GetVoipHandler().QueryAccountBalance();
}

void spLoginFrame::ShowErrorPanel() {
    if (m_error_panel == nullptr || m_error_panel->IsShown()) return;
    if (m_logging_in_panel != nullptr) m_logging_in_panel->Hide();
    if (m_login_panel != nullptr) m_login_panel->Hide();
    SetName(kErrorScreenName);
    // The error panel tells a failed or cancelled login: nothing is logging in.
    SetTitle(FormatString("ID_STR_NOT_LOGGED_IN_DIALOG_TITLE", {Brand("APP_NAME")}));
    m_error_panel->Layout();
    PlacePanel(m_error_panel);
    // The keyboard reaches the error button from the start.
    if (m_error_button != nullptr) m_error_button->SetFocus();
}

void spLoginFrame::SetButtonImages(const wxBitmap& pressed, const wxBitmap& normal) {
    auto* button = dynamic_cast<spBitmapButton*>(m_cancel_image_button);
    if (button == nullptr) return;
    if (pressed.IsOk()) {
        button->SetPressedBitmap(pressed);
        button->OnSetBitmap();
    }
    if (normal.IsOk()) {
        button->SetNormalBitmap(normal);
        button->OnSetBitmap();
    }
}

void spLoginFrame::SetLoggingIn(bool start) {
    if (!start) {
        if (m_animation != nullptr) {
            m_animation->Stop();
            m_animation->Destroy();
            m_animation = nullptr;
        }
        return;
    }
    const wxString app_name = Brand("APP_NAME");
    SetStatus(m_status_label, FormatString("ID_STR_LOGGING_IN", {app_name}));
    if (m_minimal) {
        SetButtonImages(m_cancel_down, m_cancel_up);
        if (m_cancel_image_button != nullptr) m_cancel_image_button->SetFocus();
    } else if (m_cancel_button != nullptr) {
        m_cancel_button->SetLabel(GetStringResource().Get("ID_STR_CANCEL_BUTTON_LABEL"));
        m_cancel_button->SetFocus();
    }
    if (m_logging_in_panel != nullptr) m_logging_in_panel->Layout();
    m_logging_in = true;
    m_login_succeeded = false;

    if (m_image_panel == nullptr || m_animation != nullptr) return;
    m_animation = new wxAnimationCtrl(m_image_panel, wxID_ANY, wxNullAnimation, wxDefaultPosition,
                                      wxDefaultSize, wxBORDER_NONE, "animationControl");
    if (!m_animation->LoadFile(SettingText(SID_LOGGING_IN_GIF))) return;
    if (m_animation->GetAnimation().IsOk()) {
        const wxSize area = m_image_panel->GetClientSize();
        const wxSize size = m_animation->GetAnimation().GetSize();
        const int x = area.x > size.x ? (area.x - size.x) / 2 : 0;
        const int y = area.y > size.y ? (area.y - size.y) / 2 : 0;
        m_animation->Move(x, y);
    }
    m_animation->Play();
}
