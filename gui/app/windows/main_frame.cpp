/*
 * Builds the main dial window and drives it from the hub's signals. Create loads the layout, reads
 * the brand flags that pick the minimal or full style, finds the controls and creates the helper
 * screens. Start hands the saved credentials to the VoIP adapter and asks for the login window,
 * which OnShowLogin creates only when needed. Showing the main window destroys a hidden login
 * window. Logout clears the window's texts, resets the adapter to the saved credentials and asks
 * for the login window again.
 */
#include "windows/main_frame.h"

#include <malloc.h>
#include <unistd.h>
#include <wx/icon.h>
#include <wx/panel.h>
#include <wx/xrc/xmlres.h>

#include "brand/global_settings.h"
#include "calls/main_window_calls.h"
#include "core/account_page_file.h"
#include "core/gui_signals.h"
#include "core/settings_access.h"
#include "core/string_resource.h"
#include "core/text_format.h"
#include "core/voip_handler.h"
#include "core/xrc_ids.h"
#include "history/call_history_screen.h"
#include "password/password_protect.h"
#include "sound/sound_devices.h"
#include "trace/trace_log.h"
#include "windows/audio_slider_handler.h"
#include "windows/login_frame.h"
#include "windows/window_placement.h"

namespace {

// Build gives this id to m_timer through SetOwner, so the timer's events carry it.
constexpr int kCallTimerId = 10;

// FindControls fills m_call_details index by index from this list, so the order here is the order
// of that array.
const char* const kCallDetailIds[] = {xrc_id::kStaticCallingDestination,
                                      xrc_id::kStaticCostPerMinute,
                                      xrc_id::kStaticCallTo,
                                      xrc_id::kStaticCallDuration,
                                      xrc_id::kStaticCallStarted,
                                      xrc_id::kStaticCallStartedLabel};
// The card's labels and its dividers, which come and go with them.
const char* const kCallDetailLabelIds[] = {xrc_id::kStaticCallingDestinationLabel,
                                           xrc_id::kStaticCostPerMinuteLabel,
                                           xrc_id::kStaticCallToLabel,
                                           xrc_id::kStaticCallDurationLabel,
                                           xrc_id::kStaticDividerOne,
                                           xrc_id::kStaticDividerTwo};

wxString Brand(const char* key) {
    return GetGlobalSettings()->Get(key);
}

// Gives nullptr when the loaded layout lacks the id; SetText and ShowWindow below accept that, so
// a layout may leave out any of these controls.
wxWindow* FindById(wxWindow& root, const char* id) {
    return root.FindWindow(XRCID(id));
}

void SetText(wxWindow* window, const wxString& text) {
    if (window != nullptr) window->SetLabel(text);
}

void ShowWindow(wxWindow* window, bool show) {
    if (window != nullptr) window->Show(show);
}

// The account number and PIN as far as the user's save choice keeps them.
void SavedCredentials(wxString& user_name, wxString& password) {
    // Each part is read only under its own save flag; otherwise the caller's string stays as it
    // was, which is empty at both callers.
    if (SettingBool(SID_LOGIN_SAVE_USERNAME)) user_name = SettingText(SID_LOGIN_USERNAME);
    if (SettingBool(SID_LOGIN_SAVE_PASSWORD)) {
        const wxString stored = SettingText(SID_LOGIN_PASSWORD);
        // An empty stored PIN is never decoded, so the password stays as the caller passed it.
        if (!stored.empty()) UnprotectPassword(user_name, stored, password);
    }
}

}  // namespace

// Returns nullptr when the layout cannot be loaded; the half-built frame is deleted here, so
// callers must check the result.
spMainFrame* spMainFrame::Create() {
    auto* frame = new spMainFrame();
    if (!frame->Build()) {
        delete frame;
        return nullptr;
    }
    return frame;
}

