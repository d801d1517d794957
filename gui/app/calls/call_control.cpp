/*
 * Runs one call at a time from the GUI: a dial press composes the dial string and emits it on the
 * hub. The hub's make-call slot checks sound, plays the dial tone and asks the VoIP handler for a
 * call, whose id then marks the running call for EndCall and OnDigit. While the tone plays,
 * m_making_call blocks a second call and turns quit and log-out into pending flags that cancel the
 * call. m_dial_mode decides what the dial button does and flips with the window's face. Message
 * boxes and sound steps go through the hooks when set.
 */
#include "calls/call_control.h"

#include <wx/msgdlg.h>
#include <wx/window.h>
#include <wx/xrc/xmlres.h>

#include <ctime>

#include <telvane/telvane.h>
#include "brand/global_settings.h"
#include "calls/skinned_bitmaps.h"
#include "core/account_page_file.h"
#include "core/gui_signals.h"
#include "core/settings_access.h"
#include "core/string_resource.h"
#include "core/text_format.h"
#include "core/voip_handler.h"
#include "core/xrc_ids.h"
#include "dialling/call_text.h"
#include "dialstring/dial_string.h"
#include "input/country_code_selector.h"
#include "input/input_box_handler.h"
#include "sound/sound_devices.h"
#include "sound/sound_player.h"
#include "trace/trace_log.h"

namespace {

constexpr int kCallTimerId = 10;

const wxString& String(const char* id) {
    return GetStringResource().Get(id);
}

}  // namespace

spCallControl::spCallControl(wxWindow* window, spInputBoxHandler* input_box,
                             spInputTextboxHandler* input_textbox, spCountryCodeSelector* selector,
                             Hooks hooks)
    : m_window(window),
      m_input_box(input_box),
      m_input_textbox(input_textbox),
      m_selector(selector),
      m_hooks(std::move(hooks)),
      m_timer(this, kCallTimerId) {
    // The timer is bound by its id. The dial and end-call hot keys both land in OnCallButton,
    // which chooses by m_dial_mode. As a sigc::trackable, the object drops these connections when
    // it is destroyed.
    Bind(wxEVT_TIMER, &spCallControl::OnTimer, this, kCallTimerId);
    spGuiSignals& hub = GetGuiSignals();
    hub.m_sig_make_call.connect(sigc::mem_fun(*this, &spCallControl::OnGuiMakeCall));
    hub.m_sig_digit.connect(sigc::mem_fun(*this, &spCallControl::OnDigit));
    hub.m_sig_digit_combo_focus.connect(sigc::mem_fun(*this, &spCallControl::OnDigit));
    hub.m_sig_hot_key_dial.connect(sigc::mem_fun(*this, &spCallControl::OnCallButton));
    hub.m_sig_hot_key_end_call.connect(sigc::mem_fun(*this, &spCallControl::OnCallButton));
    hub.m_sig_call_status.connect(sigc::mem_fun(*this, &spCallControl::OnCallStatus));
    hub.m_sig_balance.connect(sigc::mem_fun(*this, &spCallControl::OnBalance));
    hub.m_sig_rate_info.connect(sigc::mem_fun(*this, &spCallControl::OnRateInfo));
    hub.m_sig_call_detail_current.connect(sigc::mem_fun(*this, &spCallControl::OnCallDetail));
    hub.m_sig_call_record.connect(sigc::mem_fun(*this, &spCallControl::OnCallRecord));
    hub.m_sig_quit.connect(sigc::mem_fun(*this, &spCallControl::OnQuit));
    hub.m_sig_logout.connect(sigc::mem_fun(*this, &spCallControl::OnLogout));
}

spCallControl::~spCallControl() {
    m_timer.Stop();
}

wxWindow* spCallControl::Find(const char* id) const {
    // Null when there is no window or no control with that XRC id; SetText then does nothing and
    // Text gives an empty string.
    return m_window ? m_window->FindWindow(XRCID(id)) : nullptr;
}

void spCallControl::SetText(const char* id, const wxString& text) const {
    if (wxWindow* window = Find(id)) window->SetLabel(text);
}

