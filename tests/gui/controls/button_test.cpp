/*
 * Drives spBitmapButton and spBitmapToggleButton inside a real, shown frame. The fixture makes a
 * 40 by 30 button with blue up and red down images and counts every wxEVT_BUTTON that reaches the
 * frame. Mouse tests move a simulated pointer and wait with PumpUntil, because simulated input is
 * delivered only as the event loop runs. Focus and key events are handed straight to
 * ProcessWindowEvent. The chosen image is read back through GetCurrentBitmap and compared with
 * IsSameAs against the very bitmaps the test passed in.
 */
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/uiaction.h>

#include <map>
#include <string>

#include "buttons/bitmap_button.h"
#include "buttons/bitmap_toggle_button.h"
#include "gui_test_env.h"
#include "skin/skin_panel.h"

using gui_test::Pump;
using gui_test::PumpUntil;
using gui_test::Solid;

namespace {

class ButtonTest : public ::testing::Test {
  protected:
    // The button is a child of the frame, so the frame's window destroys it and the raw pointer
    // needs no delete. The click counter is bound on the frame, so it counts only button events
    // that propagate up from the child. Pump lets the new child be realised before any test moves
    // the mouse.
    void SetUp() override {
        button =
            new spBitmapButton(frame.get(), wxID_ANY, up, down, wxPoint(20, 20), wxSize(40, 30));
        frame->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ++clicks; });
        Pump();
    }
    // (20, 15) is the middle of the 40 by 30 button; (100, 100) from its corner lies past both its
    // width and its height.
    wxPoint Inside() const { return button->GetScreenPosition() + wxPoint(20, 15); }
    wxPoint Outside() const { return button->GetScreenPosition() + wxPoint(100, 100); }
    // Pumping after each move lets the toolkit deliver the enter, leave and motion events before
    // the next simulated action.
    void MoveTo(const wxPoint& at) {
        sim.MouseMove(at);
        Pump();
    }

    gui_test::TestFrame frame;
    wxBitmap up = Solid(40, 30, *wxBLUE);
    wxBitmap down = Solid(40, 30, *wxRED);
    spBitmapButton* button = nullptr;
    wxUIActionSimulator sim;
    int clicks = 0;
};

}  // namespace

// While held, the button shows the down image. Releasing inside gives exactly one click, clears
// the pressed state and gives up the mouse capture taken on the press.
TEST_F(ButtonTest, ClickSendsOneClick) {
    MoveTo(Inside());
    sim.MouseDown();
    EXPECT_TRUE(PumpUntil([&] { return button->IsPressed(); }));
    EXPECT_TRUE(button->GetCurrentBitmap().IsSameAs(down));
    sim.MouseUp();
    EXPECT_TRUE(PumpUntil([&] { return clicks == 1; }));
    EXPECT_FALSE(button->IsPressed());
    EXPECT_FALSE(button->HasCapture());
}

// Leaving while held drops the pressed look, and a release outside sends nothing. In the second
// half, dragging back inside restores the pressed state, so the release there counts as one click.
TEST_F(ButtonTest, ReleasingOutsideSendsNothingUnlessDraggedBack) {
    MoveTo(Inside());
    sim.MouseDown();
    EXPECT_TRUE(PumpUntil([&] { return button->IsPressed(); }));
    MoveTo(Outside());
    EXPECT_TRUE(PumpUntil([&] { return !button->IsPressed(); }));
    EXPECT_TRUE(button->GetCurrentBitmap().IsSameAs(up));
    sim.MouseUp();
    Pump();
    EXPECT_EQ(clicks, 0);

    MoveTo(Inside());
    sim.MouseDown();
    EXPECT_TRUE(PumpUntil([&] { return button->IsPressed(); }));
    MoveTo(Outside());
    EXPECT_TRUE(PumpUntil([&] { return !button->IsPressed(); }));
    MoveTo(Inside());
    EXPECT_TRUE(PumpUntil([&] { return button->IsPressed(); }));
    sim.MouseUp();
    EXPECT_TRUE(PumpUntil([&] { return clicks == 1; }));
}

// The test expects the simulated double click to count as two clicks. The extra 100 ms confirms
// that no third click arrives late.
TEST_F(ButtonTest, DoubleClickSendsTwoClicks) {
    MoveTo(Inside());
    sim.MouseDblClick();
    EXPECT_TRUE(PumpUntil([&] { return clicks == 2; }));
    Pump(std::chrono::milliseconds(100));
    EXPECT_EQ(clicks, 2);
}

