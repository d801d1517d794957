#include "windows/audio_slider_handler.h"

#include <wx/xrc/xmlres.h>

#include "core/gui_signals.h"
#include "core/xrc_ids.h"
#include "sliders/bitmap_volume_slider.h"
#include "sound/sound_devices.h"

namespace {

spBitmapVolumeSlider* FindSlider(wxWindow& window, const char* id) {
    return dynamic_cast<spBitmapVolumeSlider*>(window.FindWindow(XRCID(id)));
}

// The mixer of the card the device sits on (the default device's for -1 and
// for a device that is no card), the first one when there is none to ask.
int MixerOf(int device, int (*mixer_of)(int)) {
    const int mixer = mixer_of(device);
    return mixer == -1 ? 0 : mixer;
}

}  // namespace

spAudioSliderHandler::spAudioSliderHandler() {
    GetGuiSignals().m_sig_sound_devices.connect(
        sigc::mem_fun(*this, &spAudioSliderHandler::OnSoundDevices));
}

bool spAudioSliderHandler::Bind(wxWindow& main_window) {
    m_speaker = FindSlider(main_window, xrc_id::kMainWindowSliderSpk);
    if (m_speaker == nullptr) return false;
    m_microphone = FindSlider(main_window, xrc_id::kMainWindowSliderMic);
    return m_microphone != nullptr;
}

void spAudioSliderHandler::OnSoundDevices(int playback, int recording) {
    if (m_speaker) m_speaker->SetDevice(MixerOf(playback, &GetPlaybackMixerId));
    if (m_microphone) m_microphone->SetDevice(MixerOf(recording, &GetRecordMixerId));
}
