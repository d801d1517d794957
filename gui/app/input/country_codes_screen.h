#pragma once

#include <sigc++/sigc++.h>
#include <wx/string.h>

class spCountryCodeSelector;
class wxDialog;
class wxWindow;

// The modal list of every country and its calling code, shown from the
// main window.
class spCountryCodesScreenHandler : public sigc::trackable {
  public:
    spCountryCodesScreenHandler();

    void Show(wxWindow* parent, spCountryCodeSelector* selector);
    void CloseByName(const wxString& screen_name);

  private:
    wxDialog* m_dialog = nullptr;
};
