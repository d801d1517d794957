/*
 * Builds and runs the settings dialog from the XRC layout. Build loads the dialog and its four
 * pages, swaps in the options panel for the minimal dialer, looks up the controls, fills the
 * device and language lists, binds controls to member fields through validators, sizes the window
 * to its largest page and opens the last visited page. The order inside Build matters: every step
 * after FindControls dereferences the controls it found. The page container's sizer holds one
 * child at a time, which ShowPage or the minimal layout puts there. m_built keeps page-list events
 * inert until Build ends, and OnSize recentres the window after the toolkit resizes it.
 */
#include "settings/settings_window.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>
#include <wx/valtext.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>

#include "brand/global_settings.h"
#include "core/settings_access.h"
#include "core/string_resource.h"
#include "core/text_format.h"
#include "core/voip_handler.h"
#include "core/xrc_ids.h"
#include "sound_ui/sound_device_ui.h"
#include "text/image_list_box.h"

// Static, so it is shared by every settings window of the run and outlives each one; it starts
// false.
bool spSettingsWindow::s_port_prompt_shown = false;

namespace {

constexpr char kScreenName[] = "SettingsScreen";
// Page indexes follow this order: 0 general, 1 sound, 2 network, 3 log. FindControls, BindValues
// (m_pages[1]) and ShowPage (page == 1) rely on it.
constexpr int kPageCount = 4;
const char* const kPageIds[kPageCount] = {xrc_id::kPanelSettingsMode,
                                          xrc_id::kPanelSettingsAudioDevices,
                                          xrc_id::kPanelSettingsNetwork, xrc_id::kPanelSettingsLog};
// The minimal dialer's options panel is never smaller than this.
constexpr int kOptionsMinWidth = 350;
// Used by FitToPages: an options panel below a minimum gets the minimum outright, otherwise the
// larger of its best size and the largest page.
constexpr int kOptionsMinHeight = 300;
// "65535" at most; the filter lets digits only.
constexpr int kPortDigits = 5;

// Reads a brand value from the global settings, e.g. "DIALER_TYPE" or "APP_NAME".
wxString Brand(const char* key) {
    return GetGlobalSettings()->Get(key);
}

template <typename T>
T* Find(wxWindow* root, const char* id) {
    // Null when the root is null, no window has the id, or the window is not a T; FindControls
    // relies on this to detect a missing control.
    return root == nullptr ? nullptr : dynamic_cast<T*>(root->FindWindow(XRCID(id)));
}

wxString PortText(int id) {
    // The stored number as decimal text, e.g. 5060 becomes "5060", since the port fields are bound
    // as strings.
    return wxString::Format("%ld", SettingInt(id));
}

// A field admits exactly the characters of the brand's list, as the login
// window's fields do.
wxTextValidator CharListValidator(const wxString& characters, wxString* value) {
    // Only characters found in the brand's list can be typed; the validator copies the field to
    // and from *value.
    wxTextValidator validator(wxFILTER_INCLUDE_CHAR_LIST, value);
    validator.SetCharIncludes(characters);
    return validator;
}

void BindPortField(wxTextCtrl* field, wxString* value) {
    // Five characters together with the digit filter keep the text to at most five digits, e.g.
    // "65535"; the validator copies it to and from *value.
    field->SetMaxLength(kPortDigits);
    field->SetValidator(wxTextValidator(wxFILTER_DIGITS, value));
}

// A list of a kind of device the computer has none of says so, rather than
// stay empty (a list that cannot open). True when it does.
bool SayNoDevice(wxChoice* choice) {
    // A list that has items is left untouched and gives false.
    if (!choice->IsEmpty()) return false;
    // The placeholder carries -1 as its client data, which sets it apart from the items the fill
    // step added.
    choice->Append(GetStringResource().Get("ID_STR_NO_SOUND_DEVICE_LISTED"),
                   reinterpret_cast<void*>(wxIntPtr(-1)));
    choice->SetSelection(0);
    // Resized so that the placeholder's text fits.
    choice->SetSize(choice->GetBestSize());
    return true;
}

}  // namespace

spSettingsWindow::spSettingsWindow() = default;

