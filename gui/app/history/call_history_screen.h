#pragma once

#include <sigc++/sigc++.h>
#include <wx/string.h>

class wxDialog;
class wxScrolledWindow;
class wxSizer;
class wxWindow;

// The modal list of the logged-in account's finished calls, newest first,
// built anew from the call records at every opening and destroyed when it
// closes. One instance lives with the main window.
class spCallHistoryScreenHandler : public sigc::trackable {
  public:
    // Connects the hub's show-call-history and close-screen signals.
    spCallHistoryScreenHandler();

    // Builds the dialog, shows it modally and destroys it once it closes.
    void Show(wxWindow* parent);
    // "CallHistoryScreen" ends the open dialog's modal loop; Show then
    // destroys it. Any other name leaves it open.
    void CloseByName(const wxString& screen_name);

    // Finds, depth-first in item order, the sizer that holds the window
    // named "ID_STATIC_COUNT_LABEL" and keeps it as the rows sizer.
    bool FindRowsSizer(wxSizer* sizer);

  private:
    void SetTexts(wxDialog& dialog);
    void AddRows(wxScrolledWindow* panel);

    wxDialog* m_dialog = nullptr;
    wxSizer* m_rows_sizer = nullptr;
    wxWindow* m_account_label = nullptr;
    wxWindow* m_message_label = nullptr;
};
