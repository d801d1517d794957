/*
 * Checks how spCallFace switches a main window between its dial face and its call face, for a full
 * and a minimal layout. A Faces recorder takes the place of bitmap loading and writes each request
 * as "button-name up down", so the tests compare which button got which bitmap pair and in what
 * order. In the full layout only the dial button changes; in the minimal one the frame is renamed,
 * the call-details panel replaces the number box and keypad, the history button takes the end
 * bitmaps and the balance moves, all undone by Show(false).
 */
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include <string>
#include <vector>

#include "calls/call_face.h"
#include "gui_env.h"
#include "wx_printers.h"

namespace {

// Collects one string per bitmap request, in call order.
struct Faces {
    std::vector<std::string> bitmaps;
    spCallFace::SetBitmaps Hook() {
        return [this](wxWindow* button, const char* up, const char* down) {
            bitmaps.push_back(button->GetName().ToStdString() + " " + up + " " + down);
        };
    }
};

}  // namespace

TEST(CallFace, FullLayoutTurnsTheDialButtonIntoTheEndButton) {
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "main");
    // The button's window name "dial" is what shows up in the recorded strings.
    new wxButton(frame, XRCID("ID_BITMAPBUTTON_DIAL"), "dial", wxDefaultPosition, wxDefaultSize, 0,
                 wxDefaultValidator, "dial");
    Faces faces;
    spCallFace::Parts parts;
    parts.frame = frame;
    spCallFace face(parts, faces.Hook());
    // Switching on then off records the end bitmaps, then the dial bitmaps, on the same button.
    face.Show(true);
    face.Show(false);
    EXPECT_EQ(faces.bitmaps,
              (std::vector<std::string>{"dial ID_BITMAP_END_UP ID_BITMAP_END_DOWN",
                                        "dial ID_BITMAP_DIAL_UP ID_BITMAP_DIAL_DOWN"}));
    // Destroy is deferred; the short Pump lets the frame actually go before the test ends.
    frame->Destroy();
    Pump(std::chrono::milliseconds(5));
}

TEST(CallFace, MinimalLayoutSwapsInTheCallDetailsPanel) {
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "main", wxPoint(10, 10), wxSize(300, 400),
                                 wxDEFAULT_FRAME_STYLE, "DialScreen");
    wxPanel* main_panel = new wxPanel(frame);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(main_panel, 1, wxEXPAND);
    frame->SetSizer(sizer);
    wxComboBox* input = new wxComboBox(main_panel, XRCID("ID_COMBOBOX_INPUT_BOX"), "");
    wxButton* five = new wxButton(main_panel, XRCID("ID_BITMAPBUTTON_5"), "5", wxPoint(0, 40));
    wxButton* history =
        new wxButton(main_panel, XRCID("ID_BITMAPBUTTON_CALLHISTORY"), "h", wxPoint(0, 80),
                     wxDefaultSize, 0, wxDefaultValidator, "history");
    wxStaticText* balance =
        new wxStaticText(main_panel, XRCID("ID_STATIC_BALANCE"), "$1", wxPoint(100, 100));
    wxPanel* details = new wxPanel(frame, XRCID("ID_PANEL_CALLDETAILS"));
    details->Hide();
    frame->Show();
    Pump();

    Faces faces;
    spCallFace::Parts parts;
    parts.frame = frame;
    parts.call_details_panel = details;
    // With the minimal layout, keypad and hide_call_buttons set, the call face hides the number
    // box and keypad key and shows the history button as the end button.
    parts.minimal = true;
    parts.keypad = true;
    parts.hide_call_buttons = true;
    spCallFace face(parts, faces.Hook());

    face.Show(true);
    EXPECT_EQ(frame->GetName(), "CallDetailsScreen");
    EXPECT_TRUE(details->IsShown());
    EXPECT_FALSE(input->IsShown());
    EXPECT_FALSE(five->IsShown());
    EXPECT_TRUE(history->IsShown());
    // In the call face the history button is sized 104 x 24 and the balance label moves up from y
    // 100 to 70.
    EXPECT_EQ(history->GetSize(), wxSize(104, 24));
    EXPECT_EQ(balance->GetPosition().y, 70);
    // Showing the face it already has changes nothing.
    face.Show(true);
    EXPECT_EQ(faces.bitmaps.size(), 1u);

    face.Show(false);
    EXPECT_EQ(frame->GetName(), "DialScreen");
    EXPECT_FALSE(details->IsShown());
    EXPECT_TRUE(input->IsShown());
    EXPECT_TRUE(five->IsShown());
    // Back in the dial face the keypad key returns at 57 x 20, the history button is hidden again
    // and its bitmaps go back to the history pair.
    EXPECT_EQ(five->GetSize(), wxSize(57, 20));
    EXPECT_FALSE(history->IsShown());
    EXPECT_EQ(balance->GetPosition().y, 100);
    EXPECT_EQ(faces.bitmaps,
              (std::vector<std::string>{"history ID_BITMAP_END_UP ID_BITMAP_END_DOWN",
                                        "history ID_BITMAP_CALLHISTORY ID_BITMAP_CALLHISTORY"}));
    frame->Destroy();
    Pump(std::chrono::milliseconds(5));
}
