#include <gtest/gtest.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/uiaction.h>

#include "fake_mixer_backend.h"
#include "gui_test_env.h"
#include "sliders/bitmap_volume_slider.h"
#include "sliders/slider_geometry.h"
#include "sliders/volume_slider.h"
#include "sliders/volume_slider_messages.h"

using gui_test::Pump;
using gui_test::PumpUntil;
using gui_test::Solid;

TEST(SliderGeometry, PressesMapToValues) {
    struct Case {
        const char* name;
        spSliderGeometry g;
        int c;
        int value;
    };
    const spSliderGeometry plain{101, 21, 100};
    spSliderGeometry inverse = plain;
    inverse.inverse = true;
    spSliderGeometry offsets = plain;
    offsets.along = 111;
    offsets.low_offset = 6;
    offsets.high_offset = 4;
    const Case cases[] = {
        {"start", plain, 0, 0},
        {"end", plain, 100, 100},
        {"middle", plain, 50, 50},
        {"before the start", plain, -7, 0},
        {"past the end", plain, 400, 100},
        {"inverse start", inverse, 0, 100},
        {"inverse end", inverse, 100, 0},
        {"inverse middle", inverse, 50, 50},
        {"inverse past the end", inverse, 400, 0},
        {"low offset", offsets, 6, 0},
        {"inside the low offset", offsets, 2, 0},
        {"high end", offsets, 106, 100},
        {"inside the high offset", offsets, 109, 100},
    };
    for (const auto& c : cases) EXPECT_EQ(c.g.ValueAt(c.c), c.value) << c.name;
    EXPECT_EQ(plain.ThumbCentre(30), 30);
    EXPECT_EQ(inverse.ThumbCentre(30), 70);
    EXPECT_EQ(offsets.ThumbCentre(100), 106);
    EXPECT_EQ(plain.ThumbEdgeAcross(11), 5);
    spSliderGeometry empty = plain;
    empty.along = 1;  // no usable length: no division by zero
    EXPECT_EQ(empty.ValueAt(0), 0);
    empty.range = 0;
    EXPECT_EQ(empty.ThumbCentre(0), 0);
}

TEST(SliderGeometry, ClickZoneAcrossTheTrack) {
    spSliderGeometry g{101, 21, 100};
    EXPECT_TRUE(g.Grabs(15));   // 5 from the centre at 10
    EXPECT_FALSE(g.Grabs(16));  // 6
    EXPECT_TRUE(g.Grabs(5));
    EXPECT_FALSE(g.Grabs(4));
    g.track_pos = 3;
    EXPECT_TRUE(g.Grabs(8));
    EXPECT_FALSE(g.Grabs(9));
}

namespace {

class SliderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        slider = new spBitmapSlider;
        ASSERT_TRUE(slider->Create(frame.get(), wxID_ANY, Solid(101, 21, *wxLIGHT_GREY),
                                   Solid(9, 15, *wxBLUE), 100, wxPoint(10, 10), wxSize(101, 21)));
        slider->Bind(wxEVT_SCROLL_THUMBTRACK,
                     [this](wxScrollEvent& e) { positions.push_back(e.GetPosition()); });
        Pump();
    }
    void ClickAt(int x, int y) {
        sim.MouseMove(slider->GetScreenPosition() + wxPoint(x, y));
        Pump();
        sim.MouseClick();
        Pump();
    }
    gui_test::TestFrame frame;
    spBitmapSlider* slider = nullptr;
    std::vector<int> positions;
    wxUIActionSimulator sim;
};

}  // namespace

TEST_F(SliderTest, ClicksInTheZoneMoveTheThumb) {
    ClickAt(30, 10);
    EXPECT_TRUE(PumpUntil([&] { return slider->GetValue() == 30; }));
    ClickAt(70, 16);  // 6 pixels across from the track: ignored
    Pump(std::chrono::milliseconds(100));
    EXPECT_EQ(slider->GetValue(), 30);
    slider->Enable(false);  // disabled still moves: only the images change
    ClickAt(70, 15);
    EXPECT_TRUE(PumpUntil([&] { return slider->GetValue() == 70; }));
    EXPECT_EQ(positions, (std::vector<int>{30, 70}));
}

TEST_F(SliderTest, SetValueNotifiesOnlyRealChanges) {
    slider->SetValue(-1);
    slider->SetValue(101);
    slider->SetValue(0);
    EXPECT_TRUE(positions.empty());
    slider->SetValue(40);
    EXPECT_EQ(positions, std::vector<int>{40});
}

namespace {

class VolumeSliderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fake = &FakeMixerBackend::Install();
        FakeControl speaker;
        speaker.values = {32768};
        fake->Add(0, spMixerLine::kPlaybackMaster, spMixerControlType::kVolume, speaker);
    }
    void TearDown() override { SetMixerBackend(nullptr); }
    int Writes() {
        return fake->Get(0, spMixerLine::kPlaybackMaster, spMixerControlType::kVolume).writes;
    }
    gui_test::TestFrame frame;
    FakeMixerBackend* fake = nullptr;
};

// Checks the text of the message box a click on an unbound slider shows.
class ExpectMessage : public wxExpectModal<wxMessageDialog> {
  public:
    explicit ExpectMessage(wxString text) : wxExpectModal<wxMessageDialog>(wxID_OK), m_text(text) {}