bool spSettingsWindow::Build(wxWindow* parent) {
    wxXmlResource& layout = *wxXmlResource::Get();
    // Creates this dialog itself from the layout; on failure nothing else is set up, and the
    // caller destroys the window unshown.
    if (!layout.LoadDialog(this, parent, xrc_id::kDialogSettings)) return false;
    m_page_container = Find<wxPanel>(this, xrc_id::kPanelSettings);
    SetName(kScreenName);
    // The container needs a sizer, because the options panel and ShowPage put their panel into it.
    if (m_page_container == nullptr || m_page_container->GetSizer() == nullptr) return false;
    for (int page = 0; page < kPageCount; ++page) {
        // The pages become children of the container but stay hidden and out of its sizer;
        // ShowPage adds the one on view.
        m_pages[page] = layout.LoadPanel(m_page_container, kPageIds[page]);
        if (m_pages[page] == nullptr) return false;
        m_pages[page]->Hide();
    }
    m_minimal = Brand("DIALER_TYPE") == "minimal";
    if (m_minimal) {
        m_options_panel = layout.LoadPanel(m_page_container, xrc_id::kPanelOptions);
        if (m_options_panel == nullptr) return false;
        wxSizer* sizer = m_page_container->GetSizer();
        // Detach only takes the first item out of the sizer and does not destroy its window, so
        // the options panel becomes the container's only sized child.
        if (!sizer->GetChildren().empty()) sizer->Detach(0);
        sizer->Add(m_options_panel, 1, wxEXPAND | wxALL, 0);
    }
    // Every step below uses the controls without checking them for null, so a missing control must
    // stop Build here.
    if (!FindControls()) return false;

    // Filling comes before FitToPages, so the best sizes already count the device names, labels
    // and language list.
    FillDeviceChoices();
    BindValues();
    FillLanguages();
    FitToPages();
    ShowPageList();
    Centre(wxBOTH);
    // The size just after centring; OnSize ignores a size event that reports this same size.
    m_centred_size = GetSize();
    // Bound only now, so the sizing done in Build does not trigger a recentre.
    Bind(wxEVT_SIZE, &spSettingsWindow::OnSize, this);
    // From here on, OnPageSelected reacts to the page list.
    m_built = true;
    return true;
}

