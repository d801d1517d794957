/*
 * Binds a skinned slider to one mixer volume control. Create or SetDevice opens the mixer and Bind
 * copies its volume onto the thumb and sets the enabled flag. Moving the thumb sends a scroll
 * event that OnScroll writes to the mixer, and mixer events move the thumb through OnMixerChange.
 * m_last_volume holds the last value known to match the mixer; each path sets it before the thumb
 * moves, so the scroll event that follows stops in OnScroll instead of writing the value back.
 * Presses on a slider that could not be bound show a message instead of moving the thumb.
 */
#include "sliders/bitmap_volume_slider.h"

#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>

#include "sliders/volume_slider_messages.h"
#include "sound/sound_devices.h"
#include "sound/sound_events.h"

wxIMPLEMENT_DYNAMIC_CLASS(spBitmapVolumeSlider, spBitmapSlider);

namespace {

// Only kinds 1 to 4 get a mixer; of these, 1 and 3 use the record devices and mixer names.
bool IsVolumeKind(int kind) {
    return kind >= 1 && kind <= 4;
}
bool IsRecordKind(int kind) {
    return kind == 1 || kind == 3;
}

// Walks up the parents to the nearest dialog or frame, null if none, to own the message box.
wxWindow* DialogOrFrameAround(wxWindow* window) {
    for (wxWindow* w = window; w; w = w->GetParent()) {
        if (dynamic_cast<wxDialog*>(w) || dynamic_cast<wxFrame*>(w)) return w;
    }
    return nullptr;
}

}  // namespace

// Handlers added with Bind run before the event table's ones, and OnPress does not skip, so the
// base's own press handler does not also run.
spBitmapVolumeSlider::spBitmapVolumeSlider() {
    wxEvtHandler::Bind(wxEVT_SCROLL_TOP, &spBitmapVolumeSlider::OnScroll, this);
    wxEvtHandler::Bind(wxEVT_SCROLL_BOTTOM, &spBitmapVolumeSlider::OnScroll, this);
    wxEvtHandler::Bind(wxEVT_SCROLL_LINEUP, &spBitmapVolumeSlider::OnScroll, this);
    wxEvtHandler::Bind(wxEVT_SCROLL_LINEDOWN, &spBitmapVolumeSlider::OnScroll, this);
    wxEvtHandler::Bind(wxEVT_SCROLL_PAGEUP, &spBitmapVolumeSlider::OnScroll, this);
    wxEvtHandler::Bind(wxEVT_SCROLL_PAGEDOWN, &spBitmapVolumeSlider::OnScroll, this);
    wxEvtHandler::Bind(wxEVT_SCROLL_THUMBTRACK, &spBitmapVolumeSlider::OnScroll, this);
    wxEvtHandler::Bind(wxEVT_SCROLL_THUMBRELEASE, &spBitmapVolumeSlider::OnScroll, this);
    wxEvtHandler::Bind(wxEVT_SCROLL_CHANGED, &spBitmapVolumeSlider::OnScroll, this);
    wxEvtHandler::Bind(spEVT_MIXER_CHANGE, &spBitmapVolumeSlider::OnMixerChange, this);
    wxEvtHandler::Bind(wxEVT_LEFT_DOWN, &spBitmapVolumeSlider::OnPress, this);
    wxEvtHandler::Bind(wxEVT_LEFT_DCLICK, &spBitmapVolumeSlider::OnPress, this);
}

bool spBitmapVolumeSlider::Create(wxWindow* parent, wxWindowID id, const wxBitmap& background,
                                  const wxBitmap& thumb, int kind, int mixer_device,
                                  const wxPoint& pos, const wxSize& size, long style,
                                  const wxValidator& validator, const wxString& name) {
    m_last_volume = -1;
    m_kind = kind;
    m_device = mixer_device;
    // The mixer is opened only when the window was made and the kind is a volume kind; false can
    // also mean a window that exists but is disabled.
    const bool opened = spBitmapSlider::Create(parent, id, background, thumb, 100, pos, size, style,
                                               validator, name) &&
                        IsVolumeKind(kind) && m_mixer.Open(kind, mixer_device, this);
    Bind(opened);
    return opened;
}

