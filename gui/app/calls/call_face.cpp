#include "calls/call_face.h"

#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/xrc/xmlres.h>

namespace {

const char* const kPadIds[] = {
    "ID_BITMAPBUTTON_1", "ID_BITMAPBUTTON_2", "ID_BITMAPBUTTON_3",    "ID_BITMAPBUTTON_4",
    "ID_BITMAPBUTTON_5", "ID_BITMAPBUTTON_6", "ID_BITMAPBUTTON_7",    "ID_BITMAPBUTTON_8",
    "ID_BITMAPBUTTON_9", "ID_BITMAPBUTTON_0", "ID_BITMAPBUTTON_STAR", "ID_BITMAPBUTTON_POUND",
};

const char* const kAccountIds[] = {"ID_STATIC_BALANCE_LABEL", "ID_STATIC_BALANCE",
                                   "ID_STATIC_ACCOUNT_NUMBER_LABEL", "ID_STATIC_ACCOUNT_NUMBER"};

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
    if (button && m_set_bitmaps) m_set_bitmaps(button, up, down);
}

void spCallFace::Show(bool call_face) {
    if (m_parts.minimal) {
        ShowCallScreen(call_face);
    } else if (call_face) {
        Bitmaps("ID_BITMAPBUTTON_DIAL", "ID_BITMAP_END_UP", "ID_BITMAP_END_DOWN");
    } else {
        Bitmaps("ID_BITMAPBUTTON_DIAL", "ID_BITMAP_DIAL_UP", "ID_BITMAP_DIAL_DOWN");
    }
}

void spCallFace::ShowCallScreen(bool show) {
    wxFrame* frame = m_parts.frame;
    wxWindow* panel = m_parts.call_details_panel;
    if (!m_parts.minimal || frame == nullptr || panel == nullptr || panel->IsShown() == show)
        return;
    wxWindow* history = Find("ID_BITMAPBUTTON_CALLHISTORY");
    wxWindow* local_history = Find("ID_BITMAPBUTTON_LOCAL_CALLHISTORY");
    if (show) {
        Bitmaps("ID_BITMAPBUTTON_CALLHISTORY", "ID_BITMAP_END_UP", "ID_BITMAP_END_DOWN");
        if (m_parts.keypad) {
            if (history) {
                history->SetSize(wxSize(104, 24));
                history->Show();
            }
            ShowWindow("ID_COMBO_BAR", false);
            ShowDialPad(false);
        }
        if (m_parts.local_call_history && local_history) {
            // The end button takes the local history button's place, where
            // the layout centred it, rather than its own spot beside it.
            if (history) history->Move(local_history->GetPosition());
            local_history->SetSize(wxSize(1, 1));
            local_history->Hide();
        }
        if (wxWindow* fake = Find("ID_FAKE_TEXTCTRL")) fake->SetFocus();
        wxSizer* sizer = frame->GetSizer();
        if (sizer == nullptr) {
            sizer = new wxBoxSizer(wxVERTICAL);
            frame->SetSizer(sizer);
        }
        sizer->Clear(false);
        sizer->Add(panel, 0, wxEXPAND, 0);
        frame->Layout();
        panel->Show();
        frame->SetName("CallDetailsScreen");
        ShowWindow("ID_BITMAPBUTTON_DIAL", false);
        ShowWindow("ID_STATIC_KEY_PHONE_NUMBER_LABEL", false);
        if (m_parts.keypad) {
            ShowWindow("ID_STATIC_KEY_COUNTRY_LABEL", false);
            ShowWindow("ID_COMBOBOX_INPUT_BOX", false);
            ShowWindow("ID_COMBOBOX_COUNTRY_CODE", false);
            if (m_parts.hide_call_buttons) MoveAccountLabels(false);
        } else {
            ShowWindow("ID_TEXTCTRL_INPUT_BOX", false);
        }
        return;
    }
    Bitmaps("ID_BITMAPBUTTON_CALLHISTORY", "ID_BITMAP_CALLHISTORY", "ID_BITMAP_CALLHISTORY");
    if (m_parts.keypad) {
        if (history && !(m_parts.history && !m_parts.local_call_history)) {
            history->SetSize(wxSize(1, 1));
            history->Hide();
        }
        if (m_parts.local_call_history && local_history) {
            local_history->SetSize(m_parts.local_call_history_button_size);
            local_history->Show();
        }
        ShowWindow("ID_COMBO_BAR", true);
        ShowDialPad(true);
        if (wxWindow* input = Find("ID_COMBOBOX_INPUT_BOX")) input->SetFocus();
    } else if (wxWindow* input = Find("ID_TEXTCTRL_INPUT_BOX")) {
        input->SetFocus();
    }
    panel->Hide();
    frame->SetName("DialScreen");
    ShowWindow("ID_BITMAPBUTTON_DIAL", true);
    ShowWindow("ID_STATIC_KEY_PHONE_NUMBER_LABEL", true);
    if (m_parts.keypad) {
        ShowWindow("ID_STATIC_KEY_COUNTRY_LABEL", true);
        ShowWindow("ID_COMBOBOX_INPUT_BOX", true);
        ShowWindow("ID_COMBOBOX_COUNTRY_CODE", true);
        if (m_parts.hide_call_buttons) MoveAccountLabels(true);
    } else {
        ShowWindow("ID_TEXTCTRL_INPUT_BOX", true);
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
            window->Move(window->GetPosition() + wxPoint(0, down ? 30 : -30));
            window->Refresh();
        }
    }
}
