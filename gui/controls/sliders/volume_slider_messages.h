#pragma once
// The texts a disabled volume slider shows when clicked; one set for all of
// them, given at start-up from the string resource.
#include <wx/string.h>

// no_device: the message when the computer has no device of the slider's
// kind at all, where a format would name a card that does not exist.
void SetVolumeSliderMessages(const wxString& caption, const wxString& record_format,
                             const wxString& playback_format, const wxString& no_device);

struct spVolumeSliderMessages {
    wxString caption;
    wxString record_format;
    wxString playback_format;
    wxString no_device;
    bool set = false;
};
const spVolumeSliderMessages& GetVolumeSliderMessages();

// The format with its %s replaced by the value and %% by %; other % signs
// stay as written. Formats come from files, so they never reach printf.
wxString FillFormat(const wxString& format, const wxString& value);
