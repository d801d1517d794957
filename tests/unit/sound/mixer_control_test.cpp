#include "sound/mixer_control.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include "fake_mixer_backend.h"
#include "sound/sound_devices.h"
#include "sound/sound_events.h"

namespace {

using Line = spMixerLine;
using Type = spMixerControlType;

FakeControl Volume(std::vector<long> values, long minimum = 0, long maximum = 65535) {
    FakeControl c;
    c.channels = static_cast<int>(values.size());
    c.values = std::move(values);
    c.minimum = minimum;
    c.maximum = maximum;
    return c;
}

class MixerControlTest : public ::testing::Test {
  protected:
    FakeMixerBackend& fake = FakeMixerBackend::Install();
    void TearDown() override { SetMixerBackend(nullptr); }
};

}  // namespace

TEST_F(MixerControlTest, VolumeInPercent) {
    struct Case {
        const char* name;
        FakeControl control;
        int set;
        std::vector<long> written;
        int read_back;
    };
    const Case cases[] = {
        {"above 100 is the maximum", Volume({0}), 150, {65535}, 100},
        {"half of 0..65535 rounds up", Volume({0}), 50, {32768}, 50},
        {"negative is silence", Volume({40000}), -5, {0}, 0},
        {"stereo keeps its balance", Volume({20000, 40000}), 50, {16384, 32768}, 50},
        {"stereo louder left", Volume({40000, 20000}), 50, {32768, 16384}, 50},
        {"stereo silent", Volume({0, 0}), 30, {19661, 19661}, 30},
        {"offset range", Volume({0}, -100, 100), 25, {-50}, 25},
        {"zero range", Volume({7}, 7, 7), 60, {7}, 0},
    };
    for (const auto& c : cases) {
        fake.Add(0, Line::kPlaybackMaster, Type::kVolume, c.control);
        spMixerControl control;
        ASSERT_TRUE(control.Open(spMIXER_SPEAKER_VOLUME, 0, nullptr)) << c.name;
        control.SetValue(c.set);
        EXPECT_EQ(fake.Get(0, Line::kPlaybackMaster, Type::kVolume).values, c.written) << c.name;
        EXPECT_EQ(control.GetValue(), c.read_back) << c.name;
    }
}

TEST_F(MixerControlTest, KindsOpenTheirLineAndType) {
    fake.Add(3, Line::kMicrophone, Type::kMute, FakeControl{});
    spMixerControl control;
    EXPECT_FALSE(control.Open(0, 3, nullptr));
    EXPECT_FALSE(control.Open(10, 3, nullptr));
    EXPECT_FALSE(control.Open(spMIXER_MIC_VOLUME, 3, nullptr));
    EXPECT_FALSE(control.Open(spMIXER_MIC_MUTE, 2, nullptr));
    ASSERT_TRUE(control.Open(spMIXER_MIC_MUTE, 3, nullptr));
    EXPECT_FALSE(control.GetMute());
    control.SetMute(true);
    EXPECT_TRUE(control.GetMute());
    EXPECT_EQ(control.GetValue(), 0);  // not a volume kind
    EXPECT_TRUE(control.Reopen(3));    // same device: unchanged
    EXPECT_FALSE(control.Reopen(4));
    EXPECT_FALSE(control.IsOpened());
    EXPECT_FALSE(control.GetMute());
    control.SetMute(false);  // closed: no effect, no crash
    EXPECT_EQ(control.GetSourceLineName(), "");
}

TEST_F(MixerControlTest, MultiplexerSelectsTheMicrophone) {
    FakeControl mic = Volume({100});
    mic.line_name = "Mic";
    fake.Add(1, Line::kMicrophone, Type::kVolume, mic);
    FakeControl mux;
    mux.items = {"Line", "CD", "Mic"};
    mux.values = {1, 0, 0};
    fake.Add(1, Line::kRecordMaster, Type::kMultiplexer, mux);

    spMixerControl microphone, selector;
    ASSERT_TRUE(microphone.Open(spMIXER_MIC_VOLUME, 1, nullptr));
    ASSERT_TRUE(selector.Open(spMIXER_RECORD_MUX, 1, nullptr));
    EXPECT_EQ(selector.FindMuxItem(microphone), 2);
    EXPECT_FALSE(selector.IsMuxSourceSelected(microphone));
    selector.SelectMuxSource(microphone);
    EXPECT_EQ(fake.Get(1, Line::kRecordMaster, Type::kMultiplexer).values,
              (std::vector<long>{0, 0, 1}));
    EXPECT_TRUE(selector.IsMuxSourceSelected(microphone));
    selector.SetValue(3);  // not below the item count: ignored
    selector.SetValue(-1);
    EXPECT_EQ(selector.GetValue(), 2);
}

TEST_F(MixerControlTest, MultiplexerWithoutTheMicrophoneCountsItemZero) {
    FakeControl mic;
    mic.line_name = "Mic";
    fake.Add(1, Line::kMicrophone, Type::kVolume, mic);
    FakeControl mux;
    mux.items = {"Line", "CD"};
    mux.values = {1, 0};
    fake.Add(1, Line::kRecordMaster, Type::kMultiplexer, mux);
    spMixerControl microphone, selector;
    ASSERT_TRUE(microphone.Open(spMIXER_MIC_VOLUME, 1, nullptr));
    ASSERT_TRUE(selector.Open(spMIXER_RECORD_MUX, 1, nullptr));
    EXPECT_EQ(selector.FindMuxItem(microphone), 0);
    EXPECT_TRUE(selector.IsMuxSourceSelected(microphone));
}

TEST_F(MixerControlTest, OutsideChangesArriveAsQueuedEvents) {
    wxInitializer toolkit;
    ASSERT_TRUE(toolkit.IsOk());
    fake.Add(0, Line::kWaveOut, Type::kVolume, Volume({0}));
    wxEvtHandler window;
    std::vector<int> notified;
    window.Bind(spEVT_MIXER_CHANGE, [&](wxThreadEvent& e) { notified.push_back(e.GetInt()); });
    {
        spMixerControl control;
        ASSERT_TRUE(control.Open(spMIXER_WAVE_VOLUME, 0, &window));
        fake.ChangeExternally(0, Line::kWaveOut, Type::kVolume, {65535});
        EXPECT_TRUE(notified.empty());  // queued, not called on the changing thread
        wxAppConsole::GetInstance()->ProcessPendingEvents();
        EXPECT_EQ(notified, std::vector<int>{control.GetControlId()});
        EXPECT_EQ(control.GetValue(), 100);
    }
    fake.ChangeExternally(0, Line::kWaveOut, Type::kVolume, {0});  // closed: nobody told
    wxAppConsole::GetInstance()->ProcessPendingEvents();
    EXPECT_EQ(notified.size(), 1u);
}

TEST(MixerDefaults, DefaultMixerIdsComeFromTheBackend) {
    auto& fake = FakeMixerBackend::Install();
    fake.SetDefaultMixerId(2);
    EXPECT_EQ(GetDefaultPlaybackMixerId(), 2);
    EXPECT_EQ(GetDefaultRecordMixerId(), 2);
    SetMixerBackend(nullptr);
}