bool spSettingsWindow::FindControls() {
    wxWindow* general = m_pages[0];
    wxWindow* sound = m_pages[1];
    wxWindow* network = m_pages[2];
    wxWindow* logs = m_pages[3];
    // In the minimal layout the device lists and the default proxy fields are taken from the
    // options panel; every other control still comes from the hidden pages.
    wxWindow* devices_root = m_minimal ? m_options_panel : sound;
    wxWindow* proxy_root = m_minimal ? m_options_panel : network;

    m_auto_start_box = Find<wxCheckBox>(general, xrc_id::kCheckBoxAutoStart);
    m_shared_radio = Find<wxRadioButton>(general, xrc_id::kRadioButtonShared);
    m_not_shared_radio = Find<wxRadioButton>(general, xrc_id::kRadioButtonNotShared);
    m_username_field = Find<wxTextCtrl>(general, xrc_id::kTextCtrlLoginUsername);
    m_password_field = Find<wxTextCtrl>(general, xrc_id::kTextCtrlLoginPassword);
    m_save_both_radio = Find<wxRadioButton>(general, xrc_id::kRadioButtonSaveBoth);
    m_save_username_radio = Find<wxRadioButton>(general, xrc_id::kRadioButtonSaveUsername);
    m_save_neither_radio = Find<wxRadioButton>(general, xrc_id::kRadioButtonSaveNeither);
    m_auto_login_box = Find<wxCheckBox>(general, xrc_id::kCheckBoxAutoLogin);
    m_language_choice = Find<wxChoice>(general, xrc_id::kChoiceLanguage);
    m_mic_choice = Find<wxChoice>(devices_root, xrc_id::kChoiceMic);
    m_speaker_choice = Find<wxChoice>(devices_root, xrc_id::kChoiceSpk);
    m_default_proxy_field = Find<wxTextCtrl>(proxy_root, xrc_id::kTextCtrlDefaultSipProxy);
    m_default_port_field = Find<wxTextCtrl>(proxy_root, xrc_id::kTextCtrlDefaultSipProxyPort);
    m_backup_proxy_field = Find<wxTextCtrl>(network, xrc_id::kTextCtrlBackupSipProxy);
    m_backup_port_field = Find<wxTextCtrl>(network, xrc_id::kTextCtrlBackupSipProxyPort);
    m_auto_ports_box = Find<wxCheckBox>(network, xrc_id::kCheckBoxAutoPorts);
    m_control_port_field = Find<wxTextCtrl>(network, xrc_id::kTextCtrlControlUdpPort);
    m_control_port2_field = Find<wxTextCtrl>(network, xrc_id::kTextCtrlControlUdpPort2);
    m_voice_port_field = Find<wxTextCtrl>(network, xrc_id::kTextCtrlVoiceUdpPort);
    m_voice_port2_field = Find<wxTextCtrl>(network, xrc_id::kTextCtrlVoiceUdpPort2);
    m_bandwidth_choice = Find<wxChoice>(network, xrc_id::kChoiceBandwidth);
    m_pcp_trace_box = Find<wxCheckBox>(logs, xrc_id::kCheckBoxPcpTrace);
    m_log_count_spin = Find<wxSpinCtrl>(logs, xrc_id::kSpinCtrlNumberLogFiles);
    // These four exist only in the minimal layout; in the full layout they stay null and nothing
    // dereferences them.
    if (m_minimal) {
        m_bandwidth_radio_box = Find<wxRadioBox>(m_options_panel, xrc_id::kBandwidthRadioBox);
        m_headset_radio = Find<wxRadioButton>(m_options_panel, xrc_id::kRadioButtonHeadset);
        m_mic_speakers_radio =
            Find<wxRadioButton>(m_options_panel, xrc_id::kRadioButtonMicSpeakers);
        m_language_radio_box = Find<wxRadioBox>(m_options_panel, xrc_id::kLanguageRadioBox);
        if (!m_bandwidth_radio_box || !m_headset_radio || !m_mic_speakers_radio ||
            !m_language_radio_box)
            return false;
    }
    m_page_list = Find<spImageListBox>(this, xrc_id::kImageListBoxSettings);
    // Every pointer here must be non-null, the OK button included, or Build fails.
    const void* required[] = {
        m_auto_start_box,      m_shared_radio,       m_not_shared_radio,    m_username_field,
        m_password_field,      m_save_both_radio,    m_save_username_radio, m_save_neither_radio,
        m_auto_login_box,      m_language_choice,    m_mic_choice,          m_speaker_choice,
        m_default_proxy_field, m_default_port_field, m_backup_proxy_field,  m_backup_port_field,
        m_auto_ports_box,      m_control_port_field, m_control_port2_field, m_voice_port_field,
        m_voice_port2_field,   m_bandwidth_choice,   m_pcp_trace_box,       m_log_count_spin,
        m_page_list,           FindWindow(wxID_OK)};
    // True only when no entry of the list is null.
    return std::none_of(std::begin(required), std::end(required),
                        [](const void* control) { return control == nullptr; });
}

void spSettingsWindow::FillDeviceChoices() {
    // The lists start from the stored recording and playback devices.
    FillSoundDeviceChoices(m_mic_choice, SettingText(SID_RECORD_DEV), m_speaker_choice,
                           SettingText(SID_PLAYBACK_DEV), nullptr, wxString());
    // Kept so that the placeholder item is not taken for a device.
    m_no_mic = SayNoDevice(m_mic_choice);
    m_no_speaker = SayNoDevice(m_speaker_choice);
}

