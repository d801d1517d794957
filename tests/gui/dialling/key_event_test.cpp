/*
 * Tests the key filter that turns keyboard input into pad digits, button highlights and screen hot
 * keys. Send builds a key event and passes it to FilterKeyEvent with the fixture's filter and main
 * frame. It records each button the filter lights or releases and reports whether the filter
 * consumed the event. The hub listeners connected in SetUp collect plain digits, digits aimed at
 * the focused combo and close requests. TearDown deletes the hub, and the connections go with it.
 */
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/xrc/xmlres.h>

#include <string>
#include <vector>

#include "buttons/bitmap_button.h"
#include "core/gui_signals.h"
#include "gui_env.h"
#include "input/key_event_filter.h"
#include "input/pad_button.h"
#include "temp_home.h"
#include "wx_printers.h"

namespace {

class KeyEventTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_home.LoadBrand(
            {{"DIAL_PAD_LETTER_MAPPING", "abc:2 def:3 ghi:4 jkl:5 mno:6 pqrs:7 tuv:8 wxyz:9"},
             {"DIALER_TYPE", "full"},
             {"KEYPAD", "true"}});
        // The frame carries the dial screen's window name; OtherScreensOnlyGetTheirHotKeys sets it
        // against a dialog named AboutScreen.
        m_main = new wxFrame(nullptr, wxID_ANY, "main", wxPoint(20, 20), wxSize(300, 200),
                             wxDEFAULT_FRAME_STYLE, "DialScreen");
        m_combo = new wxComboBox(m_main, XRCID("ID_COMBOBOX_INPUT_BOX"), "", wxPoint(0, 0));
        m_five = new wxButton(m_main, XRCID("ID_BITMAPBUTTON_5"), "5", wxPoint(0, 40));
        m_pound = new wxButton(m_main, XRCID("ID_BITMAPBUTTON_POUND"), "#", wxPoint(60, 40));
        m_main->Show();
        GetGuiSignals().m_sig_digit.connect([this](char c) { m_heard += c; });
        GetGuiSignals().m_sig_digit_combo_focus.connect(
            [this](char c) { m_heard += "combo:" + std::string(1, c); });
        GetGuiSignals().m_sig_close_screen.connect(
            [this](const wxString& s) { m_closed.push_back(s); });
        Pump();
    }
    void TearDown() override {
        m_main->Destroy();
        Pump(std::chrono::milliseconds(5));
        DeleteGuiSignals();
    }
    bool Send(wxWindow* source, wxEventType type, int key, bool shift = false) {
        wxKeyEvent event(type);
        event.m_keyCode = key;
        event.SetShiftDown(shift);
        event.SetEventObject(source);
        FilterKeyEvent(event, m_filter, m_main, [this](wxWindow* button, bool pressed) {
            m_buttons.push_back(button->GetLabel() + (pressed ? " down" : " up"));
        });
        // A skipped event goes on to the control, so true means the filter used the key up itself.
        return !event.GetSkipped();
    }

    TempHome m_home;
    spKeyFilter m_filter;
    wxFrame* m_main = nullptr;
    wxComboBox* m_combo = nullptr;
    wxButton* m_five = nullptr;
    wxButton* m_pound = nullptr;
    std::string m_heard;
    std::vector<wxString> m_buttons;
    std::vector<wxString> m_closed;
};

}  // namespace

TEST_F(KeyEventTest, DigitsLightThePadAndReachTheHubOnce) {
    EXPECT_TRUE(Send(m_five, wxEVT_KEY_DOWN, '5'));
    EXPECT_TRUE(Send(m_five, wxEVT_KEY_UP, '5'));
    EXPECT_EQ(m_heard, "5");
    // J maps to 5 through jkl:5 in the letter mapping. Over the combo the key is left to the box,
    // and the digit goes out as combo:5.
    EXPECT_FALSE(Send(m_combo, wxEVT_KEY_DOWN, 'J'));  // the box writes it itself
    EXPECT_EQ(m_heard, "5combo:5");
    EXPECT_TRUE(Send(m_five, wxEVT_KEY_DOWN, '3', true));
    // Releasing Shift ends the # press and is itself passed on.
    EXPECT_FALSE(Send(m_five, wxEVT_KEY_UP, WXK_SHIFT));
    // Trace: 5 down and 5 up from the key 5, 5 down from J, then # down from Shift+3 and # up on
    // Shift's release.
    EXPECT_EQ(m_buttons, (std::vector<wxString>{"5 down", "5 up", "5 down", "# down", "# up"}));
    // F1 is no pad key and is passed on.
    EXPECT_FALSE(Send(m_five, wxEVT_KEY_DOWN, WXK_F1));
}

TEST_F(KeyEventTest, OtherScreensOnlyGetTheirHotKeys) {
    // Under another screen, 5 is passed on and never reaches the hub, while Escape asks for that
    // screen to close by its window name.
    m_home.LoadBrand({{"DIALER_TYPE", "minimal"}});
    wxDialog* about = new wxDialog(m_main, wxID_ANY, "about", wxDefaultPosition, wxDefaultSize,
                                   wxDEFAULT_DIALOG_STYLE, "AboutScreen");
    wxButton* ok = new wxButton(about, wxID_OK, "OK");
    EXPECT_FALSE(Send(ok, wxEVT_KEY_DOWN, '5'));
    EXPECT_FALSE(Send(ok, wxEVT_KEY_DOWN, WXK_ESCAPE));
    EXPECT_EQ(m_closed, (std::vector<wxString>{"AboutScreen"}));
    EXPECT_TRUE(m_heard.empty());
    about->Destroy();
}

TEST_F(KeyEventTest, SkinnedPadButtonsFollowTheKeys) {
    wxBitmap face(20, 20);
    auto* seven = new spBitmapButton(m_main, XRCID("ID_BITMAPBUTTON_7"), face);
    wxKeyEvent down(wxEVT_KEY_DOWN);
    down.m_keyCode = '7';
    down.SetEventObject(seven);
    // With ShowPadButton as the callback, a press on a skinned button shows as its hover state and
    // the release clears it.
    FilterKeyEvent(down, m_filter, m_main, &ShowPadButton);
    EXPECT_TRUE(seven->IsHovering());
    wxKeyEvent up(wxEVT_KEY_UP);
    up.m_keyCode = '7';
    up.SetEventObject(seven);
    FilterKeyEvent(up, m_filter, m_main, &ShowPadButton);
    EXPECT_FALSE(seven->IsHovering());
    ShowPadButton(m_five, true);  // not skinned: left alone
}
