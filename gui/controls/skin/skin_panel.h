#pragma once
// The panel every screen is built on: it can carry a skin image, drawn at
// its alignment, over which the controls on it paint the part under them.
// Layout files name it "wxPanel"; its own class name keeps it apart from
// the toolkit's panel in the class registry.
#include <wx/bitmap.h>
#include <wx/panel.h>

class spSkinPanel : public wxPanel {
  public:
    spSkinPanel() = default;
    spSkinPanel(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL,
                const wxString& name = wxPanelNameStr) {
        Create(parent, id, pos, size, style, name);
    }

    void SetBackgroundBitmap(const wxBitmap& image, int alignment);
    const wxBitmap& GetBackgroundBitmap() const { return m_background; }
    int GetAlignment() const { return m_alignment; }

    // Where the skin's top-left corner goes in a client area of that size.
    wxPoint GetImagePosition(const wxSize& client) const;
    // Fills the client area with the background colour and draws the skin.
    void DrawBackground(wxDC& dc, const wxSize& client) const;

  private:
    void OnEraseBackground(wxEraseEvent& event);

    wxBitmap m_background;
    int m_alignment = wxALIGN_CENTER;

    wxDECLARE_DYNAMIC_CLASS(spSkinPanel);
    wxDECLARE_EVENT_TABLE();
};

// Draws, at (0, 0) of dc, the part of the parent panel's skin that lies under
// the control. False when there is no skin or the control is not wholly on it.
bool DrawSkinUnder(const wxWindow& control, wxDC& dc);
