#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/fontenum.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "buttons/bitmap_toggle_button.h"
#include "fake_mixer_backend.h"
#include "gui_test_env.h"
#include "meters/audio_meter.h"
#include "meters/audio_scale.h"
#include "skin/ext_link_html_window.h"
#include "skin/skin_panel.h"
#include "skin/static_picture.h"
#include "sliders/bitmap_volume_slider.h"
#include "sliders/volume_slider.h"
#include "text/clickable_text.h"
#include "text/image_list_box.h"
#include "xrc/handlers.h"

using gui_test::Solid;

namespace {

// What the X server shows of a window now: the toolkit's screen context can
// hand back a picture from before the last change.
wxImage ServerPicture(const wxWindow& window) {
    const wxRect rect = window.GetScreenRect();
    const std::string file = gui_test::WorkDir() + "/server_picture.png";
    const std::string command = "import -window root -crop " + std::to_string(rect.width) + "x" +
                                std::to_string(rect.height) + "+" + std::to_string(rect.x) + "+" +
                                std::to_string(rect.y) + " +repage '" + file + "'";
    if (std::system(command.c_str()) != 0) return wxImage();
    return wxImage(file, wxBITMAP_TYPE_PNG);
}

// The darkest grey level of the label part of a check box or radio button
// on screen (the label is drawn right of the indicator); 256 when the
// screen cannot be read.
int DarkestLabelLevel(const wxWindow& control) {
    const wxImage shot = ServerPicture(control);
    if (!shot.IsOk()) return 256;
    const int label = control.GetTextExtent(control.GetLabel()).x;
    int darkest = 255;
    for (int x = std::max(0, shot.GetWidth() - label); x < shot.GetWidth(); ++x) {
        for (int y = 0; y < shot.GetHeight(); ++y) {
            const int level =
                (shot.GetRed(x, y) * 299 + shot.GetGreen(x, y) * 587 + shot.GetBlue(x, y) * 114) /
                1000;
            darkest = std::min(darkest, level);
        }
    }
    return darkest;
}

const char kFixture[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">
 <object class="wxFrame" name="ID_FIXTURE">
  <pos>20,20</pos><size>400,300</size><style>wxBORDER_NONE</style>
  <object class="wxPanel" name="ID_PANEL">
   <size>400,300</size><bg>#FFFFFF</bg>
   <bgimg><bitmap>skin.png</bitmap><flag>wxALIGN_RIGHT|wxALIGN_BOTTOM</flag><size>300,200</size></bgimg>
   <object class="spBitmapButton" name="ID_BUTTON_HOVER">
    <pos>10,10</pos><up>up.png</up><down>down.png</down><hover>hover.png</hover>
    <focus>focus.png</focus><disabled>disabled.png</disabled><default>1</default>
    <tooltip>Dial</tooltip>
   </object>
   <object class="spBitmapButton" name="ID_BUTTON_FOCUS">
    <pos>60,10</pos><up>up.png</up><focus>focus.png</focus>
   </object>
   <object class="spBitmapButton" name="ID_BUTTON_MISSING_HOVER">
    <pos>110,10</pos><up>up.png</up><hover>missing.png</hover><focus>focus.png</focus>
   </object>
   <object class="spBitmapToggleButton" name="ID_TOGGLE">
    <pos>160,10</pos><unchecked>up.png</unchecked><checked>down.png</checked><value>1</value>
    <style>wxBU_LEFT|wxBU_AUTODRAW</style>
   </object>
   <object class="spBitmapSlider" name="ID_SLIDER">
    <pos>10,60</pos><size>101,21</size><bgbmp>track.png</bgbmp><trackbar_bmp>thumb.png</trackbar_bmp>
    <bgbmp_disabled>track.png</bgbmp_disabled><trackbar_bmp_disabled>thumb.png</trackbar_bmp_disabled>
    <range>50</range><value>20</value><track_pos>9</track_pos><click_zone>3</click_zone>
    <trackbar_offset_low>2</trackbar_offset_low><trackbar_offset_high>4</trackbar_offset_high>
    <style>wxSL_HORIZONTAL|wxSL_INVERSE</style>
   </object>
   <object class="spBitmapSlider" name="ID_VOLUME" subclass="spBitmapVolumeSlider">
    <pos>10,90</pos><size>101,21</size><bgbmp>track.png</bgbmp><trackbar_bmp>thumb.png</trackbar_bmp>
    <type>2</type><device_id>1</device_id><value>30</value>
   </object>
   <object class="wxSlider" name="ID_NATIVE_VOLUME" subclass="spVolumeSlider">
    <pos>120,90</pos><size>100,30</size><type>4</type><device_id>1</device_id>
    <pagesize>5</pagesize><linesize>2</linesize>
   </object>
   <object class="wxSlider" name="ID_PLAIN_SLIDER">
    <pos>230,60</pos><size>100,30</size><value>7</value><min>5</min><max>9</max>
   </object>
   <object class="spAudioMeter" name="ID_METER">
    <pos>10,130</pos><size>100,10</size><range>20</range><value>7</value><bar_gap>2</bar_gap>
    <line_gap>1</line_gap><line>3</line><style>wxVERTICAL|wxALIGN_BOTTOM</style>
   </object>
   <object class="spAudioScale" name="ID_SCALE">
    <pos>120,130</pos><size>100,20</size><range>8</range><value>3</value><bar_gap>2</bar_gap>
    <steps>4</steps><bar_color>#FF0000</bar_color><shadow_color>#0000FF</shadow_color>
   </object>
   <object class="spClickableText" name="ID_TEXT_CENTRE">
    <pos>10,160</pos><label>Centred</label><hover_color>#00FF00</hover_color>
    <style>wxALIGN_CENTRE|wxST_NO_AUTORESIZE</style>
   </object>
   <object class="spClickableText" name="ID_TEXT_CENTER">
    <pos>10,180</pos><label>Centered</label><style>wxALIGN_CENTER</style>
   </object>
   <object class="spImageListBox" name="ID_LIST">
    <pos>230,130</pos><size>80,150</size>
    <content>
     <item><bitmap>up.png</bitmap><label>One</label></item>
     <item><bitmap>missing.png</bitmap><label>Dropped</label></item>
     <item><bitmap>up.png</bitmap><label></label></item>
     <item><bitmap>down.png</bitmap><label>Two</label></item>
    </content>
    <text_gap>4</text_gap><cell_gap>5</cell_gap><selection>1</selection>
   </object>
   <object class="spImageListBox" name="ID_LIST_NO_SELECTION">
    <pos>320,130</pos><size>60,100</size>
    <content><item><bitmap>up.png</bitmap><label>One</label></item></content>
    <selection>-1</selection>
   </object>
   <object class="wxStaticPicture" name="ID_PICTURE">
    <pos>10,200</pos><size>40,30</size><bitmap>up.png</bitmap>
   </object>
   <object class="wxHtmlWindow" name="ID_HTML" subclass="spExtLinkHtmlWindow">
    <pos>120,200</pos><size>100,80</size><htmlcode>&lt;b&gt;hi&lt;/b&gt;</htmlcode>
   </object>
  </object>
 </object>
 <object class="wxFrame" name="ID_CHECKS_FIXTURE">
  <pos>460,20</pos><size>300,200</size><style>wxBORDER_NONE</style>
  <object class="wxPanel" name="ID_CHECKS_PANEL">
   <size>300,200</size><bg>#F3F5F9</bg>
   <object class="wxCheckBox" name="ID_SKIN_BOX">
    <pos>10,10</pos><label>Log in automatically</label><fg>#1F2937</fg>
   </object>
   <object class="wxRadioButton" name="ID_SKIN_RADIO">
    <pos>10,40</pos><label>Do not remember me</label><style>wxRB_GROUP</style><fg>#1F2937</fg>
   </object>
   <object class="wxCheckBox" name="ID_SKIN_BOX_OFF">
    <pos>10,70</pos><label>Log in automatically</label><fg>#1F2937</fg><enabled>0</enabled>
   </object>
   <object class="wxCheckBox" name="ID_PLAIN_BOX_OFF">
    <pos>10,100</pos><label>Log in automatically</label><enabled>0</enabled>
   </object>
  </object>
 </object>
 <object class="wxFont" name="ID_FONT">
  <size>15</size><style>italic</style><weight>bold</weight><family>swiss</family>
  <underlined>1</underlined><encoding>no-such-charset</encoding>
  <face>NoSuchFace, DejaVu Sans</face>
 </object>
</resource>
)";

class XrcFixtureTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        InitAllHandlers();
        const std::string dir = gui_test::WorkDir();
        gui_test::SavePng(Solid(150, 100, wxColour(10, 200, 30)), "skin.png");
        gui_test::SavePng(Solid(40, 30, *wxBLUE), "up.png");
        gui_test::SavePng(Solid(40, 30, *wxRED), "down.png");
        gui_test::SavePng(Solid(40, 30, *wxCYAN), "hover.png");
        gui_test::SavePng(Solid(40, 30, *wxGREEN), "focus.png");
        gui_test::SavePng(Solid(40, 30, *wxLIGHT_GREY), "disabled.png");
        gui_test::SavePng(Solid(101, 21, wxColour(90, 90, 90)), "track.png");
        gui_test::SavePng(Solid(9, 15, *wxBLACK), "thumb.png");
        std::ofstream(dir + "/fixture.xrc") << kFixture;
    }
    void SetUp() override {
        fake = &FakeMixerBackend::Install();
        fake->Add(1, spMixerLine::kWaveOut, spMixerControlType::kVolume, FakeControl{});
        FakeControl speaker;
        speaker.values = {65535};
        fake->Add(1, spMixerLine::kPlaybackMaster, spMixerControlType::kVolume, speaker);
        ASSERT_TRUE(wxXmlResource::Get()->Load(gui_test::WorkDir() + "/fixture.xrc"));
        frame = wxXmlResource::Get()->LoadFrame(nullptr, "ID_FIXTURE");
        ASSERT_TRUE(frame);
        frame->Show();
        gui_test::Pump(std::chrono::milliseconds(100));
    }
    void TearDown() override {
        if (frame) frame->Destroy();
        gui_test::Pump(std::chrono::milliseconds(5));
        wxXmlResource::Get()->Unload(gui_test::WorkDir() + "/fixture.xrc");
        SetMixerBackend(nullptr);
    }
    template <typename T>
    T* Find(const char* name) {
        wxWindow* window = frame->FindWindow(XRCID(name));
        EXPECT_TRUE(window) << name;
        T* typed = dynamic_cast<T*>(window);
        EXPECT_TRUE(typed) << name << " is a "
                           << (window ? window->GetClassInfo()->GetClassName() : L"?");
        return typed;
    }
    FakeMixerBackend* fake = nullptr;
    wxFrame* frame = nullptr;
};

}  // namespace

