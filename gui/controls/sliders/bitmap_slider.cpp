/*
 * A slider drawn from a track image and a thumb image, with values from 0 to its range. Every
 * change of value goes through SetValueAndNotify, which stores the value, repaints and sends a
 * thumb-track scroll event to this control's own handler. A left press near the track line
 * captures the mouse; each later press or drag while captured is turned into a value by
 * spSliderGeometry. Painting is buffered and the erase handler does nothing, so Draw alone covers
 * the whole client area.
 */
#include "sliders/bitmap_slider.h"

#include <wx/dcbuffer.h>

#include "skin/skin_panel.h"

wxIMPLEMENT_DYNAMIC_CLASS(spBitmapSlider, wxControl);

// clang-format off
wxBEGIN_EVENT_TABLE(spBitmapSlider, wxControl)
    EVT_PAINT(spBitmapSlider::OnPaint)
    EVT_ERASE_BACKGROUND(spBitmapSlider::OnEraseBackground)
    EVT_LEFT_DOWN(spBitmapSlider::OnLeftDown)
    EVT_LEFT_DCLICK(spBitmapSlider::OnLeftDown)
    EVT_MOTION(spBitmapSlider::OnMotion)
    EVT_LEFT_UP(spBitmapSlider::OnLeftUp)
    EVT_MOUSE_CAPTURE_LOST(spBitmapSlider::OnCaptureLost)
wxEND_EVENT_TABLE()
    // clang-format on

    bool spBitmapSlider::Create(wxWindow* parent, wxWindowID id, const wxBitmap& background,
                                const wxBitmap& thumb, int range, const wxPoint& pos,
                                const wxSize& size, long style, const wxValidator& validator,
                                const wxString& name) {
    // The border is always removed, whatever the style asks for.
    if (!wxControl::Create(parent, id, pos, size, style | wxBORDER_NONE, validator, name)) {
        return false;
    }
    // Paint style is required for the buffered paint DC and tells the toolkit that the paint
    // handler fills everything itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_background = background;
    m_thumb = thumb;
    // A negative range leaves the current one; a smaller range pulls the value down to it.
    if (range >= 0 && range != m_range) {
        m_range = range;
        if (m_value > m_range) m_value = m_range;
        Refresh();
    }
    // On a fresh slider the value is already 0, so this does nothing: unchanged values return
    // early.
    SetValue(0);
    SetInitialSize(size);
    return true;
}

void spBitmapSlider::SetValue(int value) {
    SetValueAndNotify(value);
}

void spBitmapSlider::SetValueAndNotify(int value) {
    // Out-of-range values are ignored, not clamped: with range 100, 120 leaves the old value and
    // sends no event.
    if (value < 0 || value > m_range || value == m_value) return;
    m_value = value;
    Refresh();
    // The event is processed at once, and as a thumb-track event even for changes made by code, so
    // handlers see every change.
    wxScrollEvent event(wxEVT_SCROLL_THUMBTRACK, GetId(), value,
                        IsVertical() ? wxVERTICAL : wxHORIZONTAL);
    event.SetEventObject(this);
    GetEventHandler()->ProcessEvent(event);
}

wxSize spBitmapSlider::GetBitmapSize() const {
    return m_background.IsOk() ? m_background.GetSize() : wxSize(0, 0);
}

wxSize spBitmapSlider::DoGetBestSize() const {
    return m_background.IsOk() ? m_background.GetSize() : wxSize(16, 16);
}

void spBitmapSlider::SetDisabledBackground(const wxBitmap& image) {
    m_disabled_background = image;
    if (!m_enabled) Refresh();
}

void spBitmapSlider::SetDisabledThumb(const wxBitmap& image) {
    m_disabled_thumb = image;
    if (!m_enabled) Refresh();
}

bool spBitmapSlider::Enable(bool enable) {
    // Returns true only when the flag changes.
    if (enable == m_enabled) return false;
    m_enabled = enable;
    Refresh();
    return true;
}

// Offsets, track position and click zone come from the layout setters; the inverse style mirrors
// the track.
spSliderGeometry spBitmapSlider::GetGeometry() const {
    const wxSize client = GetClientSize();
    spSliderGeometry g;
    g.along = IsVertical() ? client.y : client.x;
    g.across = IsVertical() ? client.x : client.y;
    g.range = m_range;
    g.low_offset = m_low_offset;
    g.high_offset = m_high_offset;
    g.track_pos = m_track_pos;
    g.click_zone = m_click_zone;
    g.inverse = HasFlag(wxSL_INVERSE);
    return g;
}

void spBitmapSlider::Draw(wxDC& dc, const wxSize& size) const {
    if (!m_background.IsOk() || !m_thumb.IsOk()) return;
    // Without a skin under the control, the area is filled with the background colour so the
    // buffer holds no stale pixels.
    if (!DrawSkinUnder(*this, dc)) {
        dc.SetBrush(wxBrush(GetBackgroundColour()));
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.DrawRectangle(wxPoint(0, 0), size);
    }
    // Disabled images are used only when set; otherwise a disabled slider looks enabled.
    const bool use_disabled_track = !m_enabled && m_disabled_background.IsOk();
    dc.DrawBitmap(use_disabled_track ? m_disabled_background : m_background, 0, 0, true);
    const wxBitmap& thumb = (!m_enabled && m_disabled_thumb.IsOk()) ? m_disabled_thumb : m_thumb;
    spSliderGeometry g = GetGeometry();
    // The passed size replaces the client size, so Draw fits any target.
    g.along = IsVertical() ? size.y : size.x;
    g.across = IsVertical() ? size.x : size.y;
    const int a = IsVertical() ? thumb.GetHeight() : thumb.GetWidth();
    const int b = IsVertical() ? thumb.GetWidth() : thumb.GetHeight();
    // With along 100, no offsets, range 100 and value 50: L = 99, centre = 50, and a thumb 10 wide
    // has its edge at 45.
    const int along = g.ThumbEdgeAlong(m_value, a);
    const int across = g.ThumbEdgeAcross(b);
    dc.DrawBitmap(thumb, IsVertical() ? across : along, IsVertical() ? along : across, true);
}

void spBitmapSlider::OnPaint(wxPaintEvent&) {
    wxBufferedPaintDC dc(this);
    Draw(dc, GetClientSize());
}

void spBitmapSlider::OnLeftDown(wxMouseEvent& event) {
    if (!HasCapture()) {
        const spSliderGeometry g = GetGeometry();
        // The first press must land within the click zone of the track line, measured across the
        // track; a press elsewhere is ignored.
        if (!g.Grabs(IsVertical() ? event.GetX() : event.GetY())) return;
        CaptureMouse();
    }
    // While captured, each press moves the thumb straight to the pointer.
    MoveTo(event.GetPosition());
}

void spBitmapSlider::OnMotion(wxMouseEvent& event) {
    // Dragging only counts while captured and with the button held.
    if (HasCapture() && event.LeftIsDown()) MoveTo(event.GetPosition());
}

void spBitmapSlider::OnLeftUp(wxMouseEvent&) {
    if (HasCapture()) ReleaseMouse();
}

void spBitmapSlider::MoveTo(const wxPoint& point) {
    // ValueAt clamps, so dragging past either end gives 0 or the range.
    SetValueAndNotify(GetGeometry().ValueAt(IsVertical() ? point.y : point.x));
}
