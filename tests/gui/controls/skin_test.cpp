/*
 * Checks the skin controls. It covers where spSkinPanel places its background image and when it
 * handles erase events, and how wxStaticPicture draws over the skin. It also checks that
 * spDragMoveHandler moves the frame along with a dragged panel, and which targets
 * ClassifyOpenTarget accepts. Last, spExtLinkHtmlWindow must hand clicked links to the xdg-open
 * found first on PATH while its page stays unchanged. Drawing is checked through memory DCs and
 * PixelAt; dragging uses the simulated mouse and PumpUntil.
 */
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "gui_test_env.h"
#include "skin/drag_move_handler.h"
#include "skin/ext_link_html_window.h"
#include "skin/open_in_browser.h"
#include "skin/skin_panel.h"
#include "skin/static_picture.h"

using gui_test::PixelAt;
using gui_test::Pump;
using gui_test::Solid;

TEST(SkinPanel, PlacesTheSkinByItsAlignment) {
    gui_test::TestFrame frame;
    auto* panel = new spSkinPanel(frame.get());
    const wxBitmap skin = Solid(200, 100, *wxRED);
    struct Case {
        int alignment;
        wxSize client;
        wxPoint at;
    };
    // Worked positions for the 200 by 100 skin: centred in 300 wide gives (300-200)/2 = 50, and
    // right-aligned gives 100. A client smaller than the skin gives 0. At 201 by 131 centred,
    // integer halves give x 0 and y 15. Bottom in 130 gives 30, and with centre-vertical added the
    // centre wins at 15.
    const Case cases[] = {
        {wxALIGN_CENTER, {300, 100}, {50, 0}},
        {wxALIGN_RIGHT, {300, 100}, {100, 0}},
        {wxALIGN_LEFT, {300, 100}, {0, 0}},
        {wxALIGN_CENTER, {150, 100}, {0, 0}},
        {wxALIGN_RIGHT, {150, 60}, {0, 0}},
        {wxALIGN_CENTER, {201, 131}, {0, 15}},
        {wxALIGN_BOTTOM, {200, 130}, {0, 30}},
        {wxALIGN_BOTTOM | wxALIGN_CENTER_VERTICAL, {200, 130}, {0, 15}},
    };
    for (const auto& c : cases) {
        panel->SetBackgroundBitmap(skin, c.alignment);
        EXPECT_EQ(panel->GetImagePosition(c.client), c.at) << c.alignment;
    }
    panel->SetBackgroundColour(*wxWHITE);
    panel->SetBackgroundBitmap(skin, wxALIGN_CENTER);
    wxBitmap shown(300, 100, 24);
    {
        wxMemoryDC dc(shown);
        panel->DrawBackground(dc, wxSize(300, 100));
    }
    // With the skin at x 50, the red runs from 50 to 249 and white shows on both sides.
    EXPECT_EQ(PixelAt(shown, 49, 50), *wxWHITE);
    EXPECT_EQ(PixelAt(shown, 50, 50), *wxRED);
    EXPECT_EQ(PixelAt(shown, 249, 50), *wxRED);
    EXPECT_EQ(PixelAt(shown, 250, 50), *wxWHITE);
}

TEST(SkinPanel, WithoutASkinErasesNormally) {
    gui_test::TestFrame frame;
    auto* panel = new spSkinPanel(frame.get());
    wxBitmap target(10, 10, 24);
    wxMemoryDC dc(target);
    wxEraseEvent erase(panel->GetId(), &dc);
    erase.SetEventObject(panel);
    // With no skin the event is not handled, so the default erase runs. Once a skin is set, the
    // panel handles it.
    EXPECT_FALSE(panel->ProcessWindowEvent(erase));  // passed on
    panel->SetBackgroundBitmap(Solid(5, 5, *wxRED), 0);
    EXPECT_TRUE(panel->ProcessWindowEvent(erase));
}

