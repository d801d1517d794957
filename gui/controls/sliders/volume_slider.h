/*
 * Declares the native volume sliders: an abstract base that owns the mirroring of values under the
 * inverse style, and the concrete slider that adds the mixer. Create and SetDevice are pure
 * virtual in the base, so callers can hold any volume slider by its base type. Decrease and
 * Increase go through the virtual SetValue, so on spVolumeSlider each step reaches the mixer.
 */
#pragma once
// The toolkit's own slider bound to one volume control of the mixer.
#include <wx/slider.h>

#include "sound/mixer_control.h"

// Values always equal the native position, 0 at the top or left, whatever
// the inverse style says.
class spVolumeSliderBase : public wxSlider {
  public:
    virtual bool Create(wxWindow* parent, wxWindowID id, int kind, int mixer_device,
                        const wxPoint& pos, const wxSize& size, long style,
                        const wxValidator& validator, const wxString& name) = 0;
    int GetValue() const override;
    void SetValue(int value) override;
    // No clamping happens here; a step past min or max is passed on to SetValue as is.
    virtual void Decrease(int step) { SetValue(GetValue() - step); }
    virtual void Increase(int step) { SetValue(GetValue() + step); }
    virtual bool SetDevice(int mixer_device) = 0;

  protected:
    // Named SetPosition, it hides wxWindow::SetPosition(const wxPoint&) for calls made through
    // these classes.
    void SetPosition(int value);
};

class spVolumeSlider : public spVolumeSliderBase {
  public:
    spVolumeSlider();

    bool Create(wxWindow* parent, wxWindowID id, int kind, int mixer_device,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = wxSL_HORIZONTAL, const wxValidator& validator = wxDefaultValidator,
                const wxString& name = "spVolumeSlider") override;
    void SetValue(int value) override;
    bool SetDevice(int mixer_device) override;

    const spMixerControl& GetMixerControl() const { return m_mixer; }

  private:
    void Bind(bool opened);
    void OnScroll(wxScrollEvent& event);
    void OnMixerChange(wxThreadEvent& event);

    spMixerControl m_mixer;
    int m_kind = 0;
    int m_last_volume = -1;

    wxDECLARE_DYNAMIC_CLASS(spVolumeSlider);
};
