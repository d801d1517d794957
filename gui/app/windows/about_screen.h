#pragma once

#include <sigc++/sigc++.h>
#include <wx/string.h>

class wxDialog;
class wxWindow;

// The About dialog ("AboutScreen"): product name, version and picture.
class spAboutScreenHandler : public sigc::trackable {
  public:
    spAboutScreenHandler();
    ~spAboutScreenHandler();

    void Show(wxWindow* parent);
    void Close(const wxString& screen_name);
    wxDialog* GetDialog() const { return m_dialog; }

  private:
    wxDialog* m_dialog = nullptr;
};
