/*
 * Switches the main window between its dial screen and its call screen by showing, hiding,
 * resizing and moving controls found by XRC id; bitmap changes go through the SetBitmaps callback.
 * Show picks the work from the parts: the minimal layout swaps in the call-details panel, while
 * the full layout only changes the dial button's bitmaps. Missing controls are skipped.
 */
#include "calls/call_face.h"

#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/xrc/xmlres.h>

#include "core/xrc_ids.h"

namespace {

// The twelve keypad buttons, shrunk to 1x1 when hidden and given 57x20 when shown.
const char* const kPadIds[] = {
    xrc_id::kBitmapButton1, xrc_id::kBitmapButton2,    xrc_id::kBitmapButton3,
    xrc_id::kBitmapButton4, xrc_id::kBitmapButton5,    xrc_id::kBitmapButton6,
    xrc_id::kBitmapButton7, xrc_id::kBitmapButton8,    xrc_id::kBitmapButton9,
    xrc_id::kBitmapButton0, xrc_id::kBitmapButtonStar, xrc_id::kBitmapButtonPound,
};

// Balance and account-number labels, shifted together by MoveAccountLabels.
const char* const kAccountIds[] = {xrc_id::kStaticBalanceLabel, xrc_id::kStaticBalance,
                                   xrc_id::kStaticAccountNumberLabel, xrc_id::kStaticAccountNumber};

}  // namespace

spCallFace::spCallFace(const Parts& parts, SetBitmaps set_bitmaps)
    : m_parts(parts), m_set_bitmaps(std::move(set_bitmaps)) {}

wxWindow* spCallFace::Find(const char* id) const {
    return m_parts.frame ? m_parts.frame->FindWindow(XRCID(id)) : nullptr;
}

void spCallFace::ShowWindow(const char* id, bool show) const {
    if (wxWindow* window = Find(id)) window->Show(show);
}

void spCallFace::Bitmaps(const char* button_id, const char* up, const char* down) const {
    wxWindow* button = Find(button_id);
    // Does nothing without the button or the callback.
    if (button && m_set_bitmaps) m_set_bitmaps(button, up, down);
}

void spCallFace::Show(bool call_face) {
    // In the full layout the dial button itself turns into the end button and back.
    if (m_parts.minimal) {
        ShowCallScreen(call_face);
    } else if (call_face) {
        Bitmaps(xrc_id::kBitmapButtonDial, xrc_id::kBitmapEndUp, xrc_id::kBitmapEndDown);
    } else {
        Bitmaps(xrc_id::kBitmapButtonDial, xrc_id::kBitmapDialUp, xrc_id::kBitmapDialDown);
    }
}

void spCallFace::ShowNumberInput() {
    wxWindow* text = Find(xrc_id::kTextCtrlInputBox);
    // Only minimal layouts without a keypad use the plain text control; the combo, bar and pad are
    // hidden for it.
    if (!m_parts.minimal || m_parts.keypad || text == nullptr) return;
    ShowWindow(xrc_id::kComboBoxInputBox, false);
    ShowWindow(xrc_id::kComboBar, false);
    ShowDialPad(false);
    text->Show();
    if (text->GetParent()) text->GetParent()->Layout();
}

