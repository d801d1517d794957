#pragma once

#include <cstdint>

#include <sigc++/sigc++.h>
#include <wx/event.h>
#include <wx/string.h>
#include <wx/weakref.h>

#include "dialling/recent_numbers.h"

#include <wx/combobox.h>
#include <wx/textctrl.h>
class wxWindow;

// The number box of the main window (ID_COMBOBOX_INPUT_BOX) with its
// drop-down of recent numbers, kept in the settings when
// /Settings/SaveCallHistory is on. With /Settings/ShowCallLength the list
// holds recent calls with their time, length, place and cost, otherwise
// the dialled numbers.
class spInputBoxHandler : public wxEvtHandler, public sigc::trackable {
  public:
    spInputBoxHandler();
    ~spInputBoxHandler() override;

    bool Init(wxWindow* main_window);
    wxString GetNumber() const;
    bool AddDialledNumber(const wxString& dial_string, const wxString& contact_name);
    bool AddRecentCall(const wxString& number, const wxString& location,
                       const wxString& country_code, std::int64_t duration_seconds,
                       const wxString& duration_text, const wxString& date, const wxString& cost);
    void ClearRecentNumbers();

    void OnDigit(char digit);
    void OnFocusInput();

  private:
    void OnSelected(wxCommandEvent& event);
    void OnDeferredSelection(wxCommandEvent& event);
    void Load();
    void Save();
    void InsertTop(const spRecentEntry& entry);
    void DropOverflow();
    spRecentEntry* EntryAt(unsigned int index) const;
    int ListSize() const;
    bool RecentCalls() const;

    // The box belongs to the window; it may go first.
    wxWeakRef<wxComboBox> m_combo;
};

// Whether the brand's style dials from the plain number field (the minimal
// style without keypad) rather than the drop-down.
bool UsesPlainNumberField();

// The plain number field of the minimal layout without keypad.
class spInputTextboxHandler : public wxEvtHandler, public sigc::trackable {
  public:
    spInputTextboxHandler();
    bool Init(wxWindow* main_window);
    wxString GetNumber() const;
    void Clear();
    void OnDigit(char digit);
    void OnFocusInput();

  private:
    wxWeakRef<wxTextCtrl> m_text;
};

// The twelve pad buttons of the main window, as dial digits on the hub.
class spDialPadHandler : public wxEvtHandler {
  public:
    // Binds the buttons' clicks; the buttons that the layout lacks are skipped.
    void Init(wxWindow* main_window);
    // The digit of a pad button id, 0 for another id.
    static char DigitOfButton(int id);

  private:
    void OnButton(wxCommandEvent& event);
};
