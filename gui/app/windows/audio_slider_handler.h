#pragma once

#include <sigc++/sigc++.h>
#include <wx/weakref.h>

class spBitmapVolumeSlider;
class wxWindow;

// The main window's speaker and microphone sliders follow the sound devices
// the program uses: each time they are chosen (at start and when settings
// are applied) the sliders are bound to those devices' mixers.
class spAudioSliderHandler : public sigc::trackable {
  public:
    spAudioSliderHandler();

    // Finds the two sliders of the main window; true only when both are
    // there (the speaker slider stays bound without the microphone one).
    bool Bind(wxWindow& main_window);

    // Hub slot; -1 stands for the default device of its direction.
    void OnSoundDevices(int playback, int recording);

  private:
    // The sliders belong to the window, which may go first.
    wxWeakRef<spBitmapVolumeSlider> m_speaker;
    wxWeakRef<spBitmapVolumeSlider> m_microphone;
};
