#pragma once
// A skinned slider bound to one volume control of the mixer: it shows the
// volume, writes it when moved, follows changes made elsewhere, and when it
// could not be bound explains why on a click.
#include "sliders/bitmap_slider.h"
#include "sound/mixer_control.h"

class spBitmapVolumeSlider : public spBitmapSlider {
  public:
    spBitmapVolumeSlider();

    virtual bool Create(wxWindow* parent, wxWindowID id, const wxBitmap& background,
                        const wxBitmap& thumb, int kind, int mixer_device,
                        const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                        long style = 0, const wxValidator& validator = wxDefaultValidator,
                        const wxString& name = "spBitmapVolumeSlider");
    int GetValue() const override { return spBitmapSlider::GetValue(); }
    void SetValue(int value) override;
    virtual bool SetDevice(int mixer_device);

    const spMixerControl& GetMixerControl() const { return m_mixer; }

    // The message a click on the unbound slider shows; empty when none.
    wxString GetDisabledMessage() const;

  private:
    void Bind(bool opened);
    void OnScroll(wxScrollEvent& event);
    void OnMixerChange(wxThreadEvent& event);
    void OnPress(wxMouseEvent& event);

    spMixerControl m_mixer;
    int m_kind = 0;
    int m_device = 0;
    int m_last_volume = -1;

    wxDECLARE_DYNAMIC_CLASS(spBitmapVolumeSlider);
};