// The volume just read is not written back: a write re-rounds the channels
// and would move a stereo balance a little each time.
void spBitmapVolumeSlider::Bind(bool opened) {
    if (opened) {
        // m_last_volume is set before the thumb moves, which is how the scroll event sent next
        // returns in OnScroll without writing.
        m_last_volume = m_mixer.GetValue();
        SetValueAndNotify(m_last_volume);
        Enable(true);
    } else {
        // An unbound slider shows its thumb at the full range.
        SetValueAndNotify(GetRange());
        Enable(false);
    }
}

bool spBitmapVolumeSlider::SetDevice(int mixer_device) {
    // m_device is stored even when opening fails, so the disabled message names the new device.
    if (!GetHandle()) return false;
    m_device = mixer_device;
    bool opened = false;
    if (IsVolumeKind(m_kind)) {
        // A mixer whose kind is still 0 is opened fresh; one opened before is reopened on the new
        // device.
        opened = m_mixer.GetKind() == 0 ? m_mixer.Open(m_kind, mixer_device, this)
                                        : m_mixer.Reopen(mixer_device);
    }
    Bind(opened);
    return opened;
}

// The volume goes to the mixer; the thumb moves at once, and the scroll event
// that follows finds nothing more to write.
void spBitmapVolumeSlider::SetValue(int value) {
    if (!m_mixer.IsOpened()) {
        spBitmapSlider::SetValue(value);
        return;
    }
    m_mixer.SetValue(value);
    // The thumb shows what the mixer holds after the write, which may differ from the value asked
    // for.
    m_last_volume = m_mixer.GetValue();
    SetValueAndNotify(m_last_volume);
}

void spBitmapVolumeSlider::OnScroll(wxScrollEvent& event) {
    // Reads the slider's value, not the event's position, so every scroll event type is handled
    // alike.
    const int value = GetValue();
    if (value == m_last_volume) return;
    m_last_volume = value;
    m_mixer.SetValue(value);
    // Skipping lets the changed value reach the parent; repeats of the last value are consumed
    // here.
    event.Skip();
}

void spBitmapVolumeSlider::OnMixerChange(wxThreadEvent& event) {
    // The event's int carries a control id; changes to other controls are ignored.
    if (event.GetInt() != m_mixer.GetControlId() || !m_mixer.IsOpened()) return;
    const int volume = m_mixer.GetValue();
    if (volume == m_last_volume) return;
    m_last_volume = volume;
    SetValueAndNotify(volume);
}

wxString spBitmapVolumeSlider::GetDisabledMessage() const {
    const auto& messages = GetVolumeSliderMessages();
    // Nothing is shown until the texts were given, or for a kind with no mixer.
    if (!messages.set || !IsVolumeKind(m_kind)) return wxString();
    const bool record = IsRecordKind(m_kind);
    // With no device of the slider's kind at all, the fixed no_device text is used instead of a
    // format.
    if ((record ? GetRecordDeviceCount() : GetPlaybackDeviceCount()) == 0)
        return messages.no_device;
    return record ? FillFormat(messages.record_format, GetRecordMixerName(m_device))
                  : FillFormat(messages.playback_format, GetPlaybackMixerName(m_device));
}

void spBitmapVolumeSlider::OnPress(wxMouseEvent& event) {
    // An enabled slider gets normal press and drag handling.
    if (IsEnabled()) {
        OnLeftDown(event);
        return;
    }
    const wxString message = GetDisabledMessage();
    // An empty message means the click does nothing.
    if (message.empty()) return;
    wxMessageBox(message, GetVolumeSliderMessages().caption, wxOK | wxICON_INFORMATION,
                 DialogOrFrameAround(this));
}