TEST(StaticPicture, DrawsOverTheSkinOrNothingWithoutAnImage) {
    gui_test::TestFrame frame;
    auto* panel = new spSkinPanel(frame.get(), wxID_ANY, wxPoint(0, 0), wxSize(200, 100));
    panel->SetBackgroundBitmap(Solid(200, 100, *wxRED), wxALIGN_CENTER);
    auto* empty = new wxStaticPicture;
    ASSERT_TRUE(empty->Create(panel, wxID_ANY, wxNullBitmap, wxPoint(10, 10), wxSize(20, 20)));
    wxBitmap shown(40, 40, 24);
    {
        wxMemoryDC dc(shown);
        dc.SetBackground(*wxBLUE_BRUSH);
        dc.Clear();
        empty->Draw(dc, wxSize(20, 20));
    }
    // A picture with no image draws nothing, so the blue cleared into the DC stays.
    EXPECT_EQ(PixelAt(shown, 5, 5), *wxBLUE);

    // Drawn without a mask: an alpha channel lets the skin through.
    wxImage holed = Solid(20, 20, *wxGREEN).ConvertToImage();
    holed.InitAlpha();
    for (int x = 5; x < 15; ++x) {
        for (int y = 5; y < 15; ++y) holed.SetAlpha(x, y, 0);
    }
    auto* picture = new wxStaticPicture;
    // A size of (-1, -1) takes the image's own 20 by 20, and a static picture takes no focus.
    ASSERT_TRUE(picture->Create(panel, wxID_ANY, wxBitmap(holed), wxPoint(40, 10), wxSize(-1, -1)));
    EXPECT_EQ(picture->GetSize(), wxSize(20, 20));
    EXPECT_FALSE(picture->AcceptsFocus());
    {
        wxMemoryDC dc(shown);
        picture->Draw(dc, wxSize(20, 20));
    }
    EXPECT_EQ(PixelAt(shown, 1, 1), *wxGREEN);
    EXPECT_EQ(PixelAt(shown, 10, 10), *wxRED);  // the skin through the hole

    picture->SetScale(spSCALE_UNIFORM);
    picture->SetAlignment(wxALIGN_CENTER);
    {
        wxMemoryDC dc(shown);
        dc.SetBackground(*wxBLUE_BRUSH);
        dc.Clear();
        picture->Draw(dc, wxSize(40, 30));  // scaled by 1.5 to 30 by 30, centred at x 5
    }
    EXPECT_EQ(PixelAt(shown, 6, 1), *wxGREEN);
    EXPECT_EQ(PixelAt(shown, 33, 28), *wxGREEN);
}

TEST(DragMove, DraggingThePanelMovesTheWindow) {
    // The frame is placed at (100, 100) so that moving it stays on screen.
    gui_test::TestFrame frame(wxSize(200, 150), wxPoint(100, 100));
    auto* panel = new spSkinPanel(frame.get(), wxID_ANY, wxPoint(0, 0), wxSize(200, 150));
    auto* handler = new spDragMoveHandler(frame.get());
    // The pushed handler sees the panel's mouse events before the panel does. It is popped and
    // deleted before the frame is destroyed.
    panel->PushEventHandler(handler);
    Pump();
    const wxPoint start = frame->GetPosition();
    wxUIActionSimulator sim;
    sim.MouseMove(panel->GetScreenPosition() + wxPoint(50, 50));
    Pump();
    sim.MouseDown();
    EXPECT_TRUE(gui_test::PumpUntil([&] { return panel->HasCapture(); }));
    for (int step = 1; step <= 3; ++step) {
        const wxPoint expected = start + wxPoint(10 * step, 7 * step);
        // The target is the same point relative to the panel each time. Because the panel moves
        // with the frame, that point lies another (10, 7) away on screen at every step, so after
        // three steps the frame has moved (30, 21).
        sim.MouseMove(panel->GetScreenPosition() + wxPoint(50 + 10, 50 + 7));
        EXPECT_TRUE(gui_test::PumpUntil([&] { return frame->GetPosition() == expected; }));
    }
    sim.MouseUp();
    EXPECT_TRUE(gui_test::PumpUntil([&] { return !panel->HasCapture(); }));
    EXPECT_EQ(frame->GetPosition(), start + wxPoint(30, 21));
    panel->PopEventHandler(true);
}

