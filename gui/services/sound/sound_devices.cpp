/*
 * Maps the program's device numbers, which are positions in the playback or record list, to
 * PortAudio device names, mixer (card) ids and the system default. Each public function fetches
 * its list afresh and passes it to a helper in the anonymous namespace, so the playback and record
 * variants differ only in the list they use. CardOfDeviceName parses card numbers out of ALSA
 * device names. Devices that carry none fall back to the mixer backend's default mixer.
 */
#include "sound/sound_devices.h"

#include "sound/mixer_backend.h"
#include "sound/port_audio.h"

namespace {

wxString NameOf(const std::vector<PaDeviceIndex>& devices, int device) {
    // Any number outside the list, -1 included, gives an empty name.
    if (device < 0 || device >= static_cast<int>(devices.size())) return wxString();
    const PaDeviceInfo* info = Pa_GetDeviceInfo(devices[device]);
    return info && info->name ? wxString::FromUTF8(info->name) : wxString();
}

int FindByName(const std::vector<PaDeviceIndex>& devices, const wxString& name) {
    if (name.empty()) return -1;
    // Searching from the end returns the highest number when devices share a name, e.g. names [A,
    // B, A] searched for A give 2.
    for (int i = static_cast<int>(devices.size()) - 1; i >= 0; --i) {
        if (NameOf(devices, i) == name) return i;
    }
    return -1;
}

int MixerIdOf(const std::vector<PaDeviceIndex>& devices, int device, spMixerDirection direction) {
    // -1 passes this check so that it reaches the default mixer; anything below -1 or past the
    // list gives -1.
    if (device < -1 || device >= static_cast<int>(devices.size())) return -1;
    const int card = device == -1 ? -1 : CardOfDeviceName(NameOf(devices, device));
    // A device whose name carries no card number (card -1) falls back to the backend's default
    // mixer for the direction.
    return card >= 0 ? card : GetMixerBackend().GetDefaultMixerId(direction);
}

bool AllDigits(const wxString& text) {
    // At most three digits keeps ToULong's value far inside int, so the cast in CardOfDeviceName
    // cannot overflow.
    if (text.empty() || text.length() > 3) return false;
    for (wxUniChar c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

wxString MixerNameOf(const std::vector<PaDeviceIndex>& devices, int mixer_id) {
    // The first device in list order on the card names the mixer; for -1 the first device carrying
    // no card number matches, since CardOfDeviceName returns -1 for it.
    for (int i = 0; i < static_cast<int>(devices.size()); ++i) {
        const wxString name = NameOf(devices, i);
        if (CardOfDeviceName(name) == mixer_id) return name;
    }
    // E.g. mixer 2 with no device on card 2 gives "hw:2"; a negative id with no match gives an
    // empty name.
    return mixer_id >= 0 ? wxString::Format("hw:%d", mixer_id) : wxString();
}

int NumberOf(const std::vector<PaDeviceIndex>& devices, PaDeviceIndex device) {
    // A missing default maps to -1 without scanning.
    if (device == paNoDevice) return -1;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        if (devices[i] == device) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

// PortAudio names the hardware devices "<card>: <device> (hw:N,M)", or with
// "plughw:" when it was asked to convert formats through ALSA.
int CardOfDeviceName(const wxString& name) {
    // Example "X (plughw:1,3)": the text after the last '(' with ')' dropped is "plughw:1,3", the
    // prefix leaves "1,3", and card "1" and device "3" are both digits, so the result is 1.
    if (!name.EndsWith(")")) return -1;
    // Searching from the right takes the last parenthesis, so a device name that itself contains
    // parentheses still yields the address.
    const int open = name.Find('(', true);
    if (open == wxNOT_FOUND) return -1;
    wxString address = name.Mid(open + 1);
    address.RemoveLast();
    // StartsWith stores what follows the prefix back into address, so only "N,M" remains.
    if (!address.StartsWith("hw:", &address) && !address.StartsWith("plughw:", &address)) return -1;
    const wxString card = address.BeforeFirst(',');
    unsigned long number = 0;
    // Both parts must be one to three digits; "hw:0" without a device part fails because
    // AfterFirst yields an empty string.
    if (!AllDigits(card) || !AllDigits(address.AfterFirst(',')) || !card.ToULong(&number))
        return -1;
    return static_cast<int>(number);
}

int GetPlaybackMixerId(int device) {
    return MixerIdOf(PortAudioPlaybackDevices(), device, spMixerDirection::kPlayback);
}
int GetRecordMixerId(int device) {
    return MixerIdOf(PortAudioRecordDevices(), device, spMixerDirection::kRecord);
}

wxString GetPlaybackMixerName(int mixer_id) {
    return MixerNameOf(PortAudioPlaybackDevices(), mixer_id);
}
wxString GetRecordMixerName(int mixer_id) {
    return MixerNameOf(PortAudioRecordDevices(), mixer_id);
}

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
    // Resolved with PortAudioDeviceAt, the same lookup spWaveClip::Open uses for playback, rather
    // than through the list.
    return EnsurePortAudio() && PortAudioDeviceAt(device, false) != paNoDevice;
}
bool RecordDeviceAvailable(int device) {
    return EnsurePortAudio() && PortAudioDeviceAt(device, true) != paNoDevice;
}

int GetDefaultPlaybackDevice() {
    if (!EnsurePortAudio()) return -1;
    // The default's PortAudio index is turned into its position in the list; a default missing
    // from the list gives -1.
    return NumberOf(PortAudioPlaybackDevices(), PortAudioDeviceAt(-1, false));
}
int GetDefaultRecordDevice() {
    if (!EnsurePortAudio()) return -1;
    return NumberOf(PortAudioRecordDevices(), PortAudioDeviceAt(-1, true));
}
