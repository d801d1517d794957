#include "calls/main_window_calls.h"

#include <wx/frame.h>
#include <wx/xrc/xmlres.h>

#include "brand/global_settings.h"
#include "calls/skinned_bitmaps.h"
#include "core/gui_signals.h"
#include "core/xrc_ids.h"
#include "trace/trace_log.h"

namespace {

wxString Brand(const char* key) {
    return GetGlobalSettings()->Get(key);
}

}  // namespace

spMainWindowCalls::spMainWindowCalls(wxFrame* frame, wxWindow* call_details_panel)
    : m_frame(frame) {
    if (!m_input_box.Init(frame)) {
        trace_print(g_trace_log, TRACE_GUI, TRACE_LEVEL_ESSENTIAL,
                    "spMainFrame, no number input box in the layout");
    }
    m_input_textbox.Init(frame);
    m_dial_pad.Init(frame);
    m_selector.Init(frame);

    spCallFace::Parts parts;
    parts.frame = frame;
    parts.call_details_panel = call_details_panel;
    parts.minimal = Brand("DIALER_TYPE") == "minimal";
    parts.keypad = Brand("KEYPAD") == "true";
    parts.hide_call_buttons = Brand("HIDECALLBUTTONS") == "true";
    parts.history = Brand("HISTORY") == "true";
    parts.local_call_history = Brand("DISPLAY_LOCAL_CALL_HISTORY") == "TRUE";
    if (wxWindow* local = frame->FindWindow(XRCID(xrc_id::kBitmapButtonLocalCallHistory))) {
        parts.local_call_history_button_size = local->GetSize();
    }
    m_face = std::make_unique<spCallFace>(parts, &SetSkinnedButtonBitmaps);
    m_face->ShowNumberInput();

    spCallControl::Hooks hooks;
    hooks.show_call_face = [this](bool call_face) { m_face->Show(call_face); };
    m_calls = std::make_unique<spCallControl>(frame, &m_input_box, &m_input_textbox, &m_selector,
                                              std::move(hooks));
    spCallControl::Style style;
    style.minimal = parts.minimal;
    style.keypad = parts.keypad;
    style.format_call = Brand("FORMAT_CALL") == "true";
    style.country_choice = Brand("COUNTRY_CHOICE") != "0";
    style.tech_details = Brand("TECH_DETAILS") != "false";
    m_calls->SetStyle(style);

    auto bind = [frame](const char* id, const wxEventTypeTag<wxCommandEvent>& type, auto handler,
                        spMainWindowCalls* self) {
        if (wxWindow* window = frame->FindWindow(XRCID(id))) window->Bind(type, handler, self);
    };
    bind(xrc_id::kBitmapButtonDial, wxEVT_BUTTON, &spMainWindowCalls::OnDialButton, this);
    bind(xrc_id::kBitmapButtonCallHistory, wxEVT_BUTTON, &spMainWindowCalls::OnCallHistoryButton,
         this);
    bind(xrc_id::kComboBoxInputBox, wxEVT_TEXT_ENTER, &spMainWindowCalls::OnEnter, this);
    bind(xrc_id::kTextCtrlInputBox, wxEVT_TEXT_ENTER, &spMainWindowCalls::OnEnter, this);
    bind(xrc_id::kFakeTextCtrl, wxEVT_TEXT_ENTER, &spMainWindowCalls::OnCallHistoryButton, this);
    bind(xrc_id::kBitmapButtonLocalCallHistory, wxEVT_BUTTON,
         &spMainWindowCalls::OnCallHistoryButton, this);
    bind(xrc_id::kComboBoxCountryCode, wxEVT_TEXT_ENTER, &spMainWindowCalls::OnCountryCodeEnter,
         this);
    bind(xrc_id::kBitmapButtonCountryCodes, wxEVT_BUTTON, &spMainWindowCalls::OnCountryCodes, this);
}

spMainWindowCalls::~spMainWindowCalls() = default;

void spMainWindowCalls::OnDialButton(wxCommandEvent& /*event*/) {
    m_calls->OnCallButton();
}

void spMainWindowCalls::OnEnter(wxCommandEvent& /*event*/) {
    m_calls->OnCallButton();
}

void spMainWindowCalls::OnCallHistoryButton(wxCommandEvent& event) {
    // In dial mode the button belongs to the window (the call history).
    if (m_calls->IsDialMode()) {
        event.Skip();
        return;
    }
    m_calls->OnCallHistoryButton();
}

void spMainWindowCalls::OnCountryCodeEnter(wxCommandEvent& /*event*/) {
    GetGuiSignals().m_sig_focus_number_input.emit();
}

void spMainWindowCalls::OnCountryCodes(wxCommandEvent& /*event*/) {
    GetGuiSignals().m_sig_show_country_codes.emit(m_frame, &m_selector);
}
