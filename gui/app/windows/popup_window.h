#pragma once

#include <sigc++/sigc++.h>
#include <wx/string.h>

class wxDialog;
class wxWindow;

// The pop-up message dialog ("PopupWindowScreen"); a plain message box
// stands in when the layout has no pop-up dialog.
class spPopupWindow : public sigc::trackable {
  public:
    spPopupWindow();
    ~spPopupWindow();

    void Show(wxWindow* parent, const wxString& caption, const wxString& message);
    void Close(const wxString& screen_name);
    wxDialog* GetDialog() const { return m_dialog; }

  private:
    wxDialog* m_dialog = nullptr;
};
