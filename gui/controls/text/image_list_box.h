#pragma once
// A vertical list of picture-and-caption items with one selected item,
// moved by the arrow keys and the mouse.
#include <wx/bitmap.h>
#include <wx/brush.h>
#include <wx/control.h>

#include <vector>

class spImageListBox : public wxControl {
  public:
    spImageListBox() = default;

    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0,
                const wxValidator& validator = wxDefaultValidator,
                const wxString& name = "spImageListBox");

    void Append(const wxBitmap& image, const wxString& label);
    // Replaces the caption of an existing item (a translation, say).
    void SetLabelAt(int i, const wxString& label);
    void SetTextGap(int pixels);
    void SetCellGap(int pixels);
    void SetSelection(int index);
    int GetSelection() const { return m_selection; }
    int GetCount() const { return static_cast<int>(m_labels.size()); }
    int GetTextGap() const { return m_text_gap; }
    int GetCellGap() const { return m_cell_gap; }
    const wxString& GetLabelAt(int i) const { return m_labels[i]; }
    const std::vector<int>& GetCellTops() const { return m_cell_tops; }

    // Paints the list into dc as onto a client area that wide; records the
    // cell tops. The focus mark is drawn here, not by inverting pixels.
    void Draw(wxDC& dc, int width);

  private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnFocus(wxFocusEvent& event);

    int m_selection = -1;
    int m_text_gap = 3;
    int m_cell_gap = 6;
    wxBrush m_selection_brush;
    std::vector<wxBitmap> m_images;
    std::vector<wxString> m_labels;
    std::vector<int> m_cell_tops;
    bool m_has_focus = false;

    wxDECLARE_DYNAMIC_CLASS(spImageListBox);
    wxDECLARE_EVENT_TABLE();
};
