#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/tooltip.h>
#include <wx/uiaction.h>
#include <cstring>

#include "gui_test_env.h"
#include "text/clickable_text.h"
#include "text/image_list_box.h"

TEST(ClickableText, ShortensLabelsThatDoNotFit) {
    struct Case {
        const char* label;
        int width;
        const char* shown;
        bool truncated;
    };
    // Every character is 10 pixels wide.
    const Case cases[] = {
        {"Hello", 100, "Hello", false}, {"Abcdefg", 65, "Abc...", true},
        {"Abcdefg", 5, "A...", true},   {"Abcd", 39, "A...", true},
        {"Ab", 5, "A...", true},        {"Abc", 29, "A...", true},
        {"A", 1, "A", false},           {"", 0, "", false},
    };
    auto measure = [](const wxString& text) { return static_cast<int>(text.length()) * 10; };
    for (const auto& c : cases) {
        bool truncated = !c.truncated;
        EXPECT_EQ(spClickableText::FitLabel(c.label, c.width, measure, truncated), c.shown)
            << c.label << " in " << c.width;
        EXPECT_EQ(truncated, c.truncated) << c.label << " in " << c.width;
    }
}

TEST(ClickableText, ShowsTheWholeLabelAsToolTipWhenShortened) {
    gui_test::TestFrame frame;
    auto* text = new spClickableText;
    ASSERT_TRUE(text->Create(frame.get(), wxID_ANY, "A rather long label", wxPoint(0, 0),
                             wxSize(30, 20), wxST_NO_AUTORESIZE));
    wxBitmap bitmap(30, 20, 24);
    wxMemoryDC dc(bitmap);
    text->Draw(dc, wxSize(30, 20));
    ASSERT_TRUE(text->IsTruncated());
    wxMouseEvent enter(wxEVT_ENTER_WINDOW);
    text->ProcessWindowEvent(enter);
    ASSERT_TRUE(text->GetToolTip());
    EXPECT_EQ(text->GetToolTipText(), "A rather long label");
    wxMouseEvent leave(wxEVT_LEAVE_WINDOW);
    text->ProcessWindowEvent(leave);
    EXPECT_FALSE(text->GetToolTip());
}

TEST(ClickableText, ResizesOnlyForANewLabelAndClicksOnPress) {
    gui_test::TestFrame frame;
    auto* text = new spClickableText;
    ASSERT_TRUE(text->Create(frame.get(), wxID_ANY, "Call"));
    text->SetSize(7, 7);
    text->SetLabel("Call");
    EXPECT_EQ(text->GetSize(), wxSize(7, 7));
    text->SetLabel("Call history");
    EXPECT_EQ(text->GetSize(), text->GetBestSize());
    EXPECT_GT(text->GetSize().x, 7);

    int clicks = 0;
    frame->Bind(wxEVT_BUTTON, [&](wxCommandEvent& e) {
        EXPECT_EQ(e.GetEventObject(), text);
        ++clicks;
    });
    wxMouseEvent press(wxEVT_LEFT_DOWN);
    text->ProcessWindowEvent(press);
    EXPECT_EQ(clicks, 1);

    text->SetHoverColour(*wxRED);
    const wxColour before = text->GetForegroundColour();
    wxMouseEvent enter(wxEVT_ENTER_WINDOW);
    text->ProcessWindowEvent(enter);
    EXPECT_EQ(text->GetForegroundColour(), *wxRED);
    wxMouseEvent leave(wxEVT_LEAVE_WINDOW);
    text->ProcessWindowEvent(leave);
    EXPECT_EQ(text->GetForegroundColour(), before);
}

namespace {

class ImageListBoxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        box = new spImageListBox;
        ASSERT_TRUE(box->Create(frame.get(), wxID_ANY, wxPoint(0, 0), wxSize(100, 200)));
        const wxBitmap image = gui_test::Solid(20, 10, *wxBLUE);
        box->Append(image, "One");
        box->Append(image, "Two\n\nLines");
        box->Append(image, "Three");
        frame->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& e) { selected.push_back(e.GetInt()); });
        wxBitmap bitmap(100, 200, 24);
        wxMemoryDC dc(bitmap);
        box->Draw(dc, 100);
        wxMemoryDC measuring;
        wxFont font = box->GetFont();
        font.SetWeight(wxFONTWEIGHT_NORMAL);
        measuring.SetFont(font);
        line_height = measuring.GetTextExtent("One").y;
    }
    bool Key(int code) {
        wxKeyEvent key(wxEVT_KEY_DOWN);
        key.m_keyCode = code;
        return box->ProcessWindowEvent(key);
    }
    gui_test::TestFrame frame;
    spImageListBox* box = nullptr;
    std::vector<int> selected;
    int line_height = 0;
};

}  // namespace

