#include <wx/colour.h>
#include <wx/gdicmn.h>
#include <wx/window.h>

#include <telvane/telvane.h>

#include <ctime>

#include "brand/global_settings.h"
#include "calls/call_control.h"
#include "core/country_names.h"
#include "core/display_time.h"
#include "core/settings_access.h"
#include "core/string_resource.h"
#include "core/text_format.h"
#include "core/xrc_ids.h"
#include "dialling/call_text.h"
#include "dialstring/dial_string.h"
#include "input/country_code_selector.h"
#include "input/input_box_handler.h"
#include "records/cdr_list_handler.h"

namespace {

const wxString& String(const wxString& id) {
    return GetStringResource().Get(id);
}

std::int64_t Now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

bool Answered(int state) {
    return state == VRX_CALL_STAT_ANSWERED || state == VRX_CALL_STAT_CONNECTED;
}

}  // namespace

void spCallControl::ShowStatus(const wxString& text_id) {
    const char* target =
        m_style.minimal ? xrc_id::kStaticDetailCallStatus : xrc_id::kStaticCallDuration;
    SetText(target, String(text_id));
}

void spCallControl::OnCallStatus(int call_id, int status, int sip_code, const wxString& reason,
                                 int warning_code, const wxString& /*warning_host*/,
                                 const wxString& warning_text) {
    if (call_id != m_call_id || call_id == -1) return;
    const bool show_call_length = SettingBool(SID_SHOW_CALL_LENGTH);
    wxString text_id;
    int group = 0;
    switch (status) {
        case VRX_CALL_STAT_RINGING:
            text_id = "ID_STR_CALL_STATUS_RINGING";
            break;
        case VRX_CALL_STAT_ANSWERED:
        case VRX_CALL_STAT_CONNECTED:
            m_call_start = Now();
            m_timer.Start(1000);
            if (m_style.minimal) {
                text_id = "ID_STR_CALL_STATUS_CONNECTED";
            } else {
                SetText(xrc_id::kStaticCallDurationLabel, String("ID_STR_CALL_DURATION_LABEL"));
                if (wxWindow* label = Find(xrc_id::kStaticCallStartedLabel)) {
                    label->SetLabel(String("ID_STR_CALL_STARTED_LABEL"));
                    label->Show();
                    // The card was laid out without the label when the call
                    // began: lay it out again, or the time keeps its place.
                    if (label->GetParent()) label->GetParent()->Layout();
                }
                SetText(xrc_id::kStaticCallStarted,
                        FormatClock(static_cast<std::time_t>(m_call_start)));
            }
            ShowDuration(0);
            break;
        case VRX_CALL_STAT_BUSY:
            text_id = "ID_STR_CALL_STATUS_BUSY";
            break;
        case VRX_CALL_STAT_ENDED: {
            const int previous = m_call_state;
            if (Answered(previous)) {
                m_timer.Stop();
                ShowDuration(Now() - m_call_start);
                SetText(xrc_id::kStaticCallStartedLabel, String("ID_STR_CALL_ENDED_LABEL"));
                SetText(xrc_id::kStaticCallStarted, FormatClock(static_cast<std::time_t>(Now())));
            }
            GreyCallValues();
            if (previous == VRX_CALL_STAT_BUSY) {
                sip_code = 0;
            } else if (!Answered(previous)) {
                if (m_hangup_requested) {
                    text_id = "ID_STR_CALL_STATUS_NOT_ANSWERED";
                } else {
                    group = TerminationGroup(sip_code);
                }
            }
            m_hangup_requested = false;
            ToggleCallMode();
            if (show_call_length && !Answered(previous) && m_style.country_choice) {
                AddUnansweredRecentCall();
            }
            m_call_id = -1;
            break;
        }
        default:
            break;
    }
    if (text_id.empty()) text_id = StatusTextForSipCode(sip_code);
    if (!text_id.empty()) {
        ShowStatus(text_id);
        if (!m_style.minimal && m_call_id == -1 && show_call_length) AddUnansweredRecentCall();
    }
    m_call_state = status;
    if (group != 0) ShowTermination(group, sip_code, reason, warning_code, warning_text);
}

void spCallControl::AddUnansweredRecentCall() {
    if (m_input_box == nullptr) return;
    m_input_box->AddRecentCall(m_dialled_number, Text(xrc_id::kStaticCallingDestination),
                               m_dialled_country_code, 0, Text(xrc_id::kStaticCallDuration),
                               wxString(), wxString());
}

