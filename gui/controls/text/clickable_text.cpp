#include "text/clickable_text.h"

#include <wx/dcclient.h>
#include <wx/stattext.h>

#include "skin/skin_panel.h"

wxIMPLEMENT_DYNAMIC_CLASS(spClickableText, wxControl);

// clang-format off
wxBEGIN_EVENT_TABLE(spClickableText, wxControl)
    EVT_PAINT(spClickableText::OnPaint)
    EVT_ERASE_BACKGROUND(spClickableText::OnEraseBackground)
    EVT_ENTER_WINDOW(spClickableText::OnEnter)
    EVT_LEAVE_WINDOW(spClickableText::OnLeave)
    EVT_LEFT_DOWN(spClickableText::OnLeftDown)
    EVT_LEFT_DCLICK(spClickableText::OnLeftDown)
wxEND_EVENT_TABLE()
    // clang-format on

    bool spClickableText::Create(wxWindow* parent, wxWindowID id, const wxString& label,
                                 const wxPoint& pos, const wxSize& size, long style,
                                 const wxValidator& validator, const wxString& name) {
    if (!(style & wxBORDER_MASK)) style |= wxNO_BORDER;
    if (!wxControl::Create(parent, id, pos, size, style, validator, name)) return false;
    SetBackgroundColour(parent->GetBackgroundColour());
    SetForegroundColour(parent->GetForegroundColour());
    SetFont(parent->GetFont());
    m_label = label;
    return true;
}

void spClickableText::SetLabel(const wxString& label) {
    if (label == m_label) return;
    m_label = label;
    ResizeUnlessFixed();
    Refresh();
}

bool spClickableText::SetFont(const wxFont& font) {
    if (!wxControl::SetFont(font)) return false;
    ResizeUnlessFixed();
    Refresh();
    return true;
}

void spClickableText::ResizeUnlessFixed() {
    if (HasFlag(wxST_NO_AUTORESIZE)) return;
    InvalidateBestSize();
    SetSize(GetBestSize());
}

wxSize spClickableText::DoGetBestSize() const {
    int w = 0;
    int h = 0;
    GetTextExtent(m_label.empty() ? wxString("W") : m_label, &w, &h);
    return wxSize(w, h);
}

void spClickableText::SetHoverColour(const wxColour& colour) {
    if (colour == m_hover_colour) return;
    if (!m_hover_colour.IsOk()) SetCursor(wxCursor(wxCURSOR_HAND));
    m_hover_colour = colour;
    Refresh();
}

wxString spClickableText::FitLabel(const wxString& label, int width,
                                   const std::function<int(const wxString&)>& measure,
                                   bool& truncated) {
    truncated = false;
    if (measure(label) <= width) return label;
    const size_t n = label.length();
    if (n >= 4) {
        truncated = true;
        for (size_t keep = n - 3; keep >= 1; --keep) {
            const wxString candidate = label.Left(keep) + "...";
            if (keep == 1 || measure(candidate) <= width) return candidate;
        }
    }
    if (n == 2 || n == 3) {
        truncated = true;
        return label.Left(1) + "...";
    }
    return label;
}

void spClickableText::Draw(wxDC& dc, const wxSize& size) {
    dc.SetFont(GetFont());
    dc.SetTextForeground(GetForegroundColour());
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    wxCoord tw = 0;
    wxCoord th = 0;
    dc.GetTextExtent(m_label, &tw, &th);
    auto measure = [&dc](const wxString& text) { return dc.GetTextExtent(text).x; };
    const wxString shown = FitLabel(m_label, size.x, measure, m_truncated);
    int x = 0;
    if (tw <= size.x) {
        if (HasFlag(wxALIGN_RIGHT)) {
            x = size.x - tw;
        } else if (GetWindowStyleFlag() & wxALIGN_CENTRE) {
            x = (size.x - tw) / 2;
        }
    }
    const int y = th < size.y ? (size.y - th) / 2 : 0;
    dc.DrawText(shown, x, y);
}

void spClickableText::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    Draw(dc, GetClientSize());
}

void spClickableText::OnEraseBackground(wxEraseEvent& event) {
    wxDC* dc = event.GetDC();
    if (!dc || !DrawSkinUnder(*this, *dc)) event.Skip();
}

void spClickableText::OnEnter(wxMouseEvent&) {
    if (m_truncated) SetToolTip(m_label);
    if (m_hover_colour.IsOk()) {
        m_saved_colour = GetForegroundColour();
        SetForegroundColour(m_hover_colour);
        Refresh();
    }
}

void spClickableText::OnLeave(wxMouseEvent&) {
    if (m_truncated) UnsetToolTip();
    if (m_hover_colour.IsOk()) {
        SetForegroundColour(m_saved_colour);
        Refresh();
    }
}

void spClickableText::OnLeftDown(wxMouseEvent&) {
    wxCommandEvent event(wxEVT_BUTTON, GetId());
    event.SetEventObject(this);
    GetEventHandler()->ProcessEvent(event);
}
