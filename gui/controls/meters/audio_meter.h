#pragma once
// A level meter of up to ten coloured segments, filled in proportion to its
// value, bottom-up or left-to-right, optionally as thin lines.
#include <wx/brush.h>
#include <wx/control.h>

#include <array>

class spAudioMeter : public wxControl {
  public:
    spAudioMeter();

    bool Create(wxWindow* parent, wxWindowID id, int range = 10,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = 0, const wxValidator& validator = wxDefaultValidator,
                const wxString& name = "spAudioMeter");

    void SetValue(int value);
    int GetValue() const { return m_value; }
    int GetRange() const { return m_range; }
    void SetBarGap(int pixels);
    void SetLineGap(int pixels);
    void SetLine(int pixels);
    int GetBarGap() const { return m_bar_gap; }
    int GetLineGap() const { return m_line_gap; }
    int GetLine() const { return m_line; }

    bool AcceptsFocus() const override { return false; }
    bool SetBackgroundColour(const wxColour& colour) override;
    void Command(wxCommandEvent&) override {}

    // Paints the meter into dc as onto a client area of that size.
    void Draw(wxDC& dc, const wxSize& size) const;

  private:
    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent&) {}

    int m_range = 0;
    int m_value = 0;
    int m_bar_gap = 1;
    int m_line_gap = 0;
    int m_line = 1;
    std::array<wxBrush, 10> m_brushes;

    wxDECLARE_DYNAMIC_CLASS(spAudioMeter);
    wxDECLARE_EVENT_TABLE();
};