// Setting a focus image makes the button focusable. Space down shows the down image, and space up
// clicks once. The button then returns to the focus image rather than the up image, because it
// still has focus.
TEST_F(ButtonTest, SpaceClicksOnlyInFocusMode) {
    const wxBitmap focus = Solid(40, 30, *wxGREEN);
    button->SetFocusBitmap(focus);
    ASSERT_TRUE(button->AcceptsFocus());
    // Without a window manager the display gives no keyboard focus, so the
    // focus and key events are handed to the button directly.
    wxFocusEvent focused(wxEVT_SET_FOCUS, button->GetId());
    button->ProcessWindowEvent(focused);
    EXPECT_TRUE(button->GetCurrentBitmap().IsSameAs(focus));
    wxKeyEvent space_down(wxEVT_KEY_DOWN);
    space_down.m_keyCode = WXK_SPACE;
    button->ProcessWindowEvent(space_down);
    EXPECT_TRUE(button->GetCurrentBitmap().IsSameAs(down));
    wxKeyEvent space_up(wxEVT_KEY_UP);
    space_up.m_keyCode = WXK_SPACE;
    button->ProcessWindowEvent(space_up);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(button->GetCurrentBitmap().IsSameAs(focus));

    // Hover mode: space never clicks, and the button leaves keyboard navigation.
    button->SetHoverBitmap(Solid(40, 30, *wxCYAN));
    EXPECT_FALSE(button->AcceptsFocus());
    button->ProcessWindowEvent(space_down);
    button->ProcessWindowEvent(space_up);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(button->IsPressed());
}

// The button is disabled before any other image is set, so the later steps show how the disabled,
// highlight and hover states rank against each other.
TEST_F(ButtonTest, ImageChoiceByState) {
    // Only an up image: it shows in every state.
    auto* plain = new spBitmapButton(frame.get(), wxID_ANY, up, wxNullBitmap, wxPoint(100, 20));
    plain->Enable(false);
    EXPECT_TRUE(plain->GetCurrentBitmap().IsSameAs(up));
    plain->SetHighlight();  // no hover mode: the flag alone changes nothing
    EXPECT_TRUE(plain->IsHovering());
    EXPECT_TRUE(plain->GetCurrentBitmap().IsSameAs(up));
    const wxBitmap disabled = Solid(40, 30, *wxLIGHT_GREY);
    plain->SetDisabledBitmap(disabled);
    EXPECT_TRUE(plain->GetCurrentBitmap().IsSameAs(disabled));
    const wxBitmap hover = Solid(40, 30, *wxCYAN);
    plain->SetHoverBitmap(hover);
    // The button is still disabled here, yet the hover image shows: while highlighted in hover
    // mode, hover outranks disabled.
    EXPECT_TRUE(plain->GetCurrentBitmap().IsSameAs(hover));
    plain->ClearHighlight();
    EXPECT_TRUE(plain->GetCurrentBitmap().IsSameAs(disabled));
    plain->SetHoverBitmap(wxNullBitmap);  // an image that did not load is ignored
    EXPECT_TRUE(plain->IsHoverMode());
    // Rejecting the null hover image leaves the size taken from the up image.
    EXPECT_EQ(plain->GetBitmapSize(), wxSize(40, 30));
}

