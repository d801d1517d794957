#pragma once
// An HTML window whose links open in the system's browser; the window itself
// never navigates.
#include <wx/html/htmlwin.h>

class spExtLinkHtmlWindow : public wxHtmlWindow {
  public:
    spExtLinkHtmlWindow() = default;
    spExtLinkHtmlWindow(wxWindow* parent, wxWindowID id = wxID_ANY,
                        const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                        long style = wxHW_DEFAULT_STYLE, const wxString& name = "htmlWindow")
        : wxHtmlWindow(parent, id, pos, size, style, name) {}

    void OnLinkClicked(const wxHtmlLinkInfo& link) override;

  private:
    wxDECLARE_DYNAMIC_CLASS(spExtLinkHtmlWindow);
};
