#include "calls/missing_sound_devices.h"

#include "core/settings_access.h"
#include "core/string_resource.h"
#include "core/text_format.h"
#include "sound/sound_devices.h"

namespace {

wxString Shown(const wxString& name) {
    return name.empty() ? GetStringResource().Get("ID_STR_DEFAULT_SOUND_DEVICE")
                        : "\"" + name + "\"";
}

}  // namespace

wxString MissingSoundDevices() {
    wxString lines;
    const wxString playback = SettingText(SID_PLAYBACK_DEV);
    if (!PlaybackDeviceAvailable(FindPlaybackDevice(playback))) {
        lines += FormatString("ID_STR_NO_PLAYBACK_DEVICE", {Shown(playback)});
    }
    const wxString record = SettingText(SID_RECORD_DEV);
    if (!RecordDeviceAvailable(FindRecordDevice(record))) {
        if (!lines.empty()) lines += "\n";
        lines += FormatString("ID_STR_NO_RECORD_DEVICE", {Shown(record)});
    }
    return lines;
}
