#include "meters/audio_meter.h"

#include <wx/dcclient.h>

wxIMPLEMENT_DYNAMIC_CLASS(spAudioMeter, wxControl);

// clang-format off
wxBEGIN_EVENT_TABLE(spAudioMeter, wxControl)
    EVT_PAINT(spAudioMeter::OnPaint)
    EVT_ERASE_BACKGROUND(spAudioMeter::OnEraseBackground)
wxEND_EVENT_TABLE()
    // clang-format on

    spAudioMeter::spAudioMeter() {
    const wxColour dark_green(0, 128, 0);
    for (int i = 0; i < 10; ++i) {
        if (i < 2) {
            m_brushes[i] = wxBrush(dark_green);
        } else if (i < 6) {
            m_brushes[i] = *wxGREEN_BRUSH;
        } else if (i < 8) {
            m_brushes[i] = wxBrush(*wxYELLOW);
        } else {
            m_brushes[i] = *wxRED_BRUSH;
        }
    }
}

bool spAudioMeter::Create(wxWindow* parent, wxWindowID id, int range, const wxPoint& pos,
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
    if (m_value != 0) {
        m_value = 0;
        Refresh();
    }
    SetInitialSize(size);
    return true;
}

void spAudioMeter::SetValue(int value) {
    if (value < 0 || value > m_range || value == m_value) return;
    m_value = value;
    Refresh();
}

void spAudioMeter::SetBarGap(int pixels) {
    if (pixels < 0 || pixels == m_bar_gap) return;
    m_bar_gap = pixels;
    Refresh();
}

void spAudioMeter::SetLineGap(int pixels) {
    if (pixels < 0 || pixels == m_line_gap) return;
    m_line_gap = pixels;
    Refresh();
}

void spAudioMeter::SetLine(int pixels) {
    if (pixels <= 0 || pixels == m_line) return;
    m_line = pixels;
    Refresh();
}

bool spAudioMeter::SetBackgroundColour(const wxColour& colour) {
    if (!wxControl::SetBackgroundColour(colour)) return false;
    Refresh();
    return true;
}

void spAudioMeter::Draw(wxDC& dc, const wxSize& size) const {
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(GetBackgroundColour()));
    dc.DrawRectangle(wxPoint(0, 0), size);
    if (m_range == 0 || m_value == 0) return;
    const bool vertical = HasFlag(wxVERTICAL);
    if (vertical ? !HasFlag(wxALIGN_BOTTOM) : HasFlag(wxALIGN_RIGHT)) return;

    const int length = vertical ? size.y : size.x;
    const int thickness = vertical ? size.x : size.y;
    const int segment = length / 10;
    int filled = static_cast<int>(static_cast<double>(m_value * segment * 10) / m_range + 0.5);
    const int block = m_bar_gap < segment ? segment - m_bar_gap : segment;
    // "at" is where the current segment starts: the bottom row of a vertical
    // meter, the left column of a horizontal one.
    int at = vertical ? size.y - 1 : 0;
    auto draw = [&](int start, int extent) {
        if (vertical) {
            dc.DrawRectangle(0, start, thickness, extent);
        } else {
            dc.DrawRectangle(start, 0, extent, thickness);
        }
    };
    for (int i = 0; i < 10 && filled > 0; ++i) {
        int extent = block;
        if (filled < segment && m_bar_gap < segment - filled) extent = filled;
        dc.SetBrush(m_brushes[i]);
        if (m_line_gap > 0) {
            if (vertical) {
                for (int y = at - m_line + 1; y >= at - extent + 1; y -= m_line + m_line_gap) {
                    draw(y, m_line);
                }
            } else {
                for (int x = at; x <= at + extent - m_line; x += m_line + m_line_gap) {
                    draw(x, m_line);
                }
            }
        } else {
            draw(vertical ? at - extent + 1 : at, extent);
        }
        filled -= segment;
        at += vertical ? -segment : segment;
    }
}

void spAudioMeter::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    Draw(dc, GetClientSize());
}