void spSettingsWindow::BindValues() {
    // The headset choice is the reverse of the stored echo-cancellation switch; the sound page's
    // headphone box and the minimal radios both show it.
    m_headset = !SettingBool(SID_ENABLE_AEC);
    if (m_minimal) {
        // The stored bandwidth index selects a radio item only when it is in range; otherwise the
        // layout's own selection stays.
        m_bandwidth_radio_value = static_cast<int>(SettingInt(SID_BANDWIDTH));
        if (m_bandwidth_radio_value >= 0 &&
            m_bandwidth_radio_value < static_cast<int>(m_bandwidth_radio_box->GetCount()))
            m_bandwidth_radio_box->SetSelection(m_bandwidth_radio_value);
        (m_headset ? m_headset_radio : m_mic_speakers_radio)->SetValue(true);
    }

    m_agc = SettingBool(SID_ENABLE_AGC);
    m_vad = SettingBool(SID_ENABLE_VAD);
    // The generic validators copy the member into the box when the dialog's data go to the window,
    // and copy the box back when they are taken from it.
    Find<wxCheckBox>(m_pages[1], xrc_id::kCheckBoxAgc)->SetValidator(wxGenericValidator(&m_agc));
    Find<wxCheckBox>(m_pages[1], xrc_id::kCheckBoxVad)->SetValidator(wxGenericValidator(&m_vad));
    Find<wxCheckBox>(m_pages[1], xrc_id::kCheckBoxHeadphone)
        ->SetValidator(wxGenericValidator(&m_headset));

    m_default_proxy = SettingText(SID_SIP_PROXY);
    m_default_port_text = PortText(SID_SIP_PROXY_PORT);
    m_backup_proxy = SettingText(SID_SIP_PROXY2);
    m_backup_port_text = PortText(SID_SIP_PROXY2_PORT);
    // No character filter; the validator only moves the text between field and member.
    m_default_proxy_field->SetValidator(wxTextValidator(wxFILTER_NONE, &m_default_proxy));
    m_backup_proxy_field->SetValidator(wxTextValidator(wxFILTER_NONE, &m_backup_proxy));
    BindPortField(m_default_port_field, &m_default_port_text);
    BindPortField(m_backup_port_field, &m_backup_port_text);
    // Set directly, not bound: the port fields' update-UI rule reads the box live.
    m_auto_ports_box->SetValue(SettingBool(SID_AUTO_PORT_ASSIGNMENT));
    m_control_port_text = PortText(SID_CONTROL_UDP_PORT);
    m_control_port2_text = PortText(SID_CONTROL_UDP_PORT2);
    m_voice_port_text = PortText(SID_VOICE_UDP_PORT);
    m_voice_port2_text = PortText(SID_VOICE_UDP_PORT2);
    BindPortField(m_control_port_field, &m_control_port_text);
    BindPortField(m_control_port2_field, &m_control_port2_text);
    BindPortField(m_voice_port_field, &m_voice_port_text);
    BindPortField(m_voice_port2_field, &m_voice_port2_text);
    // The network page's choice is bound by index; the minimal radio box keeps its own value
    // through OnBandwidthSelected.
    m_bandwidth_choice_value = static_cast<int>(SettingInt(SID_BANDWIDTH));
    m_bandwidth_choice->SetValidator(wxGenericValidator(&m_bandwidth_choice_value));

    const wxString app_name = Brand("APP_NAME");
    // The label's text is formatted with the brand's application name.
    m_auto_start_box->SetLabel(FormatString("ID_STR_SETTINGS_AUTO_START", {app_name}));
    m_auto_start = SettingBool(SID_AUTO_START);
    m_auto_start_box->SetValidator(wxGenericValidator(&m_auto_start));
    (SettingBool(SID_COMPUTER_SHARED) ? m_shared_radio : m_not_shared_radio)->SetValue(true);
    // Length limits come from the settings; the character lists come from the brand.
    m_username_field->SetMaxLength(SettingInt(SID_MAX_USERNAME_CHARS));
    m_password_field->SetMaxLength(SettingInt(SID_MAX_PASSWORD_CHARS));
    const spVoipHandler& voip = GetVoipHandler();
    // The login fields start from the VoIP handler's account and password, not from the settings.
    m_username = voip.GetAccountNumber();
    m_password = voip.GetPassword();
    m_username_field->SetValidator(CharListValidator(Brand("USERNAME_CHAR_RANGE"), &m_username));
    m_password_field->SetValidator(CharListValidator(Brand("PASSWORD_CHAR_RANGE"), &m_password));
    // No saved username selects "neither"; a saved username with a saved password selects "both";
    // a saved username alone selects "username only".
    if (!SettingBool(SID_LOGIN_SAVE_USERNAME))
        m_save_neither_radio->SetValue(true);
    else if (SettingBool(SID_LOGIN_SAVE_PASSWORD))
        m_save_both_radio->SetValue(true);
    else
        m_save_username_radio->SetValue(true);
    m_auto_login_box->SetLabel(FormatString("ID_STR_SETTINGS_AUTO_LOGIN", {app_name}));
    m_auto_login = SettingBool(SID_AUTO_LOGIN);
    m_auto_login_box->SetValidator(wxGenericValidator(&m_auto_login));

    // Set directly, because OnPcpTrace stores every change at once.
    m_pcp_trace_box->SetValue(SettingBool(SID_ENABLE_PCP_TRACE));
    // Starts from the stored trace switch and decides which of the start and stop buttons is
    // enabled.
    m_logging = SettingBool(SID_ENABLE_TRACE);
    // The spin is bound, so m_log_file_count changes only when the validator copies the spin back.
    m_log_file_count = static_cast<int>(SettingInt(SID_NUMBER_LOGFILES));
    m_log_count_spin->SetValidator(wxGenericValidator(&m_log_file_count));
}