bool spMainFrame::Build() {
    ConnectHub();
    DeleteSavedAccountPage();
    // Without the frame layout the build stops at once, before any helper screen exists.
    if (!wxXmlResource::Get()->LoadFrame(this, nullptr, xrc_id::kMainFrame)) return false;
    m_timer.SetOwner(this, kCallTimerId);

    // Must come before any test of m_minimal below, since every style choice in Build and
    // FindControls reads it.
    ReadBrandFlags();
    if (m_minimal) SetName("DialScreen");

    wxXmlResource& layout = *wxXmlResource::Get();
    m_bitmap_dial_up = layout.LoadBitmap(xrc_id::kBitmapDialUp);
    m_bitmap_dial_down = layout.LoadBitmap(xrc_id::kBitmapDialDown);
    m_bitmap_end_up = layout.LoadBitmap(xrc_id::kBitmapEndUp);
    m_bitmap_end_down = layout.LoadBitmap(xrc_id::kBitmapEndDown);
    m_bitmap_call_history = layout.LoadBitmap(xrc_id::kBitmapCallHistory);

    // The details panel exists only in the minimal style and starts hidden; it is loaded before
    // FindControls because the detail status label is looked up inside it.
    if (m_minimal) {
        m_call_details_panel = layout.LoadPanel(this, xrc_id::kPanelCallDetails);
        if (m_call_details_panel != nullptr) m_call_details_panel->Hide();
    }
    FindControls();
    // In the full style the call card stays hidden until a call fills it; ClearCallDetails hides
    // it again.
    if (!m_minimal) {
        for (wxWindow* text : m_call_details) ShowWindow(text, false);
        for (wxWindow* label : m_call_details_labels) ShowWindow(label, false);
        ShowWindow(m_minutes_remaining, false);
        ShowWindow(m_minutes_remaining_label, false);
    }

    // A second start finds this program through the instance socket; a
    // non-zero value tells it that a window is there to raise.
    g_settings.SetInt(SID_MAIN_WINDOW_HANDLE, static_cast<long>(getpid()));

    SetTitle(GetStringResource().Get("ID_MAIN_FRAME_TITLE"));
    const wxString icon_file = Brand("APP_ICON_FILENAME");
    // The icon is set only when the brand names a file.
    if (!icon_file.empty()) SetIcon(wxIcon(icon_file, wxBITMAP_TYPE_ICO));

    // In the full style the details panel is still nullptr when handed over here.
    m_main_window_calls = std::make_unique<spMainWindowCalls>(this, m_call_details_panel);
    if (!m_minimal) {
        m_audio_slider_handler = std::make_unique<spAudioSliderHandler>();
        // A slider handler that fails to bind is only traced; the window is still built.
        if (!m_audio_slider_handler->Bind(*this)) {
            trace_print(g_trace_log, TRACE_GUI, TRACE_LEVEL_NOTICE,
                        "spMainFrame::spMainFrame, failed to init m_audio_slider_handler");
        }
    }
    m_about_screen = std::make_unique<spAboutScreenHandler>();
    m_popup_window = std::make_unique<spPopupWindow>();
    m_settings_screen = std::make_unique<spSettingsScreenHandler>(this);
    m_call_history_screen = std::make_unique<spCallHistoryScreenHandler>();
    BindEvents();
    return true;
}

int spMainFrame::GetCallId() const {
    // Gives -1 when no calls helper exists.
    return m_main_window_calls ? m_main_window_calls->Calls().GetCallId() : -1;
}

spMainFrame::~spMainFrame() {
    if (m_account_page) m_account_page->Abandon();
    spGlobalSettings* brand = GetGlobalSettings();
    // The brand's back pointer is cleared only when it still points at this frame, so another
    // frame registered there is left alone.
    if (brand->m_main_frame == this) brand->m_main_frame = nullptr;
}

void spMainFrame::ReadBrandFlags() {
    // Each flag is an exact, case-sensitive text match. COUNTRY_CHOICE is on unless it is exactly
    // "0", and TECH_DETAILS is on unless it is exactly "false", so a missing or empty entry turns
    // both on.
    m_minimal = Brand("DIALER_TYPE") == "minimal";
    m_keypad = Brand("KEYPAD") == "true";
    m_format_call = Brand("FORMAT_CALL") == "true";
    m_hide_call_buttons = Brand("HIDECALLBUTTONS") == "true";
    m_history = Brand("HISTORY") == "true";
    m_country_choice = Brand("COUNTRY_CHOICE") != "0";
    m_tech_details = Brand("TECH_DETAILS") != "false";
}