// The pictures of states not yet shown are not read: each is read the first
// time its state shows, once.
TEST_F(ButtonTest, StatePicturesAreReadWhenFirstShown) {
    std::map<std::string, int> reads;
    // Each deferred picture counts its reads under its name in the map and yields a solid picture
    // of the given colour. The lambda captures reads by reference, so the map must outlive the
    // buttons' use of the pictures.
    const auto deferred = [&reads](const std::string& name, const wxColour& colour) {
        return spDeferredBitmap([&reads, name, colour] {
            ++reads[name];
            return Solid(40, 30, colour);
        });
    };
    auto* lazy = new spBitmapButton(frame.get(), wxID_ANY, up, wxNullBitmap, wxPoint(100, 20));
    lazy->SetPressedBitmap(deferred("pressed", *wxRED));
    lazy->SetHoverBitmap(deferred("hover", *wxCYAN), true);
    lazy->SetDisabledBitmap(deferred("disabled", *wxLIGHT_GREY));
    // Painting in the up state must not touch any of the three deferred pictures.
    lazy->Refresh();
    Pump();
    EXPECT_TRUE(reads.empty());
    EXPECT_TRUE(lazy->IsHoverMode());
    EXPECT_FALSE(lazy->AcceptsFocus()) << "hover mode is known without reading the picture";
    EXPECT_TRUE(reads.empty());

    lazy->SetHighlight();
    EXPECT_EQ(gui_test::PixelAt(lazy->GetCurrentBitmap(), 1, 1), *wxCYAN);
    lazy->ClearHighlight();
    // The second highlight finds the hover picture already read; the map at the end shows a single
    // read.
    lazy->SetHighlight();
    EXPECT_EQ(gui_test::PixelAt(lazy->GetCurrentBitmap(), 1, 1), *wxCYAN);
    lazy->ClearHighlight();
    lazy->Enable(false);
    EXPECT_EQ(gui_test::PixelAt(lazy->GetCurrentBitmap(), 1, 1), *wxLIGHT_GREY);
    // "pressed" is absent because the pressed state is never shown.
    EXPECT_EQ(reads, (std::map<std::string, int>{{"hover", 1}, {"disabled", 1}}));

    // A picture that cannot be read leaves the up picture showing.
    auto* broken = new spBitmapButton(frame.get(), wxID_ANY, up, wxNullBitmap, wxPoint(150, 20));
    // The deferred function returns an invalid bitmap, so the test expects the up picture to keep
    // showing.
    broken->SetHoverBitmap(spDeferredBitmap([] { return wxBitmap(); }), true);
    broken->SetHighlight();
    EXPECT_TRUE(broken->GetCurrentBitmap().IsSameAs(up));
}

// Each skin pixel (x, y) has the colour (x, y, 77). The 200 by 100 skin centred in a 200 by 100
// panel sits at the origin. The holed 40 by 40 button at (60, 30) has its transparent square at
// 10..29. So the button's pixel (20, 20) shows the skin at (80, 50), which is (80, 50, 77), and
// (2, 2) stays blue.
TEST_F(ButtonTest, ShowsTheSkinUnderItsTransparentParts) {
    auto* panel = new spSkinPanel(frame.get(), wxID_ANY, wxPoint(0, 0), wxSize(200, 100));
    wxImage skin(200, 100);
    for (int x = 0; x < 200; ++x) {
        for (int y = 0; y < 100; ++y) skin.SetRGB(x, y, x, y, 77);
    }
    panel->SetBackgroundBitmap(wxBitmap(skin), wxALIGN_CENTER);
    auto* holed = new spBitmapButton(panel, wxID_ANY, Solid(40, 40, *wxBLUE, true), wxNullBitmap,
                                     wxPoint(60, 30), wxSize(40, 40));
    wxBitmap shown(40, 40, 24);
    {
        wxMemoryDC dc(shown);
        holed->Draw(dc, wxSize(40, 40));
    }
    EXPECT_EQ(gui_test::PixelAt(shown, 20, 20), wxColour(80, 50, 77));  // skin at (80, 50)
    EXPECT_EQ(gui_test::PixelAt(shown, 2, 2), *wxBLUE);
}

// SendClick flips the value before the event reaches the frame, so the two events carry the new
// states 1 and then 0 in GetInt.
TEST(ToggleButton, FlipsOnEachClickBeforeTheParentSeesIt) {
    gui_test::TestFrame frame;
    const wxBitmap unchecked = Solid(20, 20, *wxBLUE);
    const wxBitmap checked = Solid(20, 20, *wxRED);
    auto* toggle = new spBitmapToggleButton;
    ASSERT_TRUE(toggle->Create(frame.get(), wxID_ANY, unchecked));
    toggle->SetCheckedBitmap(checked);
    toggle->SetUncheckedBitmap(unchecked);
    std::vector<int> states;
    frame->Bind(wxEVT_BUTTON, [&](wxCommandEvent& e) { states.push_back(e.GetInt()); });
    toggle->SendClick();
    EXPECT_TRUE(toggle->GetValue());
    EXPECT_TRUE(toggle->GetCurrentBitmap().IsSameAs(checked));
    toggle->SendClick();
    EXPECT_EQ(states, (std::vector<int>{1, 0}));
    EXPECT_TRUE(toggle->GetCurrentBitmap().IsSameAs(unchecked));

    // A checked image that did not load: the picture stays, the state changes.
    auto* broken = new spBitmapToggleButton;
    ASSERT_TRUE(broken->Create(frame.get(), wxID_ANY, unchecked));
    broken->SetUncheckedBitmap(unchecked);
    broken->SetValue(true);
    EXPECT_TRUE(broken->GetValue());
    EXPECT_TRUE(broken->GetCurrentBitmap().IsSameAs(unchecked));
}
