#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "core/gui_signals.h"
#include "core/settings_access.h"
#include "core/xrc_ids.h"
#include "dialling/recent_numbers.h"
#include "input/input_box_handler.h"

spInputTextboxHandler::spInputTextboxHandler() {
    spGuiSignals& hub = GetGuiSignals();
    hub.m_sig_digit.connect(sigc::mem_fun(*this, &spInputTextboxHandler::OnDigit));
    hub.m_sig_focus_number_input.connect(
        sigc::mem_fun(*this, &spInputTextboxHandler::OnFocusInput));
}

bool spInputTextboxHandler::Init(wxWindow* main_window) {
    // The minimal layout ships the field hidden beside the drop-down for
    // either style. Only the style without keypad shows it: in the other,
    // a field that took the digits and the focus would leave the keyboard
    // on a hidden control, where no key (Alt+C, the digits) reaches the
    // window.
    m_text =
        main_window && UsesPlainNumberField()
            ? dynamic_cast<wxTextCtrl*>(main_window->FindWindow(XRCID(xrc_id::kTextCtrlInputBox)))
            : nullptr;
    if (m_text) m_text->SetMaxLength(SettingInt(SID_MAX_PHONE_NO_CHARS));
    return true;
}

wxString spInputTextboxHandler::GetNumber() const {
    return m_text ? NumberOfLabel(m_text->GetValue()) : wxString();
}

void spInputTextboxHandler::Clear() {
    if (m_text) m_text->Clear();
}

void spInputTextboxHandler::OnDigit(char digit) {
    if (m_text == nullptr) return;
    long from = 0, to = 0;
    m_text->GetSelection(&from, &to);
    m_text->Replace(from, to, wxString(digit));
    m_text->SetFocus();
    m_text->SetInsertionPoint(from + 1);
}

void spInputTextboxHandler::OnFocusInput() {
    if (m_text == nullptr) return;
    m_text->SetFocus();
    m_text->SetInsertionPointEnd();
}