wxString spCallControl::Text(const char* id) const {
    wxWindow* window = Find(id);
    return window ? window->GetLabel() : wxString();
}

int spCallControl::Message(const wxString& message, const wxString& caption, long style) {
    // The hook, when set, replaces the toolkit box, so tests get an answer without a dialog.
    if (m_hooks.message_box) return m_hooks.message_box(message, caption, style);
    return wxMessageBox(message, caption, style, m_window);
}

void spCallControl::OnCallButton() {
    if (!m_dial_mode) {
        EndCall();
        return;
    }
    // The last dialled values are cleared before the busy check, so even a press refused below
    // leaves them empty.
    m_dialled_country_code.clear();
    m_dialled_number.clear();
    m_seconds_left = -1;
    const wxString cc = m_selector ? m_selector->GetCode() : wxString();
    if (m_making_call || m_call_id != -1) return;

    // Minimal layouts without a keypad read the plain text control; all others read the combo
    // input box.
    const bool plain_number = m_style.minimal && !m_style.keypad;
    const wxString number = plain_number
                                ? (m_input_textbox ? m_input_textbox->GetNumber() : wxString())
                                : (m_input_box ? m_input_box->GetNumber() : wxString());
    if (number.empty()) {
        Message(String("ID_STR_NULL_PHONE_NUMBER"), String("ID_STR_PHONE_NUMBER"),
                wxOK | wxICON_ERROR);
        return;
    }
    m_dialled_number = number;
    const spDialComposition dial =
        ComposeDialString(number, cc, plain_number, m_style.format_call, m_style.country_choice);
    m_dialled_country_code = dial.dialled_country_code;
    if (dial.set_country_code) GetGuiSignals().m_sig_country_code.emit(dial.country_code_text);
    // The dial string reaches OnGuiMakeCall through the hub, with no contact name.
    GetGuiSignals().m_sig_make_call.emit(dial.dial_string, wxString());
}

void spCallControl::OnCallHistoryButton() {
    // Only ends a running call; in dial mode the button does nothing here.
    if (!m_dial_mode) EndCall();
}

void spCallControl::OnGuiMakeCall(const wxString& dial_string, const wxString& contact_name) {
    trace_print(g_trace_log, TRACE_GUI, TRACE_LEVEL_NOTICE,
                "spMainFrame::OnGuiMakeCall, dial_string=\"%s\", contact_name=\"%s\"",
                dial_string.utf8_string().c_str(), contact_name.utf8_string().c_str());
    if (m_making_call || m_call_id != -1) return;
    // The flag is set for the whole tone, so a second make-call arriving meanwhile is refused and
    // a quit or log-out is recorded. The pending flags start clear, so only requests made during
    // this attempt count.
    m_making_call = true;
    m_quit_pending = false;
    m_logout_pending = false;
    // An empty dial string only gets an error box; a sound check answering false places no call
    // and shows nothing more here.
    if (dial_string.empty()) {
        Message(String("ID_STR_NULL_PHONE_NUMBER"), String("ID_STR_PHONE_NUMBER"),
                wxOK | wxICON_ERROR);
    } else if (m_hooks.check_sound_ready ? m_hooks.check_sound_ready()
                                         : CheckSoundReady(m_window)) {
        TellOnceAboutMissingSound();
        // The dialled number joins the input box's list unless the layout is minimal without a
        // keypad or the call length is shown.
        if ((!m_style.minimal || m_style.keypad) && !SettingBool(SID_SHOW_CALL_LENGTH) &&
            m_input_box) {
            m_input_box->AddDialledNumber(dial_string, contact_name);
        }
        const int device = FindPlaybackDevice(SettingText(SID_PLAYBACK_DEV));
        const wxString tone = SettingText(SID_DIAL_TONE_WAVE);
        if (m_hooks.play_dial_tone) {
            m_hooks.play_dial_tone(tone, device);
        } else {
            GetSoundPlayer().PlaySync(tone, device);
        }
        if (m_quit_pending || m_logout_pending) {
            // The user quit or logged out while the tone played: no call.
            trace_print(g_trace_log, TRACE_GUI, TRACE_LEVEL_NOTICE,
                        "spMainFrame::OnGuiMakeCall, call dropped by quit or log-out");
        } else {
            PlaceCall(dial_string);
        }
    }
    // Cleared before the quit is reissued, so OnQuit then lets it through.
    m_making_call = false;
    if (m_quit_pending) ReissueQuit();
}

