#pragma once
// A staircase of bars lit in proportion to a value; a click sets the value.
#include <wx/control.h>

class spAudioScale : public wxControl {
  public:
    spAudioScale() = default;

    bool Create(wxWindow* parent, wxWindowID id, int range = 10,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = 0, const wxValidator& validator = wxDefaultValidator,
                const wxString& name = "spAudioScale");

    void SetValue(int value, bool notify);
    int GetValue() const { return m_value; }
    int GetRange() const { return m_range; }
    void SetBarGap(int pixels);
    void SetSteps(int count);
    void SetBarColour(const wxColour& colour);
    void SetShadowColour(const wxColour& colour);
    int GetBarGap() const { return m_bar_gap; }
    int GetSteps() const { return m_steps; }
    const wxColour& GetBarColour() const { return m_bar_colour; }
    const wxColour& GetShadowColour() const { return m_shadow_colour; }
    bool IsHovering() const { return m_hovering; }

    bool AcceptsFocus() const override { return false; }
    bool SetBackgroundColour(const wxColour& colour) override;
    void Command(wxCommandEvent&) override {}

    // The value a click at x sets, on a control w pixels wide.
    int ValueAt(int x, int width) const;
    // The percentage shown while hovered.
    int GetShownPercent() const;
    // Paints the scale into dc as onto a client area of that size.
    void Draw(wxDC& dc, const wxSize& size) const;

  private:
    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent&) {}
    void OnEnter(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);

    int m_range = 0;
    int m_value = 0;
    int m_steps = 10;
    int m_bar_gap = 1;
    wxColour m_bar_colour = *wxGREEN;
    wxColour m_shadow_colour = *wxLIGHT_GREY;
    bool m_hovering = false;

    wxDECLARE_DYNAMIC_CLASS(spAudioScale);
    wxDECLARE_EVENT_TABLE();
};