void spMainFrame::FindControls() {
    m_dial_button = FindById(*this, xrc_id::kBitmapButtonDial);
    m_call_history_button = FindById(*this, xrc_id::kBitmapButtonCallHistory);
    if (m_call_history_button != nullptr)
        m_call_history_button_size = m_call_history_button->GetSize();
    // Compared with upper-case "TRUE", so "true" leaves the local history button unfound.
    if (Brand("DISPLAY_LOCAL_CALL_HISTORY") == "TRUE") {
        m_local_call_history_button = FindById(*this, xrc_id::kBitmapButtonLocalCallHistory);
        if (m_local_call_history_button != nullptr)
            m_local_call_history_button_size = m_local_call_history_button->GetSize();
    }
    m_balance = FindById(*this, xrc_id::kStaticBalance);
    for (std::size_t k = 0; k < std::size(kCallDetailIds); ++k)
        m_call_details[k] = FindById(*this, kCallDetailIds[k]);
    for (std::size_t k = 0; k < std::size(kCallDetailLabelIds); ++k)
        m_call_details_labels[k] = FindById(*this, kCallDetailLabelIds[k]);
    if (m_minimal) {
        m_account_number = FindById(*this, xrc_id::kStaticAccountNumber);
        m_detail_call_status_label = FindById(*this, xrc_id::kStaticDetailCallStatusLabel);
        if (m_call_details_panel != nullptr)
            m_detail_call_status = FindById(*m_call_details_panel, xrc_id::kStaticDetailCallStatus);
    } else {
        m_minutes_remaining = FindById(*this, xrc_id::kStaticMinutesRemaining);
        m_minutes_remaining_label = FindById(*this, xrc_id::kStaticMinutesRemainingLabel);
    }
}

void spMainFrame::ConnectHub() {
    spGuiSignals& hub = GetGuiSignals();
    hub.m_sig_show_login.connect(sigc::mem_fun(*this, &spMainFrame::OnShowLogin));
    hub.m_sig_logged_in.connect(sigc::mem_fun(*this, &spMainFrame::OnLoggedIn));
    hub.m_sig_logged_out.connect(sigc::mem_fun(*this, &spMainFrame::OnLoggedOut));
    hub.m_sig_logout.connect(sigc::mem_fun(*this, &spMainFrame::OnLogout));
    hub.m_sig_quit.connect(sigc::mem_fun(*this, &spMainFrame::OnQuit));
    hub.m_sig_show_main_window.connect(sigc::mem_fun(*this, &spMainFrame::OnShowMainWindow));
    // The key's own handling ends first: a modal screen opened inside it
    // would get no keys of its own.
    hub.m_sig_hot_key_call_history.connect(
        [this] { CallAfter([this] { OnCallHistoryButton(); }); });
}

// Sound devices are announced first; the adapter gets the saved credentials only when an account
// number was kept, and the login window then may log in automatically.
void spMainFrame::Start() {
    const int playback = FindPlaybackDevice(SettingText(SID_PLAYBACK_DEV));
    const int recording = FindRecordDevice(SettingText(SID_RECORD_DEV));
    GetGuiSignals().m_sig_sound_devices(playback, recording);

    wxString user_name;
    wxString password;
    SavedCredentials(user_name, password);
    if (!user_name.empty()) {
        spVoipHandler& voip = GetVoipHandler();
        voip.SetAccountNumber(user_name);
        voip.SetPassword(password);
    }
    GetGuiSignals().m_sig_show_login(false, true, wxString());
}

void spMainFrame::OnActivateRequest() {
    // A second activation while the login window is up raises it rather than showing the main
    // window.
    if (m_login_frame != nullptr && m_login_frame->IsShown()) {
        m_login_frame->Raise();
        return;
    }
    GetGuiSignals().m_sig_show_main_window(true);
}

void spMainFrame::OnShowLogin(bool clear, bool allow_auto_login, const wxString& notice) {
    // Created only on demand; ReleaseLoginFrame sets the pointer back to nullptr, so the next
    // request builds a fresh window.
    if (m_login_frame == nullptr) m_login_frame = new spLoginFrame();
    m_login_frame->ShowLoginScreen(clear, allow_auto_login, notice);
}

void spMainFrame::OnShowMainWindow(bool show) {
    // Hiding does nothing else: m_logged_out and the login window are left as they are.
    if (!show) {
        Hide();
        return;
    }
    m_logged_out = false;
    if (IsShown()) {
        if (IsIconized()) Iconize(false);
    } else {
        // The saved position is applied only on the first show, so later shows keep wherever the
        // user moved the window.
        if (!m_placement_restored) {
            RestorePlacement();
            m_placement_restored = true;
        }
        Show();
        Iconize(false);
    }
    Raise();
    // Runs after Raise, when the login window has normally hidden itself on success.
    ReleaseLoginFrame();
}

