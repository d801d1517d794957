#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include "gui_env.h"
#include "sliders/bitmap_volume_slider.h"
#include "sliders/volume_slider_messages.h"
#include "sound/mixer_control.h"
#include "sound/sound_devices.h"

namespace {

class ExpectText : public wxExpectModal<wxMessageDialog> {
  public:
    explicit ExpectText(wxString text) : wxExpectModal<wxMessageDialog>(wxID_OK), m_text(text) {}

  protected:
    int OnInvoked(wxMessageDialog* dialog) const override {
        EXPECT_EQ(dialog->GetMessage(), m_text);
        return wxID_OK;
    }

  private:
    wxString m_text;
};

}  // namespace

// This process has no sound device (nothing points ALSA at the test
// devices), as a computer without a sound card. A volume slider then has no
// card to name: its notice says what the settings window's device lists
// say, for the speaker and the microphone alike.
TEST(SoundNotice, VolumeSliderWithoutAnySoundDeviceSaysSo) {
    if (GetPlaybackDeviceCount() != 0 || GetRecordDeviceCount() != 0)
        GTEST_SKIP() << "this computer has sound devices";
    SetVolumeSliderMessages("Volume", "The recording volume of \"%s\" cannot be changed here.",
                            "The playback volume of \"%s\" cannot be changed here.",
                            "No sound device on this computer");
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "sound notice");
    frame->Show();
    for (const int kind : {spMIXER_SPEAKER_VOLUME, spMIXER_WAVE_VOLUME, spMIXER_MIC_VOLUME}) {
        SCOPED_TRACE(kind);
        auto* slider = new spBitmapVolumeSlider;
        // Mixer 0, as the main window binds a slider when there is no default.
        EXPECT_FALSE(slider->Create(frame, wxID_ANY, wxBitmap(101, 21), wxBitmap(9, 15), kind, 0));
        wxMouseEvent press(wxEVT_LEFT_DOWN);
        press.SetPosition(wxPoint(10, 10));
        wxTEST_DIALOG(slider->ProcessWindowEvent(press),
                      ExpectText("No sound device on this computer"));
    }
    frame->Destroy();
    Pump();
}