TEST_F(XrcFixtureTest, EveryClassLoadsWithItsProperties) {
    auto* panel = Find<spSkinPanel>("ID_PANEL");
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->GetBackgroundBitmap().GetSize(),
              wxSize(300, 200));  // rescaled from 150 by 100
    EXPECT_EQ(panel->GetAlignment(), wxALIGN_RIGHT | wxALIGN_BOTTOM);

    auto* hover = Find<spBitmapButton>("ID_BUTTON_HOVER");
    ASSERT_TRUE(hover);
    EXPECT_TRUE(hover->IsHoverMode());
    EXPECT_EQ(hover->GetToolTipText(), "Dial");
    hover->Enable(false);
    EXPECT_EQ(gui_test::PixelAt(hover->GetCurrentBitmap(), 1, 1), *wxLIGHT_GREY);
    hover->SetHighlight();
    EXPECT_EQ(gui_test::PixelAt(hover->GetCurrentBitmap(), 1, 1), *wxCYAN);

    auto* focus = Find<spBitmapButton>("ID_BUTTON_FOCUS");
    ASSERT_TRUE(focus);
    EXPECT_FALSE(focus->IsHoverMode());
    EXPECT_TRUE(focus->AcceptsFocus());

    // A hover image that does not load leaves neither hover nor focus image.
    auto* missing = Find<spBitmapButton>("ID_BUTTON_MISSING_HOVER");
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->GetHoverBitmap().IsOk());
    EXPECT_FALSE(missing->AcceptsFocus());

    auto* toggle = Find<spBitmapToggleButton>("ID_TOGGLE");
    ASSERT_TRUE(toggle);
    EXPECT_TRUE(toggle->GetValue());
    EXPECT_EQ(gui_test::PixelAt(toggle->GetCurrentBitmap(), 1, 1), *wxRED);
    EXPECT_TRUE(toggle->HasFlag(wxBU_LEFT));

    auto* slider = Find<spBitmapSlider>("ID_SLIDER");
    ASSERT_TRUE(slider);
    EXPECT_FALSE(dynamic_cast<spBitmapVolumeSlider*>(slider));
    EXPECT_EQ(slider->GetRange(), 50);
    EXPECT_EQ(slider->GetValue(), 20);
    const spSliderGeometry g = slider->GetGeometry();
    EXPECT_EQ(g.track_pos, 9);
    EXPECT_EQ(g.click_zone, 3);
    EXPECT_EQ(g.low_offset, 2);
    EXPECT_EQ(g.high_offset, 4);
    EXPECT_TRUE(g.inverse);

    // The value property writes the volume to the mixer once while loading.
    auto* volume = Find<spBitmapVolumeSlider>("ID_VOLUME");
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->GetRange(), 100);
    EXPECT_EQ(volume->GetValue(), 30);
    const FakeControl wave = fake->Get(1, spMixerLine::kWaveOut, spMixerControlType::kVolume);
    EXPECT_EQ(wave.writes, 1);
    EXPECT_EQ(wave.values, std::vector<long>{19661});

    auto* native = Find<spVolumeSlider>("ID_NATIVE_VOLUME");
    ASSERT_TRUE(native);
    EXPECT_EQ(native->GetValue(), 100);
    EXPECT_EQ(native->GetPageSize(), 5);
    EXPECT_EQ(native->GetLineSize(), 2);
    auto* plain = Find<wxSlider>("ID_PLAIN_SLIDER");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(dynamic_cast<spVolumeSlider*>(plain));
    EXPECT_EQ(plain->GetValue(), 7);
    EXPECT_EQ(plain->GetMin(), 5);
    EXPECT_EQ(plain->GetMax(), 9);

    auto* meter = Find<spAudioMeter>("ID_METER");
    ASSERT_TRUE(meter);
    EXPECT_EQ(meter->GetRange(), 20);
    EXPECT_EQ(meter->GetValue(), 7);
    EXPECT_EQ(meter->GetBarGap(), 2);
    EXPECT_EQ(meter->GetLineGap(), 1);
    EXPECT_EQ(meter->GetLine(), 3);
    EXPECT_TRUE(meter->HasFlag(wxVERTICAL) && meter->HasFlag(wxALIGN_BOTTOM));

    auto* scale = Find<spAudioScale>("ID_SCALE");
    ASSERT_TRUE(scale);
    EXPECT_EQ(scale->GetRange(), 8);
    EXPECT_EQ(scale->GetValue(), 3);
    EXPECT_EQ(scale->GetBarGap(), 2);
    EXPECT_EQ(scale->GetSteps(), 4);
    EXPECT_EQ(scale->GetBarColour(), *wxRED);
    EXPECT_EQ(scale->GetShadowColour(), *wxBLUE);

    auto* picture = Find<wxStaticPicture>("ID_PICTURE");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->GetBitmap().GetSize(), wxSize(40, 30));
    EXPECT_TRUE(Find<spExtLinkHtmlWindow>("ID_HTML"));
}

