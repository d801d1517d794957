#include "sound/sound_devices.h"

#include "sound/mixer_backend.h"
#include "sound/port_audio.h"

namespace {

wxString NameOf(const std::vector<PaDeviceIndex>& devices, int device) {
    if (device < 0 || device >= static_cast<int>(devices.size())) return wxString();
    const PaDeviceInfo* info = Pa_GetDeviceInfo(devices[device]);
    return info && info->name ? wxString::FromUTF8(info->name) : wxString();
}

int FindByName(const std::vector<PaDeviceIndex>& devices, const wxString& name) {
    if (name.empty()) return -1;
    for (int i = static_cast<int>(devices.size()) - 1; i >= 0; --i) {
        if (NameOf(devices, i) == name) return i;
    }
    return -1;
}

int NumberOf(const std::vector<PaDeviceIndex>& devices, PaDeviceIndex device) {
    if (device == paNoDevice) return -1;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        if (devices[i] == device) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

int GetDefaultPlaybackMixerId() {
    return GetMixerBackend().GetDefaultMixerId(spMixerDirection::kPlayback);
}

int GetDefaultRecordMixerId() {
    return GetMixerBackend().GetDefaultMixerId(spMixerDirection::kRecord);
}

wxString GetPlaybackDeviceName(int device) {
    return NameOf(PortAudioPlaybackDevices(), device);
}
wxString GetRecordDeviceName(int device) {
    return NameOf(PortAudioRecordDevices(), device);
}

int FindPlaybackDevice(const wxString& name) {
    return FindByName(PortAudioPlaybackDevices(), name);
}
int FindRecordDevice(const wxString& name) {
    return FindByName(PortAudioRecordDevices(), name);
}

int GetPlaybackDeviceCount() {
    return static_cast<int>(PortAudioPlaybackDevices().size());
}
int GetRecordDeviceCount() {
    return static_cast<int>(PortAudioRecordDevices().size());
}

bool PlaybackDeviceAvailable(int device) {
    return EnsurePortAudio() && PortAudioDeviceAt(device, false) != paNoDevice;
}
bool RecordDeviceAvailable(int device) {
    return EnsurePortAudio() && PortAudioDeviceAt(device, true) != paNoDevice;
}

int GetDefaultPlaybackDevice() {
    if (!EnsurePortAudio()) return -1;
    return NumberOf(PortAudioPlaybackDevices(), PortAudioDeviceAt(-1, false));
}
int GetDefaultRecordDevice() {
    if (!EnsurePortAudio()) return -1;
    return NumberOf(PortAudioRecordDevices(), PortAudioDeviceAt(-1, true));
}