TEST(OpenInBrowser, OnlyWebLinksAndLocalFilesAndFoldersAreOpened) {
    // The file is made under WorkDir, which the environment created, so the local cases point at
    // something that exists.
    const std::string file = gui_test::WorkDir() + "/page.html";
    std::ofstream(file) << "<html></html>";
    struct Case {
        wxString target;
        spOpenTargetKind kind;
    };
    const Case cases[] = {
        {"http://127.0.0.1/account", spOpenTargetKind::kWebLink},
        {"HTTPS://127.0.0.1/a?b=c", spOpenTargetKind::kWebLink},
        {"http://127.0.0.1/a b", spOpenTargetKind::kRefused},
        {"http://127.0.0.1/\n--new", spOpenTargetKind::kRefused},
        {"javascript:alert(1)", spOpenTargetKind::kRefused},
        {"ftp://127.0.0.1/x", spOpenTargetKind::kRefused},
        {"mailto:a@b", spOpenTargetKind::kRefused},
        {"; rm -rf ~", spOpenTargetKind::kRefused},
        {wxString(file), spOpenTargetKind::kLocalFile},
        {"file://" + wxString(file), spOpenTargetKind::kLocalFile},
        {"page.html", spOpenTargetKind::kRefused},
        {wxString(file) + ".missing", spOpenTargetKind::kRefused},
        {wxString(gui_test::WorkDir()), spOpenTargetKind::kLocalFolder},
        {"file://" + wxString(gui_test::WorkDir()), spOpenTargetKind::kLocalFolder},
        {wxString(gui_test::WorkDir()) + "/missing/", spOpenTargetKind::kRefused},
    };
    for (const auto& c : cases) EXPECT_EQ(ClassifyOpenTarget(c.target), c.kind) << c.target;
    // A refused target is not opened even with no parent window.
    EXPECT_FALSE(OpenInBrowser(nullptr, "javascript:alert(1)"));
}

TEST(ExtLinkHtmlWindow, LinksGoToTheSystemAndThePageStays) {
    // A stand-in for the desktop's opener records what it was asked to open.
    const std::string dir = gui_test::WorkDir() + "/bin";
    std::filesystem::create_directories(dir);
    const std::string record = gui_test::WorkDir() + "/opened.txt";
    const std::string opener = dir + "/xdg-open";
    // The script writes its first argument to the record file with no trailing newline, so the
    // file can be compared with the path exactly.
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << record << "'\n";
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    const std::string old_path = std::getenv("PATH");
    // Putting the script's folder first on PATH makes it the xdg-open that gets run.
    setenv("PATH", (dir + ":" + old_path).c_str(), 1);

    const std::string file = gui_test::WorkDir() + "/notes.txt";
    std::ofstream(file) << "notes";
    gui_test::TestFrame frame;
    auto* html = new spExtLinkHtmlWindow(frame.get(), wxID_ANY, wxPoint(0, 0), wxSize(300, 200));
    html->SetPage("<html><body><a href=\"" + wxString(file) + "\">notes</a></body></html>");
    const wxString before = html->ToText();
    html->OnLinkClicked(wxHtmlLinkInfo(wxString(file)));
    // Only the file link should reach the opener, so the record must end up holding just the file
    // path.
    html->OnLinkClicked(wxHtmlLinkInfo("javascript:alert(1)"));
    EXPECT_TRUE(gui_test::PumpUntil([&] { return std::filesystem::exists(record); }));
    // The extra wait gives a second run of the opener time to overwrite the record before it is
    // read.
    Pump(std::chrono::milliseconds(100));
    std::ifstream in(record);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), file);
    // The page text is unchanged, so the clicks did not navigate the window.
    EXPECT_EQ(html->ToText(), before);
    setenv("PATH", old_path.c_str(), 1);
}