void spSettingsWindow::FitToPages() {
    int width = 0;
    int height = 0;
    for (wxPanel* page : m_pages) {
        // Fit first, so that GetBestSize reflects the page's filled controls.
        page->Fit();
        const wxSize best = page->GetBestSize();
        // The largest width and height over all pages, e.g. 400x300 and 420x280 give 420x300, so
        // switching pages never needs a resize.
        width = std::max(width, best.x);
        height = std::max(height, best.y);
    }
    if (m_minimal) {
        m_options_panel->Fit();
        const wxSize best = m_options_panel->GetBestSize();
        // E.g. with pages at 420x300, an options panel at 320x250 gives 350x300 and one at 360x320
        // gives 420x320.
        width = best.x < kOptionsMinWidth ? kOptionsMinWidth : std::max(best.x, width);
        height = best.y < kOptionsMinHeight ? kOptionsMinHeight : std::max(best.y, height);
    }
    // The container's minimum is the size computed above, whichever page it holds.
    m_page_container->GetSizer()->SetMinSize(width, height);
    // Sized by its client area: the window manager's frame around it may be
    // known only once the window is on screen, and a size taken with a frame
    // guessed wrong would cut the last row off.
    GetSizer()->SetSizeHints(this);
}

void spSettingsWindow::ShowPageList() {
    // The layout gives the page names as written; they are shown in the
    // user's language.
    for (int item = 0; item < m_page_list->GetCount(); ++item)
        m_page_list->SetLabelAt(item, wxGetTranslation(m_page_list->GetLabelAt(item)));
    int page = static_cast<int>(SettingInt(SID_LAST_VISITED_SETTINGS_PAGE));
    // A stored page outside the list, e.g. -1 or 7 with four items, falls back to page 0.
    if (page < 0 || page >= m_page_list->GetCount()) page = 0;
    m_page_list->SetSelection(page);
    // m_current_page starts at -1, so this first call is never skipped as the same page.
    ShowPage(page);
}

void spSettingsWindow::ShowPage(int page) {
    // The minimal layout shows only the options panel, so each page stays hidden and nothing is
    // stored.
    if (m_minimal) {
        for (wxPanel* panel : m_pages) panel->Hide();
        return;
    }
    if (page == m_current_page) return;
    // Stored at once, so the last page is remembered even when the dialog is cancelled.
    g_settings.SetInt(SID_LAST_VISITED_SETTINGS_PAGE, page);
    m_current_page = page;
    for (wxPanel* panel : m_pages) panel->Hide();
    // A page out of range hides every page and only moves the list selection.
    wxPanel* panel = page >= 0 && page < kPageCount ? m_pages[page] : nullptr;
    m_page_list->SetSelection(page);
    if (panel == nullptr) return;
    wxSizer* sizer = m_page_container->GetSizer();
    // The previous page leaves the sizer's only slot; it is hidden above, not destroyed.
    if (!sizer->GetChildren().empty()) sizer->Detach(0);
    sizer->Add(panel, 1, wxEXPAND | wxALL, 0);
    panel->Show();
    sizer->Layout();
    if (page == 1) {
        // Set after Layout, so the sizer's sizing does not override the lists' best size.
        m_mic_choice->SetSize(m_mic_choice->GetBestSize());
        m_speaker_choice->SetSize(m_speaker_choice->GetBestSize());
    }
    panel->Refresh();
}

void spSettingsWindow::OnPageSelected(wxCommandEvent& event) {
    // The event's integer is the chosen list item, which ShowPage takes as the page index.
    if (m_built) ShowPage(event.GetInt());
}

void spSettingsWindow::OnSize(wxSizeEvent& event) {
    // Skipped, so the default size handling still runs after this one.
    event.Skip();
    // The window cannot be resized by the user: a new size is the toolkit
    // fitting the frame the window manager reported, and the window centres
    // itself on its parent again.
    if (!IsShown() || event.GetSize() == m_centred_size) return;
    m_centred_size = event.GetSize();
    Centre(wxBOTH);
}

void spSettingsWindow::OnCancel(wxCommandEvent& event) {
    // Skipped, so the dialog's default cancel handling closes it; the fields are not copied back,
    // and nothing but the steps that act at once is kept.
    event.Skip();
}

bool spSettingsWindow::IsShared() const {
    return m_shared_radio->GetValue();
}