TEST_F(XrcFixtureTest, ClickableTextStyleNames) {
    auto* centre = Find<spClickableText>("ID_TEXT_CENTRE");
    ASSERT_TRUE(centre);
    EXPECT_EQ(centre->GetLabel(), "Centred");
    EXPECT_EQ(centre->GetHoverColour(), *wxGREEN);
    EXPECT_EQ(centre->GetWindowStyleFlag() & wxALIGN_CENTRE, wxALIGN_CENTRE);
    EXPECT_TRUE(centre->HasFlag(wxST_NO_AUTORESIZE));
    // "wxALIGN_CENTER" is not a style name of this class: refused.
    auto* center = Find<spClickableText>("ID_TEXT_CENTER");
    ASSERT_TRUE(center);
    EXPECT_EQ(center->GetWindowStyleFlag() & wxALIGN_CENTRE, 0);
}

TEST_F(XrcFixtureTest, ListBoxItemsAndSelection) {
    auto* list = Find<spImageListBox>("ID_LIST");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->GetCount(), 2);  // the unloadable and the unlabelled items are dropped
    EXPECT_EQ(list->GetLabelAt(0), "One");
    EXPECT_EQ(list->GetLabelAt(1), "Two");
    EXPECT_EQ(list->GetSelection(), 1);
    EXPECT_EQ(list->GetTextGap(), 4);
    EXPECT_EQ(list->GetCellGap(), 5);
    auto* none = Find<spImageListBox>("ID_LIST_NO_SELECTION");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->GetSelection(), -1);

    // "item" elements are the list box handler's only while it fills a list box.
    wxImageListBoxXmlHandler handler;
    handler.SetImpl(new wxXmlResourceHandlerImpl(&handler));
    wxXmlNode item(wxXML_ELEMENT_NODE, "item");
    EXPECT_FALSE(handler.CanHandle(&item));
}

