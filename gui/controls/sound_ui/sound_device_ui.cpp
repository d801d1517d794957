/*
 * Fills the device choice controls of a settings dialog and clears mute switches before sound is
 * used. FillSoundDeviceChoices lists each device with its index as client data and selects the
 * stored name, else the system default, else the first entry. The Ensure functions open the mute
 * or source controls on the device's mixer and change them only when something blocks sound,
 * asking first unless silent; each returns false only when the user declines.
 */
#include "sound_ui/sound_device_ui.h"

#include <wx/msgdlg.h>

#include "sound/mixer_control.h"
#include "sound/sound_devices.h"

namespace {

// Devices with empty names are skipped, but the client data keeps the device index, so a selection
// still maps to the right device.
void FillChoice(wxChoice* choice, int count, wxString (*name_of)(int)) {
    for (int i = 0; i < count; ++i) {
        const wxString name = name_of(i);
        if (!name.empty()) choice->Append(name, reinterpret_cast<void*>(static_cast<intptr_t>(i)));
    }
    choice->SetSize(choice->GetBestSize());
}

void SelectEntry(wxChoice* choice, const wxString& stored, const wxString& default_name) {
    // Names are matched with case; an empty stored name goes straight to the default.
    int index = stored.empty() ? wxNOT_FOUND : choice->FindString(stored, true);
    if (index == wxNOT_FOUND && !default_name.empty())
        index = choice->FindString(default_name, true);
    // An empty choice is left with no selection.
    if (index == wxNOT_FOUND && choice->GetCount() > 0) index = 0;
    if (index != wxNOT_FOUND) choice->SetSelection(index);
}

wxString NameOrEmpty(int device, wxString (*name_of)(int)) {
    // A device of -1 means no system default, which gives an empty name.
    return device == -1 ? wxString() : name_of(device);
}

bool Ask(const wxString& message, const wxString& caption, wxWindow* parent, bool yes_no) {
    // yes_no picks Yes and No buttons over OK and Cancel; either accepting button returns true.
    const int answer = wxMessageBox(
        message, caption, (yes_no ? wxYES_NO : wxOK | wxCANCEL) | wxICON_EXCLAMATION, parent);
    return answer == wxYES || answer == wxOK;
}

}  // namespace

void FillSoundDeviceChoices(wxChoice* record, const wxString& stored_record, wxChoice* playback,
                            const wxString& stored_playback, wxChoice* ring,
                            const wxString& stored_ring) {
    // The default device is the system's own (the one the program uses
    // while no name is stored), not a mixer's number.
    if (record) {
        FillChoice(record, GetRecordDeviceCount(), &GetRecordDeviceName);
        SelectEntry(record, stored_record,
                    NameOrEmpty(GetDefaultRecordDevice(), &GetRecordDeviceName));
    }
    // Without a playback choice the ring choice is skipped too.
    if (!playback) return;
    // The default playback name is looked up once and serves both the playback and the ring
    // choices.
    const wxString default_playback =
        NameOrEmpty(GetDefaultPlaybackDevice(), &GetPlaybackDeviceName);
    FillChoice(playback, GetPlaybackDeviceCount(), &GetPlaybackDeviceName);
    SelectEntry(playback, stored_playback, default_playback);
    if (ring) {
        FillChoice(ring, GetPlaybackDeviceCount(), &GetPlaybackDeviceName);
        SelectEntry(ring, stored_ring, default_playback);
    }
}

bool EnsurePlaybackUnmuted(int device, bool silent, const wxString& message,
                           const wxString& caption, wxWindow* parent, bool yes_no) {
    const int mixer = GetPlaybackMixerId(device);
    // A device with no mixer counts as unmuted.
    if (mixer == -1) return true;
    spMixerControl wave;
    spMixerControl master;
    wave.Open(spMIXER_WAVE_MUTE, mixer, nullptr);
    master.Open(spMIXER_SPEAKER_MUTE, mixer, nullptr);
    // Both switches are cleared whenever either one is on.
    if (!wave.GetMute() && !master.GetMute()) return true;
    if (!silent && !Ask(message, caption, parent, yes_no)) return false;
    wave.SetMute(false);
    master.SetMute(false);
    return true;
}

bool EnsureRecordUnmuted(int device, bool silent, const wxString& message, const wxString& caption,
                         wxWindow* parent, bool yes_no) {
    const int mixer = GetRecordMixerId(device);
    if (mixer == -1) return true;
    spMixerControl microphone;
    // A microphone mute switch is handled like the playback pair.
    if (microphone.Open(spMIXER_MIC_MUTE, mixer, nullptr)) {
        spMixerControl master;
        master.Open(spMIXER_RECORD_MUTE, mixer, nullptr);
        if (!microphone.GetMute() && !master.GetMute()) return true;
        if (!silent && !Ask(message, caption, parent, yes_no)) return false;
        microphone.SetMute(false);
        master.SetMute(false);
        return true;
    }
    // No microphone switch: the microphone must at least be the recording source.
    spMixerControl selector;
    spMixerControl volume;
    // Without a source selector or a microphone volume control nothing can be checked, and true is
    // returned.
    if (!selector.Open(spMIXER_RECORD_MUX, mixer, nullptr) ||
        !volume.Open(spMIXER_MIC_VOLUME, mixer, nullptr) || selector.IsMuxSourceSelected(volume)) {
        return true;
    }
    if (!silent && !Ask(message, caption, parent, yes_no)) return false;
    // Makes the microphone the recording source.
    selector.SelectMuxSource(volume);
    return true;
}
