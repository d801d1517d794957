/*
 * Binds the toolkit's native slider to one mixer volume control, as the skinned volume slider
 * does. The base class mirrors values within min and max when the inverse style is set, and
 * SetPosition is its one way of moving the native slider. SetPosition sends no scroll event, so
 * here m_last_volume only stops OnScroll from writing the same value twice and OnMixerChange from
 * moving to a value already shown. Unlike the skinned slider, an unbound one sits at the minimum
 * and is disabled as a window.
 */
#include "sliders/volume_slider.h"

#include "sound/sound_events.h"

wxIMPLEMENT_DYNAMIC_CLASS(spVolumeSlider, wxSlider);

int spVolumeSliderBase::GetValue() const {
    const int value = wxSlider::GetValue();
    // With min 0 and max 100, a native value of 30 reads as 70 under the inverse style.
    return HasFlag(wxSL_INVERSE) ? GetMin() + GetMax() - value : value;
}

void spVolumeSliderBase::SetValue(int value) {
    // In the base class SetValue only moves the slider; spVolumeSlider overrides it to write the
    // mixer.
    SetPosition(value);
}

void spVolumeSliderBase::SetPosition(int value) {
    wxSlider::SetValue(HasFlag(wxSL_INVERSE) ? GetMin() + GetMax() - value : value);
}

spVolumeSlider::spVolumeSlider() {
    for (auto type : {wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP,
                      wxEVT_SCROLL_LINEDOWN, wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN,
                      wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED}) {
        wxEvtHandler::Bind(type, &spVolumeSlider::OnScroll, this);
    }
    wxEvtHandler::Bind(spEVT_MIXER_CHANGE, &spVolumeSlider::OnMixerChange, this);
}

bool spVolumeSlider::Create(wxWindow* parent, wxWindowID id, int kind, int mixer_device,
                            const wxPoint& pos, const wxSize& size, long style,
                            const wxValidator& validator, const wxString& name) {
    m_last_volume = -1;
    m_kind = kind;
    // The range is fixed to 0 to 100, starting at 0.
    if (!wxSlider::Create(parent, id, 0, 0, 100, pos, size, style, validator, name)) return false;
    Bind(kind >= 1 && kind <= 4 && m_mixer.Open(kind, mixer_device, this));
    // True only when the mixer is open, even if the window was made.
    return m_mixer.IsOpened();
}

void spVolumeSlider::Bind(bool opened) {
    if (opened) {
        m_last_volume = m_mixer.GetValue();
        SetPosition(m_last_volume);
        Enable(true);
    } else {
        SetPosition(GetMin());
        Enable(false);
    }
}

// Unlike the skinned slider, no device number is kept.
bool spVolumeSlider::SetDevice(int mixer_device) {
    if (!GetHandle()) return false;
    bool opened = false;
    if (m_kind >= 1 && m_kind <= 4) {
        opened = m_mixer.GetKind() == 0 ? m_mixer.Open(m_kind, mixer_device, this)
                                        : m_mixer.Reopen(mixer_device);
    }
    Bind(opened);
    return opened;
}

void spVolumeSlider::SetValue(int value) {
    if (!m_mixer.IsOpened()) {
        SetPosition(value);
        return;
    }
    m_mixer.SetValue(value);
    m_last_volume = m_mixer.GetValue();
    SetPosition(m_last_volume);
}

void spVolumeSlider::OnScroll(wxScrollEvent& event) {
    // The mirrored value is written, so the mixer gets the same scale as SetValue.
    const int value = GetValue();
    if (value == m_last_volume) return;
    m_last_volume = value;
    m_mixer.SetValue(value);
    // Skipping passes the changed value on to the parent; unchanged values are consumed.
    event.Skip();
}

void spVolumeSlider::OnMixerChange(wxThreadEvent& event) {
    if (event.GetInt() != m_mixer.GetControlId() || !m_mixer.IsOpened()) return;
    const int volume = m_mixer.GetValue();
    if (volume == m_last_volume) return;
    // Set before moving so that a later scroll event at the same value is not written back.
    m_last_volume = volume;
    SetPosition(volume);
}
