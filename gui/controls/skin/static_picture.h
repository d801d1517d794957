/*
 * Declares a picture control that cannot take focus and ignores commands, plus the bits that
 * choose how it scales. It is built in two steps, default construction then Create. SetBitmap
 * repaints, while SetAlignment, SetScale and SetCustomScale only store values for the next paint.
 * Draw is public so that the same picture can be painted into another DC at another size.
 */
#pragma once
// A picture over the skin: drawn at its alignment, optionally scaled.
#include <wx/bitmap.h>
#include <wx/control.h>

// Scale bits.
enum {
    // The bits are ORed into the value given to SetScale; spSCALE_CUSTOM takes its factors from
    // SetCustomScale.
    spSCALE_HORIZONTAL = 1,
    spSCALE_VERTICAL = 2,
    spSCALE_UNIFORM = 4,
    spSCALE_CUSTOM = 8,
};

class wxStaticPicture : public wxControl {
  public:
    wxStaticPicture() = default;

    bool Create(wxWindow* parent, wxWindowID id, const wxBitmap& image,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = 0, const wxString& name = "staticPicture");

    void SetBitmap(const wxBitmap& image);
    const wxBitmap& GetBitmap() const { return m_image; }
    // Takes wxALIGN_ flags; no repaint follows.
    void SetAlignment(int alignment) { m_alignment = alignment; }
    void SetScale(int scale) { m_scale = scale; }
    void SetCustomScale(float sx, float sy) {
        m_scale_x = sx;
        m_scale_y = sy;
    }

    bool AcceptsFocus() const override { return false; }
    void Command(wxCommandEvent&) override {}

    // Paints the picture into dc as onto a control of that size.
    void Draw(wxDC& dc, const wxSize& size) const;

  protected:
    // With no image the control asks for 16 by 16.
    wxSize DoGetBestSize() const override {
        return m_image.IsOk() ? m_image.GetSize() : wxSize(16, 16);
    }

  private:
    void OnPaint(wxPaintEvent& event);

    wxBitmap m_image;
    int m_alignment = 0;
    int m_scale = 0;
    float m_scale_x = 1.0f;
    float m_scale_y = 1.0f;

    wxDECLARE_DYNAMIC_CLASS(wxStaticPicture);
    wxDECLARE_EVENT_TABLE();
};