// Logged in, the hidden login window would hold its skin and widgets (over
// a megabyte) until the next logout: it goes, and the next logout builds it
// afresh where it stood. What the toolkit frees goes back to the system.
void spMainFrame::ReleaseLoginFrame() {
    // A login window that is still shown is kept; only a hidden one is released.
    if (m_login_frame == nullptr || m_login_frame->IsShown()) return;
    // Its position is saved before it goes, so the next one built opens in the same place.
    m_login_frame->SavePlacement();
    m_login_frame->Destroy();
    m_login_frame = nullptr;
    CallAfter([] { malloc_trim(0); });
}

void spMainFrame::RestorePlacement() {
    RestorePlacementFromSettings(*this, SID_MAIN_X, "Main");
}

void spMainFrame::SavePlacement() {
    SavePlacementToSettings(*this, SID_MAIN_X, "Main");
}

void spMainFrame::OnLoggedIn() {
    const wxString& account = GetVoipHandler().GetAccountNumber();
    // The title joins the plain title and the account number, e.g. the title text and "12345"
    // formatted by ID_MAIN_FRAME_TITLE_ONLINE.
    SetTitle(FormatString("ID_MAIN_FRAME_TITLE_ONLINE",
                          {GetStringResource().Get("ID_MAIN_FRAME_TITLE"), account}));
    if (m_minimal) SetText(m_account_number, account);
    ShowAccountInMenu();
}

// The account page asked for before a logout is no longer wanted: it ends
// without a word, so that no notice or page of it meets the next user.
void spMainFrame::OnLoggedOut() {
    if (m_account_page) m_account_page->Abandon();
    SetTitle(GetStringResource().Get("ID_MAIN_FRAME_TITLE"));
    ShowAccountInMenu();
}

void spMainFrame::ClearCallDetails() {
    for (wxWindow* text : m_call_details) {
        SetText(text, wxString());
        // The minimal style's card stays visible and is only emptied; the full style hides each
        // text as well.
        if (!m_minimal) ShowWindow(text, false);
    }
    if (!m_minimal) {
        for (wxWindow* label : m_call_details_labels) ShowWindow(label, false);
        SetText(m_minutes_remaining, wxString());
        ShowWindow(m_minutes_remaining, false);
        ShowWindow(m_minutes_remaining_label, false);
    } else {
        SetText(m_detail_call_status, wxString());
    }
}

void spMainFrame::ClearAccountTexts() {
    SetText(m_balance, wxString());
    if (m_minimal) SetText(m_account_number, wxString());
}

void spMainFrame::ForgetDialledNumbers() {
    // With a keypad, or in the full style, the input box keeps a list of recent numbers to clear;
    // the minimal style without a keypad has only a text box, which is emptied.
    if (!m_minimal || m_keypad) {
        m_main_window_calls->InputBox().ClearRecentNumbers();
    } else {
        m_main_window_calls->InputTextbox().Clear();
    }
}

void spMainFrame::OnLogout() {
    // The texts are cleared before the window hides, so nothing of the last account shows when it
    // is shown again.
    ClearCallDetails();
    ClearAccountTexts();
    GetGuiSignals().m_sig_show_main_window(false);
    spVoipHandler& voip = GetVoipHandler();
    voip.SetLoggedIn(false);
    // The login window shows what the adapter holds: on a shared computer
    // the next user must not find the last one's account number and PIN.
    wxString user_name;
    wxString password;
    SavedCredentials(user_name, password);
    // Unlike Start, the adapter is set even when nothing was saved, so empty values overwrite the
    // last user's.
    voip.SetAccountNumber(user_name);
    voip.SetPassword(password);
    // Nor the numbers dialled: a shared computer keeps them only while the
    // account that dialled them is logged in.
    if (SettingBool(SID_COMPUTER_SHARED)) ForgetDialledNumbers();
    // Automatic login is not allowed after a logout, so the login window waits for the user.
    GetGuiSignals().m_sig_show_login(false, false, wxString());
    // Set last; OnShowMainWindow clears it when the window is shown again.
    m_logged_out = true;
}
