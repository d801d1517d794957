/*
 * Runs the main window's number box, a combo box whose drop-down holds recent numbers, with each
 * item carrying its entry as client data. Init finds the box, caps its length and, when history is
 * saved, loads the list from the settings slots. Each dialled number or call goes to the top,
 * replacing a matching item and dropping the bottom one when the list is full, and the whole list
 * is then written back. A selection is handled one event later, after the box has finished
 * updating its text. Dial-pad digits and focus requests arrive as signals.
 */
#include "input/input_box_handler.h"

#include <algorithm>

#include <wx/clntdata.h>
#include <wx/combobox.h>
#include <wx/xrc/xmlres.h>

#include "brand/global_settings.h"
#include "core/country_codes.h"
#include "core/gui_signals.h"
#include "core/settings_access.h"
#include "core/xrc_ids.h"
#include "dialstring/dial_string.h"
#include "input/deferred_selection.h"

namespace {

// The country code and number carried by a list item.
class spRecentNumberData : public wxClientData {
  public:
    explicit spRecentNumberData(const spRecentEntry& entry) : m_entry(entry) {}
    spRecentEntry m_entry;
};

}  // namespace

// True for the minimal dialer without a keypad; pad digits are then not put into this box.
bool UsesPlainNumberField() {
    const spGlobalSettings* brand = GetGlobalSettings();
    return brand->Get("DIALER_TYPE") == "minimal" && brand->Get("KEYPAD") != "true";
}

spInputBoxHandler::spInputBoxHandler() {
    spGuiSignals& hub = GetGuiSignals();
    hub.m_sig_digit.connect(sigc::mem_fun(*this, &spInputBoxHandler::OnDigit));
    hub.m_sig_focus_number_input.connect(sigc::mem_fun(*this, &spInputBoxHandler::OnFocusInput));
    Bind(spEVT_DEFERRED_SELECTION, &spInputBoxHandler::OnDeferredSelection, this);
}

spInputBoxHandler::~spInputBoxHandler() {
    if (m_combo) m_combo->Unbind(wxEVT_COMBOBOX, &spInputBoxHandler::OnSelected, this);
}

int spInputBoxHandler::ListSize() const {
    // Clamped to the number of settings slots (0 to SID_RECENT_NUMBER_LAST -
    // SID_RECENT_NUMBER_FIRST + 1), so a larger setting never reads or writes past the last slot.
    const long size = SettingInt(SID_RECENT_NUMBER_DROPDOWN_SIZE);
    return static_cast<int>(
        std::clamp<long>(size, 0, SID_RECENT_NUMBER_LAST - SID_RECENT_NUMBER_FIRST + 1));
}

bool spInputBoxHandler::RecentCalls() const {
    return SettingBool(SID_SHOW_CALL_LENGTH);
}

bool spInputBoxHandler::Init(wxWindow* main_window) {
    m_combo =
        main_window
            ? dynamic_cast<wxComboBox*>(main_window->FindWindow(XRCID(xrc_id::kComboBoxInputBox)))
            : nullptr;
    if (m_combo == nullptr) return false;
    m_combo->Bind(wxEVT_COMBOBOX, &spInputBoxHandler::OnSelected, this);
    m_combo->SetMaxLength(SettingInt(SID_MAX_PHONE_NO_CHARS));
    // Without saved call history the list starts empty.
    if (!SettingBool(SID_SAVE_CALL_HISTORY)) return true;
    Load();
    return true;
}

wxString spInputBoxHandler::GetNumber() const {
    return m_combo ? NumberOfLabel(m_combo->GetValue()) : wxString();
}

spRecentEntry* spInputBoxHandler::EntryAt(unsigned int index) const {
    // nullptr for an index past the end, for a box without client objects, or for an item without
    // data.
    if (!m_combo || index >= m_combo->GetCount() || !m_combo->HasClientObjectData()) return nullptr;
    auto* data = static_cast<spRecentNumberData*>(m_combo->GetClientObject(index));
    return data ? &data->m_entry : nullptr;
}

