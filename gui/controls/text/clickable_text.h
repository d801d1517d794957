#pragma once
// A transparent label on the skin that can act as a link: it changes colour
// under the pointer, shortens itself with "..." when it does not fit (showing
// the whole text as a tool tip), and sends a button click when pressed.
#include <wx/control.h>

#include <functional>

class spClickableText : public wxControl {
  public:
    spClickableText() = default;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& label,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = 0, const wxValidator& validator = wxDefaultValidator,
                const wxString& name = "spClickableText");

    void SetLabel(const wxString& label) override;
    wxString GetLabel() const override { return m_label; }
    bool SetFont(const wxFont& font) override;
    bool HasTransparentBackground() override { return true; }
    bool AcceptsFocus() const override { return false; }

    void SetHoverColour(const wxColour& colour);
    const wxColour& GetHoverColour() const { return m_hover_colour; }
    bool IsTruncated() const { return m_truncated; }

    // The text drawn for the label on a control width pixels wide, measuring
    // with measure; truncated tells whether it had to be shortened.
    static wxString FitLabel(const wxString& label, int width,
                             const std::function<int(const wxString&)>& measure, bool& truncated);

    // Paints the label into dc as onto a client area of that size.
    void Draw(wxDC& dc, const wxSize& size);

  protected:
    wxSize DoGetBestSize() const override;

  private:
    void ResizeUnlessFixed();
    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    void OnEnter(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);

    wxString m_label;
    wxColour m_hover_colour;
    wxColour m_saved_colour;
    bool m_truncated = false;

    wxDECLARE_DYNAMIC_CLASS(spClickableText);
    wxDECLARE_EVENT_TABLE();
};
