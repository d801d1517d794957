#pragma once

#include <sigc++/sigc++.h>
#include <wx/event.h>
#include <wx/string.h>
#include <wx/weakref.h>

#include <wx/combobox.h>
class wxWindow;

// The main window's country-code box: the list of countries from the string
// resource, its text kept to the digits of a calling code, type-ahead by
// the first letter of a country. Fills the program-wide code table that
// IsValidCountryCode reads.
class spCountryCodeSelector : public wxEvtHandler, public sigc::trackable {
  public:
    spCountryCodeSelector();
    ~spCountryCodeSelector() override;

    // Finds ID_COMBOBOX_COUNTRY_CODE in parent and fills it; false without it.
    bool Init(wxWindow* parent);

    void SetCodeText(const wxString& text);
    int GetCount() const;
    wxString GetCountryName(int index) const;
    wxString GetCodeDigits(int index) const;
    wxString GetCountryNameByCode(const wxString& code) const;
    // The box's text reduced to its digits ("" without a box).
    wxString GetCode();
    // The country the code in the box stands for, "" when that is not known.
    wxString GetSelectedCountryName();

  private:
    void OnSelected(wxCommandEvent& event);
    void OnDeferredSelection(wxCommandEvent& event);
    void OnKey(wxKeyEvent& event);
    void OnFocusLost(wxFocusEvent& event);
    void KeepDigits();
    wxString ItemText(int index) const;

    // The box belongs to the window; it may go first.
    wxWeakRef<wxComboBox> m_combo;
    int m_last_selected = -1;
    bool m_changing_text = false;
};