// Without a device the call still goes ahead, in silence, so the user
// hears nothing and would not know why: say it before the first such call.
void spCallControl::TellOnceAboutMissingSound() {
    // The flag is set only once something is reported missing, so calls with every device present
    // keep checking.
    if (m_missing_sound_told) return;
    const spMissingSound missing =
        m_hooks.missing_sound_devices ? m_hooks.missing_sound_devices() : MissingSoundDevices();
    if (missing.lines.empty()) return;
    m_missing_sound_told = true;
    wxString one_line = missing.lines;
    // The device lines are joined with commas for the one-line trace; the box keeps them on
    // separate lines.
    one_line.Replace("\n", ", ");
    trace_print(g_trace_log, TRACE_GUI, TRACE_LEVEL_NOTICE,
                "spMainFrame::OnGuiMakeCall, no sound device: %s", one_line.utf8_string().c_str());
    // Pointing to the settings only helps where they list another device.
    wxString message = FormatString("ID_STR_NO_SOUND_DEVICE_MSG", {missing.lines});
    if (missing.others_to_choose) message += "\n" + String("ID_STR_CHOOSE_OTHER_SOUND_DEVICE");
    Message(message, String("ID_STR_MSG_BOX_TITLE_SOUND_DEVICE"), wxOK | wxICON_WARNING);
}

void spCallControl::PlaceCall(const wxString& dial_string) {
    const int result = GetVoipHandler().Call(dial_string);
    // A negative result is an engine error code; a non-negative one is the new call's id.
    if (result < 0) {
        wxString message;
        if (result == VRX_ERR_TOO_MANY_CALLS) {
            message = FormatString("ID_STR_VOIP_CALL_ERROR_TOO_MANY_CALLS", {dial_string, "1"});
        } else if (result == VRX_FAILED_TO_ALLOCATE_PORT_IN_RANGE) {
            message = FormatString("ID_STR_VOIP_CALL_ERROR_VOICE_PORTS", {dial_string});
        } else {
            message = FormatString("ID_STR_VOIP_CALL_ERROR",
                                   {dial_string, wxString::Format("%d", result)});
        }
        Message(message, String("ID_STR_MSG_BOX_TITLE_CALLING"), wxOK | wxICON_ERROR);
        return;
    }
    // Old values go before the labels are shown. The status then reads dialing, in the minimal
    // layout's status field or otherwise in place of the duration.
    ClearCallValues();
    ShowCallDetailLabels(true);
    m_call_state = 1;
    m_dial_string = dial_string;
    m_call_id = result;
    if (m_style.minimal) {
        SetText(xrc_id::kStaticDetailCallStatus, String("ID_STR_CALL_STATUS_DIALING"));
    } else {
        SetText(xrc_id::kStaticCallDurationLabel, String("ID_STR_CALL_STATUS_LABEL"));
        SetText(xrc_id::kStaticCallDuration, String("ID_STR_CALL_STATUS_DIALING"));
    }
    ShowCalledNumber();
    // Switches to the call face and clears m_dial_mode, so the dial button now ends the call.
    ToggleCallMode();
}

void spCallControl::OnLogout() {
    // Only recorded while the tone plays. The make-call handler then drops the call; nothing here
    // repeats the log-out.
    if (m_making_call) m_logout_pending = true;
}

bool spCallControl::OnQuit(bool force) {
    if (!m_making_call) return true;
    // The dial tone still plays inside this window's handler: quitting now
    // would pull the window away under it. Refuse, and quit once it is over.
    m_quit_pending = true;
    // A force from any of several refused quits is kept for the reissued one.
    m_quit_force = m_quit_force || force;
    return false;
}

