/*
 * Turns clicks on the dial pad's twelve buttons (the digits, * and #) into digit signals. Init
 * binds each button it finds by its XRC name, and OnButton maps the clicked id back to its
 * character.
 */
#include <wx/window.h>
#include <wx/xrc/xmlres.h>

#include "core/gui_signals.h"
#include "dialling/key_filter.h"
#include "input/input_box_handler.h"

namespace {
const char kPadDigits[] = "0123456789*#";
}

char spDialPadHandler::DigitOfButton(int id) {
    for (const char* digit = kPadDigits; *digit; ++digit) {
        if (id == XRCID(PadButtonName(*digit))) return *digit;
    }
    // Returns 0 for an id that matches no pad button; OnButton drops such clicks.
    return 0;
}

void spDialPadHandler::Init(wxWindow* main_window) {
    if (main_window == nullptr) return;
    for (const char* digit = kPadDigits; *digit; ++digit) {
        if (wxWindow* button = main_window->FindWindow(XRCID(PadButtonName(*digit)))) {
            button->Bind(wxEVT_BUTTON, &spDialPadHandler::OnButton, this);
        }
    }
}

void spDialPadHandler::OnButton(wxCommandEvent& event) {
    const char digit = DigitOfButton(event.GetId());
    if (digit != 0) GetGuiSignals().m_sig_digit.emit(digit);
}
