/*
 * Paints one bitmap over the parent panel's skin, placed by an alignment and optionally scaled.
 * Create sizes the control from the image, Draw does all placement and painting into any DC, and
 * OnPaint only hands Draw the window's full size. SetBitmap repaints at once; alignment and scale
 * are plain fields read at the next paint. Draw picks its scale in a fixed order: uniform first,
 * then custom, then the horizontal and vertical bits each on their own.
 */
#include "skin/static_picture.h"

#include <wx/dcclient.h>

#include <algorithm>

#include "skin/skin_panel.h"

wxIMPLEMENT_DYNAMIC_CLASS(wxStaticPicture, wxControl);

// clang-format off
wxBEGIN_EVENT_TABLE(wxStaticPicture, wxControl)
    EVT_PAINT(wxStaticPicture::OnPaint)
wxEND_EVENT_TABLE()
    // clang-format on

    bool wxStaticPicture::Create(wxWindow* parent, wxWindowID id, const wxBitmap& image,
                                 const wxPoint& pos, const wxSize& size, long style,
                                 const wxString& name) {
    SetName(name);
    wxSize initial = size;
    // A size of -1 is taken from the image, so an image of 48 by 32 with a size of (-1, 20) gives
    // (48, 20); with no valid image the -1 stays and the toolkit's default applies.
    if (initial.x == -1) initial.x = image.IsOk() ? image.GetWidth() : -1;
    if (initial.y == -1) initial.y = image.IsOk() ? image.GetHeight() : -1;
    m_image = image;
    // Create resets alignment and scale, so a picture starts unscaled at the top left whatever was
    // set before.
    m_alignment = 0;
    m_scale = 0;
    m_scale_x = m_scale_y = 1.0f;
    if (id == wxID_ANY) id = wxWindow::NewControlId();
    if (style == 0) style = wxNO_BORDER;
    if (!wxControl::Create(parent, id, pos, initial, style, wxDefaultValidator, name)) {
        return false;
    }
    // The parent's colours are copied so that the picture matches the panel it sits on.
    SetBackgroundColour(parent->GetBackgroundColour());
    SetForegroundColour(parent->GetForegroundColour());
    SetInitialSize(initial);
    return true;
}

void wxStaticPicture::SetBitmap(const wxBitmap& image) {
    m_image = image;
    Refresh();
}

void wxStaticPicture::Draw(wxDC& dc, const wxSize& size) const {
    if (!m_image.IsOk()) return;
    const int bw = m_image.GetWidth();
    const int bh = m_image.GetHeight();
    double sx = 1;
    double sy = 1;
    // The smaller ratio keeps the whole image inside: a 40 by 40 bitmap in a 100 by 50 control
    // gives min(2.5, 1.25) = 1.25 on both axes, so 50 by 50.
    if (m_scale & spSCALE_UNIFORM) {
        sx = sy = std::min(static_cast<double>(size.x) / bw, static_cast<double>(size.y) / bh);
    } else if (m_scale & spSCALE_CUSTOM) {
        sx = m_scale_x;
        sy = m_scale_y;
    } else {
        if (m_scale & spSCALE_HORIZONTAL) sx = static_cast<double>(size.x) / bw;
        if (m_scale & spSCALE_VERTICAL) sy = static_cast<double>(size.y) / bh;
    }
    const int sw = static_cast<int>(bw * sx);
    const int sh = static_cast<int>(bh * sy);
    int x = 0;
    int y = 0;
    // Centring is tested before right or bottom, so it wins if both bits are set; with width 100
    // and a scaled width of 50, x = 25, and an image wider than the control gets a negative x.
    if (m_alignment & wxALIGN_CENTER_HORIZONTAL) {
        x = (size.x - sw) / 2;
    } else if (m_alignment & wxALIGN_RIGHT) {
        x = size.x - sw;
    }
    if (m_alignment & wxALIGN_CENTER_VERTICAL) {
        y = (size.y - sh) / 2;
    } else if (m_alignment & wxALIGN_BOTTOM) {
        y = size.y - sh;
    }
    // The result is ignored, so without a skin nothing is filled here before the bitmap.
    DrawSkinUnder(*this, dc);
    // The DC's user scale is multiplied and the position divided by it, so the image still lands
    // at device x: x = 25 with sx = 1.25 draws at logical 20. A zero scale, as from a control of
    // zero width, falls back to the unscaled draw.
    if (m_scale != 0 && sx > 0 && sy > 0) {
        double old_x = 1;
        double old_y = 1;
        dc.GetUserScale(&old_x, &old_y);
        dc.SetUserScale(old_x * sx, old_y * sy);
        dc.DrawBitmap(m_image, static_cast<int>(x / sx), static_cast<int>(y / sy), false);
        // The old scale is restored so that later drawing on the same DC is not scaled.
        dc.SetUserScale(old_x, old_y);
    } else {
        dc.DrawBitmap(m_image, x, y, false);
    }
}

void wxStaticPicture::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    // GetSize rather than the client size, so any border area is included.
    Draw(dc, GetSize());
}