bool spSettingsWindow::SavesUserName() const {
    // A shared computer saves nothing, whatever save radio is on; otherwise "both" or "username
    // only" saves the username.
    return !IsShared() && (m_save_both_radio->GetValue() || m_save_username_radio->GetValue());
}

bool spSettingsWindow::SavesPassword() const {
    // Only the "both" radio saves the password, and only on an unshared computer.
    return !IsShared() && m_save_both_radio->GetValue();
}

// The table stands last: the formatter would indent whatever followed it.
// clang-format off
wxBEGIN_EVENT_TABLE(spSettingsWindow, wxDialog)
    EVT_LISTBOX(XRCID(xrc_id::kImageListBoxSettings), spSettingsWindow::OnPageSelected)
    EVT_BUTTON(wxID_OK, spSettingsWindow::OnApply)
    EVT_BUTTON(wxID_CANCEL, spSettingsWindow::OnCancel)
    EVT_TEXT(XRCID(xrc_id::kTextCtrlControlUdpPort), spSettingsWindow::OnControlPortChanged)
    EVT_TEXT(XRCID(xrc_id::kTextCtrlVoiceUdpPort), spSettingsWindow::OnVoicePortChanged)
    EVT_UPDATE_UI(XRCID(xrc_id::kTextCtrlLoginUsername), spSettingsWindow::OnUpdateUsername)
    EVT_UPDATE_UI(XRCID(xrc_id::kTextCtrlLoginPassword), spSettingsWindow::OnUpdatePassword)
    EVT_UPDATE_UI(XRCID(xrc_id::kCheckBoxAutoLogin), spSettingsWindow::OnUpdatePassword)
    EVT_UPDATE_UI(XRCID(xrc_id::kRadioButtonSaveBoth), spSettingsWindow::OnUpdateSaveChoice)
    EVT_UPDATE_UI(XRCID(xrc_id::kRadioButtonSaveUsername), spSettingsWindow::OnUpdateSaveChoice)
    EVT_UPDATE_UI(XRCID(xrc_id::kRadioButtonSaveNeither), spSettingsWindow::OnUpdateSaveChoice)
    EVT_UPDATE_UI(XRCID(xrc_id::kTextCtrlControlUdpPort), spSettingsWindow::OnUpdatePortFields)
    EVT_UPDATE_UI(XRCID(xrc_id::kTextCtrlControlUdpPort2), spSettingsWindow::OnUpdatePortFields)
    EVT_UPDATE_UI(XRCID(xrc_id::kTextCtrlVoiceUdpPort), spSettingsWindow::OnUpdatePortFields)
    EVT_UPDATE_UI(XRCID(xrc_id::kTextCtrlVoiceUdpPort2), spSettingsWindow::OnUpdatePortFields)
    EVT_BUTTON(XRCID(xrc_id::kButtonStartLog), spSettingsWindow::OnStartLog)
    EVT_BUTTON(XRCID(xrc_id::kButtonStopLog), spSettingsWindow::OnStopLog)
    EVT_BUTTON(XRCID(xrc_id::kButtonViewLog), spSettingsWindow::OnViewLog)
    EVT_BUTTON(XRCID(xrc_id::kButtonRemoveLog), spSettingsWindow::OnRemoveLogs)
    EVT_CHECKBOX(XRCID(xrc_id::kCheckBoxPcpTrace), spSettingsWindow::OnPcpTrace)
    EVT_UPDATE_UI(XRCID(xrc_id::kCheckBoxPcpTrace), spSettingsWindow::OnUpdatePcpTrace)
    EVT_UPDATE_UI(XRCID(xrc_id::kButtonStartLog), spSettingsWindow::OnUpdateStartLog)
    EVT_UPDATE_UI(XRCID(xrc_id::kButtonStopLog), spSettingsWindow::OnUpdateStopLog)
    EVT_UPDATE_UI(XRCID(xrc_id::kButtonViewLog), spSettingsWindow::OnUpdateLogFileButtons)
    EVT_UPDATE_UI(XRCID(xrc_id::kButtonRemoveLog), spSettingsWindow::OnUpdateRemoveLogs)
    EVT_UPDATE_UI(wxID_OK, spSettingsWindow::OnUpdateOk)
    EVT_RADIOBOX(XRCID(xrc_id::kBandwidthRadioBox), spSettingsWindow::OnBandwidthSelected)
    EVT_RADIOBOX(XRCID(xrc_id::kLanguageRadioBox), spSettingsWindow::OnLanguageSelected)
wxEND_EVENT_TABLE()
