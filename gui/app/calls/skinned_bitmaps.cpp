#include "calls/skinned_bitmaps.h"

#include <wx/xrc/xmlres.h>

#include "buttons/bitmap_button.h"
#include "core/settings_access.h"
#include "core/string_resource.h"
#include "sound/sound_devices.h"
#include "sound_ui/sound_device_ui.h"

void SetSkinnedButtonBitmaps(wxWindow* button, const char* up, const char* down) {
    auto* skinned = dynamic_cast<spBitmapButton*>(button);
    if (skinned == nullptr) return;
    const wxBitmap normal = wxXmlResource::Get()->LoadBitmap(up);
    const wxBitmap pressed = wxXmlResource::Get()->LoadBitmap(down);
    if (normal.IsOk()) skinned->SetNormalBitmap(normal);
    if (pressed.IsOk()) skinned->SetPressedBitmap(pressed);
    skinned->Refresh();
}

bool CheckSoundReady(wxWindow* parent) {
    const spStringResource& strings = GetStringResource();
    const wxString& caption = strings.Get("ID_STR_MSG_BOX_TITLE_CALLING");
    if (!EnsurePlaybackUnmuted(FindPlaybackDevice(SettingText(SID_PLAYBACK_DEV)), false,
                               strings.Get("ID_STR_AUDIO_OUT_MUTED_MSG"), caption, parent, false)) {
        return false;
    }
    return EnsureRecordUnmuted(FindRecordDevice(SettingText(SID_RECORD_DEV)), false,
                               strings.Get("ID_STR_AUDIO_IN_MUTED_MSG"), caption, parent, false);
}
