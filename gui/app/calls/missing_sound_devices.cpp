#include "calls/missing_sound_devices.h"

#include "core/settings_access.h"
#include "core/string_resource.h"
#include "core/text_format.h"
#include "sound/sound_devices.h"

namespace {

// The device a missing kind stood for: the chosen one by name; without a
// choice the system's default, or that the computer has none at all.
wxString Shown(const spSoundKind& kind) {
    if (!kind.chosen.empty()) return "\"" + kind.chosen + "\"";
    return GetStringResource().Get(kind.listed == 0 ? "ID_STR_NO_SOUND_DEVICE_HERE"
                                                    : "ID_STR_DEFAULT_SOUND_DEVICE");
}

}  // namespace

spMissingSound DescribeMissingSound(const spSoundKind& playback, const spSoundKind& record) {
    spMissingSound missing;
    const struct {
        const spSoundKind& kind;
        const char* line;
    } kinds[] = {{playback, "ID_STR_NO_PLAYBACK_DEVICE"}, {record, "ID_STR_NO_RECORD_DEVICE"}};
    for (const auto& [kind, line] : kinds) {
        if (kind.available) continue;
        if (!missing.lines.empty()) missing.lines += "\n";
        missing.lines += FormatString(line, {Shown(kind)});
        if (kind.listed > 0) missing.others_to_choose = true;
    }
    return missing;
}

spMissingSound MissingSoundDevices() {
    spSoundKind playback;
    playback.chosen = SettingText(SID_PLAYBACK_DEV);
    playback.available = PlaybackDeviceAvailable(FindPlaybackDevice(playback.chosen));
    playback.listed = GetPlaybackDeviceCount();
    spSoundKind record;
    record.chosen = SettingText(SID_RECORD_DEV);
    record.available = RecordDeviceAvailable(FindRecordDevice(record.chosen));
    record.listed = GetRecordDeviceCount();
    return DescribeMissingSound(playback, record);
}