void spCallControl::GreyCallValues() {
    wxColour colour = wxTheColourDatabase->Find("GREY");
    wxWindow* duration_label = Find(xrc_id::kStaticCallDurationLabel);
    if (!colour.IsOk() || (duration_label && duration_label->GetForegroundColour() == *wxWHITE)) {
        colour = wxTheColourDatabase->Find("LIGHT GREY");
    }
    if (wxWindow* ended = Find(xrc_id::kStaticCallEndedColor))
        colour = ended->GetForegroundColour();
    for (const char* id : {xrc_id::kStaticCallingDestination, xrc_id::kStaticCostPerMinute,
                           xrc_id::kStaticCallTo, xrc_id::kStaticCallDuration,
                           xrc_id::kStaticCallStarted, xrc_id::kStaticMinutesRemaining}) {
        if (wxWindow* value = Find(id)) {
            value->SetForegroundColour(colour);
            value->Refresh();
        }
    }
}

void spCallControl::ShowTermination(int group, int sip_code, const wxString& reason,
                                    int warning_code, const wxString& warning_text) {
    wxString message = String(wxString::Format("ID_STR_CALL_TERM_MSG_%d", group));
    if (message.empty()) return;
    wxString shown_reason;
    if (warning_code == 399 && !warning_text.empty()) {
        shown_reason = warning_text;
    } else if (SettingText(SID_LANGUAGE) == GetGlobalSettings()->GetLanguageCode()) {
        shown_reason = reason;
    } else {
        shown_reason = String(wxString::Format("ID_STR_SIP_STATUS_REASON_%d", sip_code));
        if (shown_reason.empty()) shown_reason = String("ID_STR_SIP_STATUS_REASON_UNKNOWN");
    }
    const wxString details = FormatString("ID_STR_CALL_TERM_TECHNICAL_DETAILS",
                                          {wxString::Format("%d", sip_code), shown_reason});
    if (m_style.tech_details) message += "\n\n" + details;
    Message(message, String("ID_STR_MSG_BOX_TITLE_CALLING"), wxOK | wxICON_ERROR);
}

void spCallControl::OnTimer(wxTimerEvent& /*event*/) {
    if (!Answered(m_call_state)) return;
    ShowDuration(Now() - m_call_start);
}

void spCallControl::ShowDuration(std::int64_t seconds) {
    SetText(xrc_id::kStaticCallDuration, FormatDuration(seconds));
    if (Find(xrc_id::kStaticMinutesRemaining)) {
        SetText(xrc_id::kStaticMinutesRemaining, FormatMinutesLeft(m_seconds_left, seconds));
    }
}

void spCallControl::OnBalance(int /*value*/, const wxString& text) {
    SetText(xrc_id::kStaticBalance, text);
}

void spCallControl::OnRateInfo(int call_id, double /*rate*/, const wxString& rate_text,
                               int seconds_left, const wxString& destination,
                               const wxString& /*plan*/) {
    if (call_id != m_call_id) return;
    SetText(xrc_id::kStaticCostPerMinute, rate_text);
    ShowDestination(destination);
    m_seconds_left = seconds_left;
}

void spCallControl::ShowDestination(const wxString& destination) {
    wxString text = LocalCountryName(destination);
    if (text.empty() && m_selector) text = m_selector->GetSelectedCountryName();
    if (text.empty()) {
        const wxString cc = GetCountryCode(m_dial_string);
        text = cc.empty() || !m_selector
                   ? String("ID_STR_UNKNOWN_COUNTRY")
                   : m_selector->GetCountryNameByCode(cc).Strip(wxString::trailing);
    }
    SetText(xrc_id::kStaticCallingDestination, text);
}

void spCallControl::OnCallDetail(int seconds) {
    wxWindow* started = Find(xrc_id::kStaticCallStartedLabel);
    if (started && started->IsShown()) ShowDuration(seconds);
}

void spCallControl::OnCallRecord(int duration, const wxString& number, const wxString& location,
                                 bool is_current, const wxString& date, const wxString& cost) {
    if (duration >= 0 && is_current) ShowDuration(duration);
    const wxString duration_text = FormatDuration(duration);
    const wxString cc = GetCountryCode(number);
    wxString national = GetNationalNumber(number);
    if (national.empty()) national = number;
    if (m_input_box) {
        m_input_box->AddRecentCall(national, LocalCountryName(location), cc, duration,
                                   duration_text, date, cost);
    }
    GetCDRListHandler().AddCDR(date, location, number, cost, duration_text);
}