void spCallFace::ShowCallScreen(bool show) {
    wxFrame* frame = m_parts.frame;
    wxWindow* panel = m_parts.call_details_panel;
    // Returns when the panel already has the asked state, which keeps the relative 30-pixel moves
    // of MoveAccountLabels from adding up on repeated calls.
    if (!m_parts.minimal || frame == nullptr || panel == nullptr || panel->IsShown() == show)
        return;
    wxWindow* history = Find(xrc_id::kBitmapButtonCallHistory);
    wxWindow* local_history = Find(xrc_id::kBitmapButtonLocalCallHistory);
    if (show) {
        // The call-history button takes the end bitmaps; its handler ends a running call.
        Bitmaps(xrc_id::kBitmapButtonCallHistory, xrc_id::kBitmapEndUp, xrc_id::kBitmapEndDown);
        if (m_parts.keypad) {
            if (history) {
                history->SetSize(wxSize(104, 24));
                history->Show();
            }
            ShowWindow(xrc_id::kComboBar, false);
            ShowDialPad(false);
        }
        if (m_parts.local_call_history && local_history) {
            // The end button takes the local history button's place, where
            // the layout centred it, rather than its own spot beside it.
            if (history) history->Move(local_history->GetPosition());
            local_history->SetSize(wxSize(1, 1));
            local_history->Hide();
        }
        if (wxWindow* fake = Find(xrc_id::kFakeTextCtrl)) fake->SetFocus();
        wxSizer* sizer = frame->GetSizer();
        if (sizer == nullptr) {
            sizer = new wxBoxSizer(wxVERTICAL);
            frame->SetSizer(sizer);
        }
        // Clear(false) detaches the dial screen's windows without deleting them, leaving the panel
        // as the frame's only sized item.
        sizer->Clear(false);
        sizer->Add(panel, 0, wxEXPAND, 0);
        frame->Layout();
        panel->Show();
        frame->SetName("CallDetailsScreen");
        ShowWindow(xrc_id::kBitmapButtonDial, false);
        ShowWindow(xrc_id::kStaticKeyPhoneNumberLabel, false);
        if (m_parts.keypad) {
            ShowWindow(xrc_id::kStaticKeyCountryLabel, false);
            ShowWindow(xrc_id::kComboBoxInputBox, false);
            ShowWindow(xrc_id::kComboBoxCountryCode, false);
            if (m_parts.hide_call_buttons) MoveAccountLabels(false);
        } else {
            ShowWindow(xrc_id::kTextCtrlInputBox, false);
        }
        return;
    }
    Bitmaps(xrc_id::kBitmapButtonCallHistory, xrc_id::kBitmapCallHistory,
            xrc_id::kBitmapCallHistory);
    if (m_parts.keypad) {
        // Back on the dial screen, the history button stays only when history is on and no local
        // history button replaces it.
        if (history && !(m_parts.history && !m_parts.local_call_history)) {
            history->SetSize(wxSize(1, 1));
            history->Hide();
        }
        if (m_parts.local_call_history && local_history) {
            // The local history button gets back the configured size it lost when hidden.
            local_history->SetSize(m_parts.local_call_history_button_size);
            local_history->Show();
        }
        ShowWindow(xrc_id::kComboBar, true);
        ShowDialPad(true);
        if (wxWindow* input = Find(xrc_id::kComboBoxInputBox)) input->SetFocus();
    } else if (wxWindow* input = Find(xrc_id::kTextCtrlInputBox)) {
        input->SetFocus();
    }
    panel->Hide();
    frame->SetName("DialScreen");
    ShowWindow(xrc_id::kBitmapButtonDial, true);
    ShowWindow(xrc_id::kStaticKeyPhoneNumberLabel, true);
    if (m_parts.keypad) {
        ShowWindow(xrc_id::kStaticKeyCountryLabel, true);
        ShowWindow(xrc_id::kComboBoxInputBox, true);
        ShowWindow(xrc_id::kComboBoxCountryCode, true);
        if (m_parts.hide_call_buttons) MoveAccountLabels(true);
    } else {
        ShowWindow(xrc_id::kTextCtrlInputBox, true);
    }
}

void spCallFace::ShowDialPad(bool show) {
    for (const char* id : kPadIds) {
        if (wxWindow* button = Find(id)) {
            button->SetSize(show ? wxSize(57, 20) : wxSize(1, 1));
            button->Show(show);
        }
    }
}

void spCallFace::MoveAccountLabels(bool down) {
    for (const char* id : kAccountIds) {
        if (wxWindow* window = Find(id)) {
            // Shifts by 30 pixels from the current spot: up when entering the call screen, down on
            // return.
            window->Move(window->GetPosition() + wxPoint(0, down ? 30 : -30));
            window->Refresh();
        }
    }
}
