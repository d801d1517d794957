#include "input/key_event_filter.h"

#include <wx/combobox.h>
#include <wx/event.h>
#include <wx/window.h>
#include <wx/xrc/xmlres.h>

#include "brand/global_settings.h"
#include "core/gui_signals.h"
#include "core/xrc_ids.h"

namespace {

spKeyInput Describe(const wxKeyEvent& event, wxWindow* main_window) {
    spKeyInput input;
    const wxEventType type = event.GetEventType();
    input.kind = type == wxEVT_KEY_DOWN ? spKeyKind::kDown
                 : type == wxEVT_KEY_UP ? spKeyKind::kUp
                                        : spKeyKind::kChar;
    input.key_code = event.GetKeyCode();
    input.alt = event.AltDown();
    input.control = event.ControlDown();
    input.shift = event.ShiftDown();
    const spGlobalSettings* brand = GetGlobalSettings();
    input.minimal = brand->Get("DIALER_TYPE") == "minimal";
    input.keypad = brand->Get("KEYPAD") == "true";

    // dynamic_cast, not wxDynamicCast: the toolkit's macro static_casts to
    // the target class before it checks, which is undefined for any other
    // window (the sanitizer's vptr check stops the program there).
    wxWindow* source = dynamic_cast<wxWindow*>(event.GetEventObject());
    input.has_top_level = false;
    if (source == nullptr) return input;
    input.source_name = source->GetName();
    input.source_is_combo = dynamic_cast<wxComboBox*>(source) != nullptr;
    for (wxWindow* window = source; window; window = window->GetParent()) {
        if (window->GetName() == "SettingsScreen") input.settings_between = true;
        if (window->IsTopLevel()) {
            input.has_top_level = true;
            input.screen = window->GetName();
            input.top_is_main = window == main_window;
            break;
        }
    }
    return input;
}

void ShowButton(wxWindow* main_window, const wxString& name, bool pressed,
                const spPadButtonShow& show) {
    if (main_window == nullptr || name.empty() || !show) return;
    if (wxWindow* button = main_window->FindWindow(XRCID(name))) show(button, pressed);
}

}  // namespace

void FilterKeyEvent(wxKeyEvent& event, spKeyFilter& filter, wxWindow* main_window,
                    const spPadButtonShow& show_pad_button) {
    event.Skip();
    const spKeyInput input = Describe(event, main_window);
    const spKeyAction action = filter.Decide(input);
    if (action.release_star_and_pound) {
        ShowButton(main_window, xrc_id::kBitmapButtonPound, false, show_pad_button);
        ShowButton(main_window, xrc_id::kBitmapButtonStar, false, show_pad_button);
    }
    ShowButton(main_window, action.press_button, true, show_pad_button);
    ShowButton(main_window, action.release_button, false, show_pad_button);

    spGuiSignals& hub = GetGuiSignals();
    switch (action.signal) {
        case spKeySignal::kNone:
            break;
        case spKeySignal::kCloseScreen:
            hub.m_sig_close_screen.emit(input.screen);
            break;
        case spKeySignal::kLoginHotKey:
            hub.m_sig_login_hot_key.emit(event);
            break;
        case spKeySignal::kLoginArrowKey:
            hub.m_sig_login_arrow_key.emit(event);
            break;
        case spKeySignal::kLoginEnterKey:
            hub.m_sig_login_enter_key.emit(event);
            break;
        case spKeySignal::kHotKeyDial:
            hub.m_sig_hot_key_dial.emit();
            break;
        case spKeySignal::kHotKeyCallHistory:
            hub.m_sig_hot_key_call_history.emit();
            break;
        case spKeySignal::kHotKeyEndCall:
            hub.m_sig_hot_key_end_call.emit();
            break;
        case spKeySignal::kDigit:
            hub.m_sig_digit.emit(action.digit);
            break;
        case spKeySignal::kDigitComboFocus:
            hub.m_sig_digit_combo_focus.emit(action.digit);
            break;
    }
    // A digit typed into a combo box goes on to the box, which writes it
    // itself once the key passes (the toolkit's own handling comes after
    // the program's here).
    const bool box_writes_it =
        input.source_is_combo && input.kind == spKeyKind::kDown && action.digit != 0;
    if (action.consume && !box_writes_it) event.Skip(false);
}
