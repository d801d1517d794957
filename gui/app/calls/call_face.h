#pragma once

#include <functional>

#include <wx/gdicmn.h>

class wxFrame;
class wxWindow;

// The two faces of the main window: dialling and calling. In the full
// layout the dial button turns into the end button; in the minimal layout
// the call details panel takes the window's place (its name then tells the
// keyboard filter "CallDetailsScreen" instead of "DialScreen").
class spCallFace {
  public:
    struct Parts {
        wxFrame* frame = nullptr;
        wxWindow* call_details_panel = nullptr;  // minimal layout only
        bool minimal = false;
        bool keypad = false;
        bool hide_call_buttons = false;
        bool history = false;
        bool local_call_history = false;  // brand DISPLAY_LOCAL_CALL_HISTORY "TRUE"
        wxSize local_call_history_button_size;
    };
    // Gives a skinned button the bitmaps of these layout ids, redrawing it
    // only when they differ from what it holds.
    using SetBitmaps = std::function<void(wxWindow* button, const char* up, const char* down)>;

    spCallFace(const Parts& parts, SetBitmaps set_bitmaps);

    void Show(bool call_face);
    // The minimal style without keypad dials from the plain text field: the
    // drop-down, its bar and the pad make way for it.
    void ShowNumberInput();
    void ShowCallScreen(bool show);
    void ShowDialPad(bool show);
    void MoveAccountLabels(bool down);

  private:
    wxWindow* Find(const char* id) const;
    void ShowWindow(const char* id, bool show) const;
    void Bitmaps(const char* button_id, const char* up, const char* down) const;

    Parts m_parts;
    SetBitmaps m_set_bitmaps;
};
