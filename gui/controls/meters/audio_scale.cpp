#include "meters/audio_scale.h"

#include <wx/dcclient.h>

wxIMPLEMENT_DYNAMIC_CLASS(spAudioScale, wxControl);

// clang-format off
wxBEGIN_EVENT_TABLE(spAudioScale, wxControl)
    EVT_PAINT(spAudioScale::OnPaint)
    EVT_ERASE_BACKGROUND(spAudioScale::OnEraseBackground)
    EVT_ENTER_WINDOW(spAudioScale::OnEnter)
    EVT_LEAVE_WINDOW(spAudioScale::OnLeave)
    EVT_LEFT_DOWN(spAudioScale::OnLeftDown)
    EVT_LEFT_DCLICK(spAudioScale::OnLeftDown)
wxEND_EVENT_TABLE()
    // clang-format on

    bool spAudioScale::Create(wxWindow* parent, wxWindowID id, int range, const wxPoint& pos,
                              const wxSize& size, long style, const wxValidator& validator,
                              const wxString& name) {
    if (!wxControl::Create(parent, id, pos, size, style | wxBORDER_NONE, validator, name)) {
        return false;
    }
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (range >= 0 && range != m_range) {
        m_range = range;
        if (m_value > m_range) m_value = m_range;
        Refresh();
    }
    SetValue(0, false);
    SetInitialSize(size);
    return true;
}

void spAudioScale::SetValue(int value, bool notify) {
    if (value < 0 || value > m_range || value == m_value) return;
    m_value = value;
    Refresh();
    if (!notify) return;
    wxCommandEvent event(wxEVT_SLIDER, GetId());
    event.SetEventObject(this);
    event.SetInt(value);
    event.SetExtraLong(m_range);
    GetEventHandler()->ProcessEvent(event);
}

void spAudioScale::SetBarGap(int pixels) {
    if (pixels < 0 || pixels == m_bar_gap) return;
    m_bar_gap = pixels;
    Refresh();
}

void spAudioScale::SetSteps(int count) {
    if (count <= 0 || count == m_steps) return;
    m_steps = count;
    Refresh();
}

void spAudioScale::SetBarColour(const wxColour& colour) {
    if (colour == m_bar_colour) return;
    m_bar_colour = colour;
    Refresh();
}

void spAudioScale::SetShadowColour(const wxColour& colour) {
    if (colour == m_shadow_colour) return;
    m_shadow_colour = colour;
    Refresh();
}

bool spAudioScale::SetBackgroundColour(const wxColour& colour) {
    if (!wxControl::SetBackgroundColour(colour)) return false;
    Refresh();
    return true;
}

int spAudioScale::ValueAt(int x, int width) const {
    if (width <= 0) return 0;
    return static_cast<int>(static_cast<double>((x + 1) * m_range) / width + 0.5);
}

int spAudioScale::GetShownPercent() const {
    return m_range == 0 ? 0 : static_cast<int>(m_value * 200.0 / m_range + 0.5);
}

void spAudioScale::Draw(wxDC& dc, const wxSize& size) const {
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(GetBackgroundColour()));
    dc.DrawRectangle(wxPoint(0, 0), size);
    if (m_range == 0) return;
    if (m_hovering) {
        dc.SetFont(GetFont());
        dc.SetTextForeground(GetForegroundColour());
        dc.DrawText(wxString::Format("%d%%", GetShownPercent()), 0, 0);
    }
    const int bar_width = (size.x - (m_steps - 1) * m_bar_gap) / m_steps;
    if (bar_width < 1) return;
    const int step_height = size.y / m_steps;
    const int lit = static_cast<int>(static_cast<double>(m_value * m_steps) / m_range + 0.5);
    for (int i = 1; i <= m_steps; ++i) {
        dc.SetBrush(wxBrush(i <= lit ? m_bar_colour : m_shadow_colour));
        dc.DrawRectangle((i - 1) * (bar_width + m_bar_gap), size.y - i * step_height, bar_width,
                         i * step_height);
    }
}

void spAudioScale::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    Draw(dc, GetClientSize());
}

void spAudioScale::OnEnter(wxMouseEvent&) {
    m_hovering = true;
    Refresh();
}

void spAudioScale::OnLeave(wxMouseEvent&) {
    m_hovering = false;
    Refresh();
}

void spAudioScale::OnLeftDown(wxMouseEvent& event) {
    SetValue(ValueAt(event.GetX(), GetClientSize().x), true);
}
