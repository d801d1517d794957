#include <gtest/gtest.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include "fake_mixer_backend.h"
#include "gui_test_env.h"
#include "sound/sound_devices.h"
#include "sound_ui/sound_device_ui.h"

namespace {

using Line = spMixerLine;
using Type = spMixerControlType;

FakeControl Muted(bool muted) {
    FakeControl c;
    c.values = {muted ? 1L : 0L};
    return c;
}

// The test's sound devices are ALSA plug-ins, no card of their own: each is
// checked on the default card, here mixer 2.
class SoundPromptTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fake = &FakeMixerBackend::Install();
        fake->SetDefaultMixerId(2);
    }
    void TearDown() override { SetMixerBackend(nullptr); }
    bool Playback(bool silent, bool yes_no = false) {
        return EnsurePlaybackUnmuted(FindPlaybackDevice("sploop"), silent, "Sound is off",
                                     "Calling", nullptr, yes_no);
    }
    bool Record(bool silent, bool yes_no = false) {
        return EnsureRecordUnmuted(FindRecordDevice("sploop"), silent, "Microphone is off",
                                   "Calling", nullptr, yes_no);
    }
    long Value(int id, Line line, Type type) { return fake->Get(id, line, type).values[0]; }
    FakeMixerBackend* fake = nullptr;
};

}  // namespace

TEST_F(SoundPromptTest, NoMixerNeverAsks) {
    EXPECT_TRUE(Playback(false));  // a mixer id without any controls
    EXPECT_TRUE(Record(false));
    fake->SetDefaultMixerId(-1);
    fake->Add(-1, Line::kPlaybackMaster, Type::kMute, Muted(true));
    EXPECT_TRUE(EnsurePlaybackUnmuted(-1, false, "m", "c", nullptr, false));
    EXPECT_TRUE(EnsureRecordUnmuted(-1, false, "m", "c", nullptr, false));
    EXPECT_TRUE(EnsurePlaybackUnmuted(GetPlaybackDeviceCount(), false, "m", "c", nullptr, false));
}

// A device is checked on its own card, never on the card that its place in
// the list happens to number: every device of the list here, and the
// default device, is checked on the default card.
TEST_F(SoundPromptTest, EveryDeviceIsCheckedOnItsCard) {
    fake->Add(0, Line::kPlaybackMaster, Type::kMute, Muted(false));
    fake->Add(1, Line::kPlaybackMaster, Type::kMute, Muted(false));
    for (int device = -1; device < GetPlaybackDeviceCount(); ++device) {
        SCOPED_TRACE(device);
        fake->Add(2, Line::kPlaybackMaster, Type::kMute, Muted(true));
        bool result = true;
        wxTEST_DIALOG(result = EnsurePlaybackUnmuted(device, false, "m", "c", nullptr, false),
                      wxExpectModal<wxMessageDialog>(wxID_CANCEL));
        EXPECT_FALSE(result);
    }
    EXPECT_EQ(GetRecordMixerId(FindRecordDevice("sptest")), 2);
}

TEST_F(SoundPromptTest, MutedPlaybackIsUnmutedSilentlyOrAfterConsent) {
    fake->Add(2, Line::kWaveOut, Type::kMute, Muted(false));
    fake->Add(2, Line::kPlaybackMaster, Type::kMute, Muted(true));
    bool result = true;
    wxTEST_DIALOG(result = Playback(false), wxExpectModal<wxMessageDialog>(wxID_CANCEL));
    EXPECT_FALSE(result);
    EXPECT_EQ(Value(2, Line::kPlaybackMaster, Type::kMute), 1);

    wxTEST_DIALOG(result = Playback(false), wxExpectModal<wxMessageDialog>(wxID_OK));
    EXPECT_TRUE(result);
    EXPECT_EQ(Value(2, Line::kPlaybackMaster, Type::kMute), 0);

    fake->Add(2, Line::kWaveOut, Type::kMute, Muted(true));
    EXPECT_TRUE(Playback(true));  // silent: no question
    EXPECT_EQ(Value(2, Line::kWaveOut, Type::kMute), 0);
}

TEST_F(SoundPromptTest, MutedMicrophoneAsksWithYesNo) {
    fake->Add(2, Line::kMicrophone, Type::kMute, Muted(true));
    bool result = false;
    wxTEST_DIALOG(result = Record(false, true), wxExpectModal<wxMessageDialog>(wxID_YES));
    EXPECT_TRUE(result);
    EXPECT_EQ(Value(2, Line::kMicrophone, Type::kMute), 0);
    wxTEST_DIALOG(result = Record(false, true), wxExpectModal<wxMessageDialog>(wxID_NO).Optional());
    EXPECT_TRUE(result);  // not muted any more: no question
}

TEST_F(SoundPromptTest, WithoutAMicrophoneSwitchTheMicrophoneBecomesTheSource) {
    FakeControl mic;
    mic.line_name = "Mic";
    fake->Add(2, Line::kMicrophone, Type::kVolume, mic);
    FakeControl mux;
    mux.items = {"Line", "Mic"};
    mux.values = {1, 0};
    fake->Add(2, Line::kRecordMaster, Type::kMultiplexer, mux);
    bool result = true;
    wxTEST_DIALOG(result = Record(false), wxExpectModal<wxMessageDialog>(wxID_CANCEL));
    EXPECT_FALSE(result);
    EXPECT_TRUE(Record(true));
    EXPECT_EQ(fake->Get(2, Line::kRecordMaster, Type::kMultiplexer).values,
              (std::vector<long>{0, 1}));
}

TEST_F(SoundPromptTest, DeviceChoicesSelectTheStoredNameElseTheFirst) {
    gui_test::TestFrame frame;
    auto* record = new wxChoice(frame.get(), wxID_ANY);
    auto* playback = new wxChoice(frame.get(), wxID_ANY);
    auto* ring = new wxChoice(frame.get(), wxID_ANY);
    FillSoundDeviceChoices(record, "sptest", playback, "sptest", ring, "SPTEST");
    EXPECT_EQ(record->GetCount(), 2u);
    EXPECT_EQ(record->GetStringSelection(), "sptest");
    ASSERT_EQ(playback->GetCount(), 2u);
    EXPECT_EQ(playback->GetStringSelection(), "sptest");
    const int index = playback->GetSelection();
    EXPECT_EQ(reinterpret_cast<intptr_t>(playback->GetClientData(index)),
              FindPlaybackDevice("sptest"));
    EXPECT_EQ(ring->GetCount(), 2u);
    EXPECT_EQ(ring->GetSelection(), 0);  // a name in other case is not found

    auto* lone_ring = new wxChoice(frame.get(), wxID_ANY);
    FillSoundDeviceChoices(nullptr, "", nullptr, "", lone_ring, "sptest");
    EXPECT_EQ(lone_ring->GetCount(), 0u);
}