TEST_F(XrcFixtureTest, FontObjects) {
    std::unique_ptr<wxObject> object(
        wxXmlResource::Get()->LoadObject(nullptr, "ID_FONT", "wxFont"));
    auto* font = dynamic_cast<wxFont*>(object.get());
    ASSERT_TRUE(font);
    EXPECT_EQ(font->GetPointSize(), 15);
    EXPECT_EQ(font->GetStyle(), wxFONTSTYLE_ITALIC);
    EXPECT_EQ(font->GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_TRUE(font->GetUnderlined());
    if (wxFontEnumerator::IsValidFacename("DejaVu Sans")) {
        EXPECT_EQ(font->GetFaceName(), "DejaVu Sans");
    }
}

TEST_F(XrcFixtureTest, SkinShowsOnScreen) {
    gui_test::Pump(std::chrono::milliseconds(100));
    const wxBitmap shot = gui_test::Capture(*frame);
    shot.ConvertToImage().SaveFile(gui_test::ArtefactDir() + "/fixture.png", wxBITMAP_TYPE_PNG);
    // The skin sits at the bottom right, the panel colour elsewhere.
    EXPECT_EQ(gui_test::PixelAt(shot, 395, 295), wxColour(10, 200, 30));
    EXPECT_EQ(gui_test::PixelAt(shot, 95, 50), *wxWHITE);
    // A button over the skin: its image.
    EXPECT_EQ(gui_test::PixelAt(shot, 12, 12), *wxBLUE);
}

// A check box or radio button whose label colour comes from the skin looks
// disabled while it is: its label is drawn as light as the toolkit draws a
// disabled one of its own, and in the skin's colour again once enabled.
TEST_F(XrcFixtureTest, SkinColouredChoicesLookDisabledWhileDisabled) {
    wxFrame* checks = wxXmlResource::Get()->LoadFrame(nullptr, "ID_CHECKS_FIXTURE");
    ASSERT_TRUE(checks);
    checks->Show();
    checks->Raise();
    // Let the toolkit draw a frame or two between looks at the screen.
    auto drawn_when = [](const std::function<bool()>& done) {
        for (int step = 0; step < 60; ++step) {
            gui_test::Pump(std::chrono::milliseconds(50));
            if (done()) return true;
        }
        return false;
    };
    ASSERT_TRUE(drawn_when([&] {
        const wxImage shot = ServerPicture(*checks);
        return shot.IsOk() && wxColour(shot.GetRed(290, 190), shot.GetGreen(290, 190),
                                       shot.GetBlue(290, 190)) == wxColour(0xF3, 0xF5, 0xF9);
    }));
    auto find = [&](const char* name) { return checks->FindWindow(XRCID(name)); };
    wxWindow* plain_off = find("ID_PLAIN_BOX_OFF");
    ASSERT_TRUE(plain_off);
    const int toolkit_disabled = DarkestLabelLevel(*plain_off);

    wxWindow* layout_off = find("ID_SKIN_BOX_OFF");
    ASSERT_TRUE(layout_off);
    EXPECT_NEAR(DarkestLabelLevel(*layout_off), toolkit_disabled, 25) << "disabled in the layout";

    for (const char* name : {"ID_SKIN_BOX", "ID_SKIN_RADIO"}) {
        SCOPED_TRACE(name);
        wxWindow* control = find(name);
        ASSERT_TRUE(control);
        const int enabled = DarkestLabelLevel(*control);
        EXPECT_LT(enabled, toolkit_disabled - 40) << "the skin's dark label";
        // Drawing follows the state a moment later.
        auto near = [&](int level, int tolerance) {
            drawn_when([&] { return std::abs(DarkestLabelLevel(*control) - level) <= tolerance; });
            return DarkestLabelLevel(*control);
        };
        control->Disable();
        EXPECT_NEAR(near(toolkit_disabled, 25), toolkit_disabled, 25);
        control->Enable();
        EXPECT_NEAR(near(enabled, 10), enabled, 10);
    }
    ServerPicture(*checks).SaveFile(gui_test::ArtefactDir() + "/skin_checks.png",
                                    wxBITMAP_TYPE_PNG);
    checks->Destroy();
    gui_test::Pump(std::chrono::milliseconds(5));
}