void spInputBoxHandler::Load() {
    const bool recent_calls = RecentCalls();
    // Slot i is setting SID_RECENT_NUMBER_FIRST + i; a slot whose text does not parse adds no
    // item, so the list may hold fewer items than slots.
    for (int i = 0; i < ListSize(); ++i) {
        wxString stored;
        g_settings.GetString(SID_RECENT_NUMBER_FIRST + i, stored, false);
        if (const auto entry = ParseRecentEntry(stored, recent_calls)) {
            m_combo->Append(entry->label, new spRecentNumberData(*entry));
        }
    }
}

void spInputBoxHandler::Save() {
    // On a computer that other people use nothing dialled is written down.
    if (!SettingBool(SID_SAVE_CALL_HISTORY) || SettingBool(SID_COMPUTER_SHARED)) return;
    const bool recent_calls = RecentCalls();
    // Every slot up to the list size is written; slots past the last item get an empty string,
    // which clears numbers dropped from the list.
    for (int i = 0; i < ListSize(); ++i) {
        const spRecentEntry* entry = EntryAt(i);
        g_settings.SetString(SID_RECENT_NUMBER_FIRST + i,
                             entry ? StoredRecentEntry(*entry, recent_calls) : wxString(), false);
    }
}

void spInputBoxHandler::DropOverflow() {
    const unsigned int size = static_cast<unsigned int>(ListSize());
    // Deletes the bottom item when the list is already at its size, making room for one on top;
    // e.g. with size 10 and 10 items, 9 are left.
    if (m_combo->GetCount() > 0 && m_combo->GetCount() >= size) {
        m_combo->Delete(m_combo->GetCount() - 1);
    }
}

void spInputBoxHandler::InsertTop(const spRecentEntry& entry) {
    m_combo->Insert(entry.label, 0, new spRecentNumberData(entry));
    m_combo->SetValue(wxString());
}

bool spInputBoxHandler::AddDialledNumber(const wxString& dial_string,
                                         const wxString& contact_name) {
    if (m_combo == nullptr) return false;
    const wxString digits = NormalizeDialString(dial_string);
    m_combo->Freeze();
    spRecentEntry entry = DialledNumberEntry(dial_string, contact_name);
    // Searches from the bottom for an item whose number part (the text before the first '|')
    // normalizes to the same digits and removes only the first one found; when no contact name is
    // given, that item's '|' part is carried onto the new label.
    for (int i = static_cast<int>(m_combo->GetCount()) - 1; i >= 0; --i) {
        const wxString label = m_combo->GetString(i);
        if (NormalizeDialString(label.BeforeFirst('|')) != digits) continue;
        const int bar = label.Find('|');
        if (contact_name.empty() && bar != wxNOT_FOUND) entry.label += "  " + label.Mid(bar);
        m_combo->Delete(i);
        break;
    }
    DropOverflow();
    InsertTop(entry);
    m_combo->Thaw();
    Save();
    // True while the list still has room below its size.
    return static_cast<int>(m_combo->GetCount()) < ListSize();
}

bool spInputBoxHandler::AddRecentCall(const wxString& number, const wxString& location,
                                      const wxString& country_code, std::int64_t duration_seconds,
                                      const wxString& duration_text, const wxString& date,
                                      const wxString& cost) {
    if (m_combo == nullptr) return false;
    const wxString digits = NormalizeDialString(number);
    // A number without digits adds nothing but is reported as handled.
    if (digits.empty()) return true;
    const bool recent_calls = RecentCalls();
    for (int i = static_cast<int>(m_combo->GetCount()) - 1; i >= 0; --i) {
        const spRecentEntry* entry = EntryAt(i);
        if (!entry || entry->number != digits || entry->country_code != country_code) continue;
        // Only the bottom-most item with the same number and country code is looked at; with
        // recent calls shown, an item holding four or more '|' is kept beside the new one,
        // otherwise it is removed.
        if (!recent_calls || m_combo->GetString(i).Freq('|') < 4) m_combo->Delete(i);
        break;
    }
    m_combo->Freeze();
    spRecentEntry entry;
    entry.label = RecentCallLabel(number, location, country_code, duration_text, date, cost,
                                  duration_seconds);
    entry.country_code = country_code;
    entry.number = digits;
    DropOverflow();
    InsertTop(entry);
    m_combo->Thaw();
    Save();
    return static_cast<int>(m_combo->GetCount()) < ListSize();
}