TEST_F(ImageListBoxTest, CellsGrowWithTheirLines) {
    // image 10 + 2 + 1 + text gap 3, one text line per non-empty line, cell gap 6
    const auto& tops = box->GetCellTops();
    ASSERT_EQ(tops.size(), 3u);
    EXPECT_EQ(tops[0], 0);
    EXPECT_EQ(tops[1], 22 + line_height);
    EXPECT_EQ(tops[2] - tops[1], 22 + 2 * line_height);
}

TEST_F(ImageListBoxTest, ArrowKeysMoveTheSelection) {
    EXPECT_TRUE(Key(WXK_UP));  // no selection: nothing
    EXPECT_EQ(box->GetSelection(), -1);
    EXPECT_TRUE(Key(WXK_DOWN));
    EXPECT_TRUE(Key(WXK_RIGHT));
    EXPECT_TRUE(Key(WXK_DOWN));
    EXPECT_TRUE(Key(WXK_DOWN));  // past the end: nothing
    EXPECT_TRUE(Key(WXK_LEFT));
    EXPECT_TRUE(Key('A'));  // consumed, does nothing
    EXPECT_EQ(selected, (std::vector<int>{0, 1, 2, 1}));
    box->SetSelection(1);  // current: no event
    box->SetSelection(3);  // the item count: no event
    EXPECT_EQ(selected.size(), 4u);
}

TEST_F(ImageListBoxTest, ClicksSelectTheCellUnderThePointer) {
    const auto tops = box->GetCellTops();
    for (const auto& [y, expected] : std::vector<std::pair<int, int>>{
             {tops[2] + 1, 2}, {tops[1], 1}, {tops[1] - 1, 0}, {1000, 2}}) {
        wxMouseEvent press(wxEVT_LEFT_DOWN);
        press.SetPosition(wxPoint(50, y));
        box->ProcessWindowEvent(press);
        EXPECT_EQ(box->GetSelection(), expected) << "y " << y;
    }
}

TEST_F(ImageListBoxTest, FocusMarkIsPaintedAroundTheSelection) {
    box->SetSelection(0);
    auto paint = [this](bool focused) {
        wxFocusEvent focus(focused ? wxEVT_SET_FOCUS : wxEVT_KILL_FOCUS, box->GetId());
        box->ProcessWindowEvent(focus);
        wxBitmap bitmap(100, 200, 24);
        wxMemoryDC dc(bitmap);
        box->Draw(dc, 100);
        dc.SelectObject(wxNullBitmap);
        return bitmap.ConvertToImage();
    };
    const wxImage without = paint(false);
    const wxImage with = paint(true);
    // The mark runs along the selection's top edge (y 1) and is gone again
    // once the focus leaves; nothing else changes.
    int marked = 0;
    for (int x = 1; x < 99; ++x) {
        if (without.GetRed(x, 1) != with.GetRed(x, 1) ||
            without.GetBlue(x, 1) != with.GetBlue(x, 1)) {
            ++marked;
        }
    }
    EXPECT_GT(marked, 10);
    const wxImage after = paint(false);
    EXPECT_EQ(memcmp(after.GetData(), without.GetData(), 100 * 200 * 3), 0);
}

// The list keeps the arrow keys for itself, but a keyboard user who tabs
// into it (the settings window's page list) tabs out again, both ways.
TEST(ImageListBoxKeys, TabAndShiftTabLeaveTheList) {
    gui_test::TestFrame frame;
    auto* panel = new wxPanel(frame.get());
    auto* before = new wxButton(panel, wxID_ANY, "Before", wxPoint(0, 0));
    auto* box = new spImageListBox;
    ASSERT_TRUE(box->Create(panel, wxID_ANY, wxPoint(0, 40), wxSize(100, 100)));
    box->Append(gui_test::Solid(20, 10, *wxBLUE), "One");
    box->Append(gui_test::Solid(20, 10, *wxBLUE), "Two");
    auto* after = new wxButton(panel, wxID_ANY, "After", wxPoint(0, 150));
    panel->SetSize(frame->GetClientSize());
    gui_test::Pump();
    wxUIActionSimulator sim;
    const struct {
        int modifiers;
        wxWindow* reached;
    } cases[] = {{wxMOD_NONE, after}, {wxMOD_SHIFT, before}};
    for (const auto& c : cases) {
        box->SetFocus();
        ASSERT_TRUE(gui_test::PumpUntil([&] { return wxWindow::FindFocus() == box; }));
        sim.Char(WXK_DOWN);
        sim.Char(WXK_TAB, c.modifiers);
        EXPECT_TRUE(gui_test::PumpUntil([&] { return wxWindow::FindFocus() == c.reached; }))
            << (c.modifiers == wxMOD_SHIFT ? "Shift+Tab" : "Tab");
    }
    EXPECT_EQ(box->GetSelection(), 1) << "the arrows still move the selection";
}
