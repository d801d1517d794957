#include "buttons/bitmap_button.h"

#include <wx/dcbuffer.h>

#include "skin/skin_panel.h"

wxIMPLEMENT_DYNAMIC_CLASS(spBitmapButton, wxControl);

// clang-format off
wxBEGIN_EVENT_TABLE(spBitmapButton, wxControl)
    EVT_PAINT(spBitmapButton::OnPaint)
    EVT_ERASE_BACKGROUND(spBitmapButton::OnEraseBackground)
    EVT_LEFT_DOWN(spBitmapButton::OnLeftDown)
    EVT_LEFT_DCLICK(spBitmapButton::OnLeftDoubleClick)
    EVT_MOTION(spBitmapButton::OnMotion)
    EVT_LEAVE_WINDOW(spBitmapButton::OnLeave)
    EVT_LEFT_UP(spBitmapButton::OnLeftUp)
    EVT_MOUSE_CAPTURE_CHANGED(spBitmapButton::OnCaptureChanged)
    EVT_MOUSE_CAPTURE_LOST(spBitmapButton::OnCaptureLost)
    EVT_SET_FOCUS(spBitmapButton::OnSetFocus)
    EVT_KILL_FOCUS(spBitmapButton::OnKillFocus)
    EVT_KEY_DOWN(spBitmapButton::OnKeyDown)
    EVT_KEY_UP(spBitmapButton::OnKeyUp)
wxEND_EVENT_TABLE()
    // clang-format on

    bool spBitmapButton::Create(wxWindow* parent, wxWindowID id, const wxBitmap& normal,
                                const wxBitmap& pressed, const wxPoint& pos, const wxSize& size,
                                long style, const wxValidator& validator, const wxString& name) {
    // Without a border flag the toolkit would draw its themed frame around the images.
    if (!(style & wxBORDER_MASK)) style |= wxBORDER_NONE;
    if (!wxControl::Create(parent, id, pos, size, style, validator, name)) return false;
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_normal = normal;
    m_pressed_image = pressed;
    SetInitialSize(size);
    return true;
}

void spBitmapButton::SetHighlight() {
    SetHovering(true);
}
void spBitmapButton::ClearHighlight() {
    SetHovering(false);
}

bool spBitmapButton::SendClick() {
    wxCommandEvent event(wxEVT_BUTTON, GetId());
    event.SetEventObject(this);
    return GetEventHandler()->ProcessEvent(event);
}

wxSize spBitmapButton::GetBitmapSize() const {
    return m_normal.IsOk() ? m_normal.GetSize() : wxSize(0, 0);
}

void spBitmapButton::OnSetBitmap() {
    InvalidateBestSize();
    Refresh();
}

bool spBitmapButton::Enable(bool enable) {
    if (!wxControl::Enable(enable)) return false;
    Refresh();
    return true;
}

bool spBitmapButton::AcceptsFocus() const {
    return !m_hover_mode && m_hover.Get().IsOk() && wxControl::AcceptsFocus();
}

void spBitmapButton::SetNormalBitmap(const wxBitmap& image) {
    m_normal = image;
    OnSetBitmap();
}

void spBitmapButton::SetPressedBitmap(const spDeferredBitmap& image) {
    m_pressed_image = image;
    OnSetBitmap();
}

void spBitmapButton::SetHoverBitmap(const wxBitmap& image) {
    SetHoverBitmap(image, image.IsOk());
}

void spBitmapButton::SetHoverBitmap(const spDeferredBitmap& image, bool exists) {
    if (!exists) return;
    m_hover = image;
    m_hover_mode = true;
    OnSetBitmap();
}

void spBitmapButton::SetFocusBitmap(const spDeferredBitmap& image) {
    m_hover = image;
    OnSetBitmap();
}

void spBitmapButton::SetDisabledBitmap(const spDeferredBitmap& image) {
    m_disabled = image;
    OnSetBitmap();
}

wxSize spBitmapButton::DoGetBestSize() const {
    return m_normal.IsOk() ? m_normal.GetSize() : wxSize(16, 16);
}

const wxBitmap& spBitmapButton::GetCurrentBitmap() const {
    const wxBitmap* chosen = nullptr;
    if (m_pressed) {
        chosen = &m_pressed_image.Get();
    } else if ((m_hover_mode && m_hovering) || (!m_hover_mode && m_focused)) {
        chosen = &m_hover.Get();
    } else if (!IsEnabled()) {
        chosen = &m_disabled.Get();
    }
    return chosen && chosen->IsOk() ? *chosen : m_normal;
}

void spBitmapButton::Draw(wxDC& dc, const wxSize& size) const {
    if (!DrawSkinUnder(*this, dc)) {
        dc.SetBrush(wxBrush(GetBackgroundColour()));
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.DrawRectangle(wxPoint(0, 0), size);
    }
    const wxBitmap& image = GetCurrentBitmap();
    if (image.IsOk()) dc.DrawBitmap(image, 0, 0, true);
}

void spBitmapButton::OnPaint(wxPaintEvent&) {
    wxBufferedPaintDC dc(this);
    Draw(dc, GetClientSize());
}

void spBitmapButton::SetPressed(bool pressed) {
    if (m_pressed == pressed) return;
    m_pressed = pressed;
    Refresh();
}

void spBitmapButton::SetHovering(bool hovering) {
    if (m_hovering == hovering) return;
    m_hovering = hovering;
    Refresh();
}

void spBitmapButton::OnLeftDown(wxMouseEvent&) {
    if (!HasCapture()) CaptureMouse();
    SetPressed(true);
}

void spBitmapButton::OnLeftDoubleClick(wxMouseEvent&) {
    if (!HasCapture()) CaptureMouse();
    SetPressed(true);
}

void spBitmapButton::OnMotion(wxMouseEvent& event) {
    if (HasCapture()) {
        SetPressed(wxRect(GetClientSize()).Contains(event.GetPosition()));
    } else if (m_hover_mode) {
        SetHovering(true);
    }
}

void spBitmapButton::OnLeave(wxMouseEvent&) {
    SetHovering(false);
}

// Releasing the capture raises no capture-changed event with this toolkit,
// so the pressed state is cleared here, before the click goes out.
void spBitmapButton::OnLeftUp(wxMouseEvent&) {
    if (!HasCapture()) return;
    ReleaseMouse();
    const bool was_pressed = m_pressed;
    SetPressed(false);
    if (was_pressed) SendClick();
}

void spBitmapButton::OnCaptureChanged(wxMouseCaptureChangedEvent&) {
    SetPressed(false);
}
void spBitmapButton::OnCaptureLost(wxMouseCaptureLostEvent&) {
    SetPressed(false);
}

void spBitmapButton::OnSetFocus(wxFocusEvent& event) {
    m_focused = true;
    Refresh();
    event.Skip();
}

void spBitmapButton::OnKillFocus(wxFocusEvent& event) {
    m_focused = false;
    Refresh();
    event.Skip();
}

void spBitmapButton::OnKeyDown(wxKeyEvent& event) {
    if (event.GetKeyCode() != WXK_SPACE) {
        event.Skip();
        return;
    }
    if (m_hover_mode) return;
    SetPressed(true);
    event.Skip();
}

void spBitmapButton::OnKeyUp(wxKeyEvent& event) {
    if (event.GetKeyCode() != WXK_SPACE) {
        event.Skip();
        return;
    }
    if (m_hover_mode) return;
    if (m_pressed) {
        SendClick();
        SetPressed(false);
    }
}