void spInputBoxHandler::ClearRecentNumbers() {
    if (m_combo == nullptr) return;
    // The typed text survives clearing the list; every slot is emptied even when saving is turned
    // off.
    const wxString kept = m_combo->GetValue();
    m_combo->Clear();
    for (int i = 0; i < ListSize(); ++i) {
        g_settings.SetString(SID_RECENT_NUMBER_FIRST + i, wxString(), false);
    }
    m_combo->SetValue(kept);
}

void spInputBoxHandler::OnSelected(wxCommandEvent& event) {
    wxCommandEvent deferred(event);
    deferred.SetEventType(spEVT_DEFERRED_SELECTION);
    AddPendingEvent(deferred);
}

void spInputBoxHandler::OnDeferredSelection(wxCommandEvent& event) {
    if (m_combo == nullptr) return;
    // With recent calls shown, the selected item's entry gives the number. When the brand allows a
    // country choice, its code goes to the country box (only if it is empty or valid) and the box
    // keeps the number; otherwise code and number are joined in the box.
    if (RecentCalls()) {
        const int index = m_combo->GetSelection();
        const spRecentEntry* entry = index == wxNOT_FOUND ? nullptr : EntryAt(index);
        if (entry == nullptr) return;
        if (GetGlobalSettings()->Get("COUNTRY_CHOICE") != "0") {
            if (entry->country_code.empty() || IsValidCountryCode(entry->country_code)) {
                GetGuiSignals().m_sig_country_code.emit(entry->country_code);
            }
            m_combo->SetValue(entry->number);
        } else {
            m_combo->SetValue(entry->country_code + entry->number);
        }
        return;
    }
    // Otherwise a label such as "+44 1234" is split: blank at 3, code "44"; if that code is valid
    // it goes to the country box and the box keeps "1234". "+44" alone leaves the box empty, and
    // an invalid code keeps the whole text.
    wxString text = NumberOfLabel(event.GetString());
    if (text.StartsWith("+")) {
        const int blank = text.Find(' ');
        const size_t c = blank == wxNOT_FOUND ? text.length() : static_cast<size_t>(blank);
        const wxString code = text.Mid(1, c - 1);
        if (c > 1 && IsValidCountryCode(code)) {
            GetGuiSignals().m_sig_country_code.emit(code);
            text = blank == wxNOT_FOUND ? wxString() : text.Mid(c + 1);
        }
    }
    m_combo->SetValue(text);
}

void spInputBoxHandler::OnDigit(char digit) {
    if (m_combo == nullptr || UsesPlainNumberField()) return;
    long from = 0, to = 0;
    // Replaces the selected text, or inserts at the caret when nothing is selected, and puts the
    // caret after the digit; e.g. a selection 2..5 becomes one digit at 2, with the caret at 3.
    m_combo->GetSelection(&from, &to);
    m_combo->Replace(from, to, wxString(digit));
    m_combo->SetFocus();
    m_combo->SetInsertionPoint(from + 1);
}

void spInputBoxHandler::OnFocusInput() {
    if (m_combo == nullptr) return;
    m_combo->SetFocus();
    // The caret goes to the end so typing continues the number.
    m_combo->SetInsertionPointEnd();
}
