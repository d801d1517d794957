/*
 * Keeps one set of disabled-slider texts for the whole program in a function-local static,
 * replaced whole by SetVolumeSliderMessages, and fills a format without printf.
 */
#include "sliders/volume_slider_messages.h"

namespace {

spVolumeSliderMessages& Messages() {
    static spVolumeSliderMessages messages;
    return messages;
}

}  // namespace

void SetVolumeSliderMessages(const wxString& caption, const wxString& record_format,
                             const wxString& playback_format, const wxString& no_device) {
    // Every field is replaced together, and set marks the texts as given.
    Messages() = {caption, record_format, playback_format, no_device, true};
}

const spVolumeSliderMessages& GetVolumeSliderMessages() {
    return Messages();
}

// "%s at 50%%" with "Card" gives "Card at 50%"; a second %s and a lone % at the end stay as
// written.
wxString FillFormat(const wxString& format, const wxString& value) {
    wxString out;
    bool filled = false;
    for (size_t i = 0; i < format.length(); ++i) {
        if (format[i] == '%' && i + 1 < format.length()) {
            if (format[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (format[i + 1] == 's' && !filled) {
                out += value;
                filled = true;
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}
