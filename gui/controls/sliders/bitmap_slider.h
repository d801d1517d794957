#pragma once
// A skinned slider drawn from a track image and a thumb image, valued 0 to
// its range. Its own enabled flag only changes the images: the window keeps
// receiving the mouse, so a disabled volume slider can explain itself.
#include <wx/bitmap.h>
#include <wx/control.h>
#include <wx/slider.h>

#include "sliders/slider_geometry.h"

class spBitmapSlider : public wxControl {
  public:
    spBitmapSlider() = default;

    bool Create(wxWindow* parent, wxWindowID id, const wxBitmap& background, const wxBitmap& thumb,
                int range = 100, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0,
                const wxValidator& validator = wxDefaultValidator,
                const wxString& name = "spBitmapSlider");

    virtual void SetValue(int value);
    virtual int GetValue() const { return m_value; }
    int GetRange() const { return m_range; }
    virtual wxSize GetBitmapSize() const;

    void SetDisabledBackground(const wxBitmap& image);
    void SetDisabledThumb(const wxBitmap& image);

    // Set by the layout only; no repaint.
    void SetTrackPosition(int pixels) { m_track_pos = pixels; }
    void SetClickZone(int pixels) { m_click_zone = pixels; }
    void SetLowOffset(int pixels) { m_low_offset = pixels; }
    void SetHighOffset(int pixels) { m_high_offset = pixels; }

    bool Enable(bool enable = true) override;
    bool IsEnabled() const { return m_enabled; }
    bool AcceptsFocus() const override { return false; }
    void Command(wxCommandEvent&) override {}

    spSliderGeometry GetGeometry() const;
    // Paints the slider into dc as onto a client area of that size.
    void Draw(wxDC& dc, const wxSize& size) const;

  protected:
    wxSize DoGetBestSize() const override;
    void SetValueAndNotify(int value);
    void OnLeftDown(wxMouseEvent& event);

  private:
    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent&) {}
    void OnMotion(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent&) {}
    void MoveTo(const wxPoint& point);
    bool IsVertical() const { return HasFlag(wxSL_VERTICAL); }

    int m_range = 0;
    int m_value = 0;
    int m_track_pos = -1;
    int m_click_zone = 5;
    int m_low_offset = 0;
    int m_high_offset = 0;
    wxBitmap m_background;
    wxBitmap m_disabled_background;
    wxBitmap m_thumb;
    wxBitmap m_disabled_thumb;
    bool m_enabled = true;

    wxDECLARE_DYNAMIC_CLASS(spBitmapSlider);
    wxDECLARE_EVENT_TABLE();
};