void spCallControl::ReissueQuit() {
    m_quit_pending = false;
    const bool force = m_quit_force;
    m_quit_force = false;
    // CallAfter emits from the event loop once the current handler has returned, not from inside
    // the make-call handler.
    CallAfter([force] { GetGuiSignals().m_sig_quit.emit(force); });
}

void spCallControl::EndCall() {
    // Guards against a second hang-up of the same call and against having no call.
    if (m_hangup_requested || m_call_id == -1) return;
    m_hangup_requested = true;
    GetVoipHandler().Hangup(m_call_id);
    // With the REVERSE_MUTE brand setting, the call's output volume scale is also set to zero.
    if (GetGlobalSettings()->Get("REVERSE_MUTE") == "true") {
        GetVoipHandler().SetOutputVolumeScale(m_call_id, 0.0f);
    }
}

void spCallControl::OnDigit(char digit) {
    GetVoipHandler().PlayTouchTone(digit);
    // The tone always plays locally; it goes into the call only while a call id is held.
    if (m_call_id != -1) GetVoipHandler().TouchTone(digit, m_call_id);
}

void spCallControl::ToggleCallMode() {
    // The hook gets the mode before the flip, so leaving dial mode shows the call face.
    if (m_hooks.show_call_face) m_hooks.show_call_face(m_dial_mode);
    // This runs only when going back to dialling with both trace settings on. The box's answer is
    // not used; packet capture is then turned off for this call and turned on with -1.
    if (!m_dial_mode && SettingBool(SID_ENABLE_TRACE) && SettingBool(SID_ENABLE_PCP_TRACE)) {
        Message(wxString::Format("CALL_ID = %d", m_call_id), wxString(), wxYES_NO | wxICON_WARNING);
        GetVoipHandler().EnablePacketCapture(false, m_call_id);
        GetVoipHandler().EnablePacketCapture(true, -1);
    }
    m_dial_mode = !m_dial_mode;
}

namespace {
// Labels shown and hidden as a set by ShowCallDetailLabels.
const char* const kLabelIds[] = {
    xrc_id::kStaticDividerOne,
    xrc_id::kStaticCallingDestinationLabel,
    xrc_id::kStaticCostPerMinuteLabel,
    xrc_id::kStaticDividerTwo,
    xrc_id::kStaticCallToLabel,
    xrc_id::kStaticCallDurationLabel,
    xrc_id::kStaticMinutesRemainingLabel,
};
const char* const kValueIds[] = {
    xrc_id::kStaticCallingDestination,
    xrc_id::kStaticCostPerMinute,
    xrc_id::kStaticCallTo,
    xrc_id::kStaticCallDuration,
    xrc_id::kStaticCallStarted,
    xrc_id::kStaticMinutesRemaining,
};
}  // namespace

void spCallControl::ShowCallDetailLabels(bool show) {
    for (const char* id : kLabelIds) {
        if (wxWindow* label = Find(id)) label->Show(show);
    }
    // The call-started label stays hidden whichever way the set goes.
    if (wxWindow* started = Find(xrc_id::kStaticCallStartedLabel)) started->Hide();
    if (show) {
        for (const char* id : kValueIds) {
            if (wxWindow* value = Find(id)) value->Show();
        }
        wxWindow* anchor = Find(xrc_id::kStaticCallingDestinationLabel);
        if (anchor && anchor->GetParent()) anchor->GetParent()->Layout();
    } else {
        // Hiding empties the values but leaves them shown.
        for (const char* id : kValueIds) SetText(id, wxString());
    }
}

// A new call also takes away the account page saved for the last one.
void spCallControl::ClearCallValues() {
    wxWindow* reference =
        Find(m_style.minimal ? xrc_id::kStaticAccountNumber : xrc_id::kStaticCallDurationLabel);
    for (const char* id : kValueIds) {
        if (wxWindow* value = Find(id)) {
            value->SetLabel(wxString());
            if (reference) value->SetForegroundColour(reference->GetForegroundColour());
        }
    }
    DeleteSavedAccountPage();
}

void spCallControl::ShowCalledNumber() {
    SetText(xrc_id::kStaticCallTo, FormatCalledNumber(m_dial_string));
}
