#include "text/image_list_box.h"

#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/tokenzr.h>

wxIMPLEMENT_DYNAMIC_CLASS(spImageListBox, wxControl);

// clang-format off
wxBEGIN_EVENT_TABLE(spImageListBox, wxControl)
    EVT_PAINT(spImageListBox::OnPaint)
    EVT_LEFT_DOWN(spImageListBox::OnLeftDown)
    EVT_LEFT_DCLICK(spImageListBox::OnLeftDown)
    EVT_KEY_DOWN(spImageListBox::OnKeyDown)
    EVT_SET_FOCUS(spImageListBox::OnFocus)
    EVT_KILL_FOCUS(spImageListBox::OnFocus)
wxEND_EVENT_TABLE()
    // clang-format on

    bool spImageListBox::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                const wxSize& size, long style, const wxValidator& validator,
                                const wxString& name) {
    // The arrow keys belong to the list, not to dialog navigation.
    if (!wxControl::Create(parent, id, pos, size, style | wxWANTS_CHARS, validator, name)) {
        return false;
    }
    m_selection_brush = *wxTheBrushList->FindOrCreateBrush(
        wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT), wxBRUSHSTYLE_SOLID);
    return true;
}

void spImageListBox::Append(const wxBitmap& image, const wxString& label) {
    m_images.push_back(image);
    m_labels.push_back(label);
}

void spImageListBox::SetTextGap(int pixels) {
    if (pixels == m_text_gap) return;
    m_text_gap = pixels;
    Refresh();
}

void spImageListBox::SetCellGap(int pixels) {
    if (pixels == m_cell_gap) return;
    m_cell_gap = pixels;
    Refresh();
}

void spImageListBox::SetLabelAt(int i, const wxString& label) {
    if (i < 0 || i >= GetCount()) return;
    m_labels[i] = label;
    InvalidateBestSize();
    Refresh();
}

void spImageListBox::SetSelection(int index) {
    if (index == m_selection || index < 0 || index >= GetCount()) return;
    m_selection = index;
    Refresh();
    wxCommandEvent event(wxEVT_LISTBOX, GetId());
    event.SetEventObject(this);
    event.SetInt(index);
    GetEventHandler()->ProcessEvent(event);
}

void spImageListBox::Draw(wxDC& dc, int width) {
    const int h0 = m_images.empty() ? 0 : m_images[0].GetHeight();
    const int w0 = m_images.empty() ? 0 : m_images[0].GetWidth();
    const int image_x = w0 < width ? (width - w0) / 2 : 0;
    wxFont font = GetFont();
    font.SetWeight(wxFONTWEIGHT_NORMAL);
    dc.SetFont(font);
    m_cell_tops.clear();
    int y = 0;
    for (int i = 0; i < GetCount(); ++i) {
        m_cell_tops.push_back(y);
        const bool selected = i == m_selection;
        if (selected) {
            dc.SetBrush(m_selection_brush);
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.DrawRectangle(1, y + 1, width - 2, h0 + 2);
            if (m_has_focus) {
                dc.SetBrush(*wxTRANSPARENT_BRUSH);
                dc.SetPen(wxPen(GetForegroundColour(), 1, wxPENSTYLE_DOT));
                dc.DrawRectangle(1, y + 1, width - 2, h0 + 2);
            }
            wxFont bold = font;
            bold.SetWeight(wxFONTWEIGHT_BOLD);
            dc.SetFont(bold);
        }
        if (m_images[i].IsOk()) dc.DrawBitmap(m_images[i], image_x, y + 2, true);
        y += m_text_gap + h0 + 3;
        wxStringTokenizer lines(m_labels[i], "\n", wxTOKEN_RET_EMPTY_ALL);
        while (lines.HasMoreTokens()) {
            const wxString line = lines.GetNextToken();
            if (line.empty()) continue;
            const wxSize extent = dc.GetTextExtent(line);
            dc.DrawText(line, extent.x < width ? (width - extent.x) / 2 : 0, y);
            y += extent.y;
        }
        if (selected) dc.SetFont(font);
        y += m_cell_gap;
    }
}

void spImageListBox::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    Draw(dc, GetClientSize().x);
}

void spImageListBox::OnLeftDown(wxMouseEvent& event) {
    int i = static_cast<int>(m_cell_tops.size()) - 1;
    if (i < 0) return;
    while (i > 0 && event.GetY() < m_cell_tops[i]) --i;
    SetSelection(i);
}

void spImageListBox::OnKeyDown(wxKeyEvent& event) {
    switch (event.GetKeyCode()) {
        case WXK_LEFT:
        case WXK_UP:
            SetSelection(m_selection - 1);
            break;
        case WXK_RIGHT:
        case WXK_DOWN:
            SetSelection(m_selection + 1);
            break;
        case WXK_TAB:
            // The list wants the arrow keys only: Tab and Shift+Tab go on to
            // the dialog's next and previous control.
            Navigate(event.ShiftDown() ? wxNavigationKeyEvent::IsBackward
                                       : wxNavigationKeyEvent::IsForward);
            break;
        default:
            break;
    }
}

void spImageListBox::OnFocus(wxFocusEvent& event) {
    m_has_focus = event.GetEventType() == wxEVT_SET_FOCUS;
    Refresh();
    event.Skip();
}
