#pragma once

#include <memory>

#include <wx/event.h>

#include "calls/call_control.h"
#include "calls/call_face.h"
#include "input/country_code_selector.h"
#include "input/country_codes_screen.h"
#include "input/input_box_handler.h"

class wxFrame;
class wxWindow;

// Everything the main window needs to dial and to follow a call, built on
// the window's layout: the number input with its recent numbers, the dial
// pad, the country-code box and list, the call control with its two faces.
// The main window owns one and keeps it as long as its controls live.
class spMainWindowCalls : public wxEvtHandler {
  public:
    // call_details_panel: the minimal layout's panel of the call face.
    spMainWindowCalls(wxFrame* frame, wxWindow* call_details_panel);
    ~spMainWindowCalls() override;

    spCallControl& Calls() { return *m_calls; }
    spInputBoxHandler& InputBox() { return m_input_box; }
    spInputTextboxHandler& InputTextbox() { return m_input_textbox; }
    spCountryCodeSelector& Selector() { return m_selector; }

  private:
    void OnDialButton(wxCommandEvent& event);
    void OnCallHistoryButton(wxCommandEvent& event);
    void OnEnter(wxCommandEvent& event);
    void OnCountryCodes(wxCommandEvent& event);
    void OnCountryCodeEnter(wxCommandEvent& event);

    wxFrame* m_frame;
    spInputBoxHandler m_input_box;
    spInputTextboxHandler m_input_textbox;
    spDialPadHandler m_dial_pad;
    spCountryCodeSelector m_selector;
    spCountryCodesScreenHandler m_country_codes_screen;
    std::unique_ptr<spCallFace> m_face;
    std::unique_ptr<spCallControl> m_calls;
};