  protected:
    int OnInvoked(wxMessageDialog* dialog) const override {
        EXPECT_EQ(dialog->GetMessage(), m_text);
        EXPECT_EQ(dialog->GetTitle(), "Volume");
        return wxID_OK;
    }

  private:
    wxString m_text;
};

}  // namespace

TEST_F(VolumeSliderTest, FollowsOutsideChangesAndWritesNothingBack) {
    auto* slider = new spBitmapVolumeSlider;
    ASSERT_TRUE(slider->Create(frame.get(), wxID_ANY, Solid(101, 21, *wxLIGHT_GREY),
                               Solid(9, 15, *wxBLUE), spMIXER_SPEAKER_VOLUME, 0));
    EXPECT_TRUE(slider->IsEnabled());
    EXPECT_EQ(slider->GetValue(), 50);
    fake->ChangeExternally(0, spMixerLine::kPlaybackMaster, spMixerControlType::kVolume, {65535});
    EXPECT_TRUE(PumpUntil([&] { return slider->GetValue() == 100; }));
    Pump();
    EXPECT_EQ(Writes(), 0);

    slider->SetValue(20);  // from code: one write, thumb follows at once
    EXPECT_EQ(Writes(), 1);
    EXPECT_EQ(slider->GetValue(), 20);
    EXPECT_EQ(fake->Get(0, spMixerLine::kPlaybackMaster, spMixerControlType::kVolume).values,
              std::vector<long>{13107});
}

TEST_F(VolumeSliderTest, UnboundSliderExplainsItselfOnAClick) {
    SetVolumeSliderMessages("Volume", "Recording on %s is off", "No volume for %s (100%%)",
                            "No sound device here");
    auto* slider = new spBitmapVolumeSlider;
    EXPECT_FALSE(slider->Create(frame.get(), wxID_ANY, Solid(101, 21, *wxLIGHT_GREY),
                                Solid(9, 15, *wxBLUE), spMIXER_WAVE_VOLUME, 5));
    EXPECT_FALSE(slider->IsEnabled());
    EXPECT_EQ(slider->GetValue(), 100);  // thumb at the maximum end
    wxMouseEvent press(wxEVT_LEFT_DOWN);
    press.SetPosition(wxPoint(10, 10));
    // No device of the list sits on card 5: the card names itself.
    wxTEST_DIALOG(slider->ProcessWindowEvent(press), ExpectMessage("No volume for hw:5 (100%)"));
    EXPECT_EQ(slider->GetValue(), 100);

    FakeControl wave;
    wave.values = {32768};
    fake->Add(0, spMixerLine::kWaveOut, spMixerControlType::kVolume, wave);
    EXPECT_TRUE(slider->SetDevice(0));  // bound to a device that has the control
    EXPECT_TRUE(slider->IsEnabled());
    EXPECT_EQ(slider->GetValue(), 50);
}

TEST_F(VolumeSliderTest, NativeSliderFollowsOutsideChanges) {
    auto* slider = new spVolumeSlider;
    ASSERT_TRUE(slider->Create(frame.get(), wxID_ANY, spMIXER_SPEAKER_VOLUME, 0));
    EXPECT_EQ(slider->GetValue(), 50);
    fake->ChangeExternally(0, spMixerLine::kPlaybackMaster, spMixerControlType::kVolume, {6554});
    EXPECT_TRUE(PumpUntil([&] { return slider->GetValue() == 10; }));
    EXPECT_EQ(Writes(), 0);

    auto* unbound = new spVolumeSlider;
    EXPECT_FALSE(unbound->Create(frame.get(), wxID_ANY, spMIXER_MIC_VOLUME, 0));
    EXPECT_FALSE(unbound->IsEnabled());
    EXPECT_EQ(unbound->GetValue(), 0);
}

TEST(VolumeSliderMessages, FormatsAreFilledSafely) {
    EXPECT_EQ(FillFormat("Device %s is muted", "USB Audio"), "Device USB Audio is muted");
    EXPECT_EQ(FillFormat("%s %s %d %n 100%%", "x"), "x %s %d %n 100%");
    EXPECT_EQ(FillFormat("no slot", "x"), "no slot");
    EXPECT_EQ(FillFormat("trailing %", "x"), "trailing %");
}

TEST_F(VolumeSliderTest, InverseNativeSliderKeepsValueAndPositionEqual) {
    FakeControl speaker;
    speaker.values = {19661};  // 30 %
    fake->Add(0, spMixerLine::kPlaybackMaster, spMixerControlType::kVolume, speaker);
    auto* slider = new spVolumeSlider;
    ASSERT_TRUE(slider->Create(frame.get(), wxID_ANY, spMIXER_SPEAKER_VOLUME, 0, wxDefaultPosition,
                               wxSize(100, 30), wxSL_HORIZONTAL | wxSL_INVERSE));
    EXPECT_EQ(slider->GetValue(), 30);
    EXPECT_EQ(slider->wxSlider::GetValue(), 70);  // the toolkit's inverse reading
    slider->Increase(10);
    EXPECT_EQ(slider->GetValue(), 40);
    EXPECT_EQ(fake->Get(0, spMixerLine::kPlaybackMaster, spMixerControlType::kVolume).values,
              std::vector<long>{26214});
}
