#include "skin/skin_panel.h"

#include <wx/dc.h>

wxIMPLEMENT_DYNAMIC_CLASS(spSkinPanel, wxPanel);

// clang-format off
wxBEGIN_EVENT_TABLE(spSkinPanel, wxPanel)
    EVT_ERASE_BACKGROUND(spSkinPanel::OnEraseBackground)
wxEND_EVENT_TABLE()
    // clang-format on

    void spSkinPanel::SetBackgroundBitmap(const wxBitmap& image, int alignment) {
    if (!image.IsSameAs(m_background)) m_background = image;
    m_alignment = alignment;
    Refresh(true);
}

wxPoint spSkinPanel::GetImagePosition(const wxSize& client) const {
    wxPoint at(0, 0);
    if (m_background.GetWidth() < client.x) {
        const int room = client.x - m_background.GetWidth();
        if (m_alignment & wxALIGN_CENTER_HORIZONTAL) {
            at.x = room / 2;
        } else if (m_alignment & wxALIGN_RIGHT) {
            at.x = room;
        }
    }
    if (m_background.GetHeight() < client.y) {
        const int room = client.y - m_background.GetHeight();
        if (m_alignment & wxALIGN_CENTER_VERTICAL) {
            at.y = room / 2;
        } else if (m_alignment & wxALIGN_BOTTOM) {
            at.y = room;
        }
    }
    return at;
}

void spSkinPanel::DrawBackground(wxDC& dc, const wxSize& client) const {
    dc.SetBrush(wxBrush(GetBackgroundColour()));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(wxPoint(0, 0), client);
    dc.DrawBitmap(m_background, GetImagePosition(client), true);
}

void spSkinPanel::OnEraseBackground(wxEraseEvent& event) {
    if (!m_background.IsOk()) {
        event.Skip();
        return;
    }
    if (wxDC* dc = event.GetDC()) DrawBackground(*dc, GetClientSize());
}

bool DrawSkinUnder(const wxWindow& control, wxDC& dc) {
    // Not wxDynamicCast: its macro casts down before it checks, which the
    // undefined-behaviour checker reports for a parent of another class.
    const auto* panel = dynamic_cast<const spSkinPanel*>(control.GetParent());
    if (!panel || !panel->GetBackgroundBitmap().IsOk()) return false;
    const wxBitmap& skin = panel->GetBackgroundBitmap();
    const wxRect under(control.GetPosition(), control.GetSize());
    if (under.IsEmpty() || !wxRect(skin.GetSize()).Contains(under)) return false;
    dc.DrawBitmap(skin.GetSubBitmap(under), 0, 0, false);
    return true;
}
