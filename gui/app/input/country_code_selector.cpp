#include "input/country_code_selector.h"

#include <wx/combobox.h>
#include <wx/wxcrt.h>
#include <wx/xrc/xmlres.h>

#include "brand/global_settings.h"
#include "core/country_codes.h"
#include "core/gui_signals.h"
#include "core/string_resource.h"
#include "core/xrc_ids.h"
#include "input/deferred_selection.h"

namespace {

wxString DigitsOf(const wxString& text) {
    wxString digits;
    for (const wxUniChar c : text) {
        if (c >= '0' && c <= '9') digits += c;
    }
    return digits;
}

}  // namespace

// The code stays selected only while the user works in the box: a
// selection left behind would show highlighted beside the number field.
void spCountryCodeSelector::OnFocusLost(wxFocusEvent& event) {
    if (m_combo) m_combo->SelectNone();
    event.Skip();
}

spCountryCodeSelector::spCountryCodeSelector() {
    GetGuiSignals().m_sig_country_code.connect(
        sigc::mem_fun(*this, &spCountryCodeSelector::SetCodeText));
    Bind(spEVT_DEFERRED_SELECTION, &spCountryCodeSelector::OnDeferredSelection, this);
}

spCountryCodeSelector::~spCountryCodeSelector() {
    if (m_combo) {
        m_combo->Unbind(wxEVT_COMBOBOX, &spCountryCodeSelector::OnSelected, this);
        m_combo->Unbind(wxEVT_CHAR, &spCountryCodeSelector::OnKey, this);
        m_combo->Unbind(wxEVT_KEY_DOWN, &spCountryCodeSelector::OnKey, this);
        m_combo->Unbind(wxEVT_KEY_UP, &spCountryCodeSelector::OnKey, this);
        m_combo->Unbind(wxEVT_KILL_FOCUS, &spCountryCodeSelector::OnFocusLost, this);
    }
}

bool spCountryCodeSelector::Init(wxWindow* parent) {
    m_combo =
        parent ? dynamic_cast<wxComboBox*>(parent->FindWindow(XRCID(xrc_id::kComboBoxCountryCode)))
               : nullptr;
    if (m_combo == nullptr) return false;
    m_combo->Bind(wxEVT_COMBOBOX, &spCountryCodeSelector::OnSelected, this);
    m_combo->Bind(wxEVT_CHAR, &spCountryCodeSelector::OnKey, this);
    m_combo->Bind(wxEVT_KEY_DOWN, &spCountryCodeSelector::OnKey, this);
    m_combo->Bind(wxEVT_KEY_UP, &spCountryCodeSelector::OnKey, this);
    m_combo->Bind(wxEVT_KILL_FOCUS, &spCountryCodeSelector::OnFocusLost, this);

    const spStringResource& strings = GetStringResource();
    const auto entries =
        BuildCountryList([&strings](const wxString& id) { return strings.Get(id); });
    m_combo->Freeze();
    m_combo->Clear();
    for (const spCountryEntry& entry : entries) m_combo->Append(entry.text);
    m_combo->Thaw();
    SetCountryCodeTable(entries);
    // The drop-down's width is left to the toolkit: GTK offers no width for
    // a combo box's list and draws it as wide as the box or its widest item,
    // whichever is more (the best width); it never draws it narrower, so a
    // list cut to the box's minimum width cannot be had.

    m_combo->SetValue(GetGlobalSettings()->Get("DEFAULT_COUNTRY_CODE"));
    return true;
}

void spCountryCodeSelector::SetCodeText(const wxString& text) {
    if (m_combo) m_combo->SetValue(text);
}

int spCountryCodeSelector::GetCount() const {
    return m_combo ? static_cast<int>(m_combo->GetCount()) : 0;
}

wxString spCountryCodeSelector::ItemText(int index) const {
    if (index < 0 || index >= GetCount()) return wxString();
    return m_combo->GetString(index);
}

wxString spCountryCodeSelector::GetCountryName(int index) const {
    return CountryNamePart(ItemText(index));
}

wxString spCountryCodeSelector::GetCodeDigits(int index) const {
    return DigitsOf(ItemText(index));
}

wxString spCountryCodeSelector::GetCountryNameByCode(const wxString& code) const {
    const long number = country_detail::LeadingNumber(code);
    const std::vector<int>& table = GetCountryCodeTable();
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i] == number) return GetCountryName(static_cast<int>(i));
    }
    return wxString();
}

void spCountryCodeSelector::KeepDigits() {
    if (m_combo) m_combo->SetValue(DigitsOf(m_combo->GetValue()));
}

wxString spCountryCodeSelector::GetCode() {
    if (m_combo == nullptr) return wxString();
    KeepDigits();
    return m_combo->GetValue();
}

wxString spCountryCodeSelector::GetSelectedCountryName() {
    if (m_combo == nullptr) return wxString();
    const wxString code = GetCode();
    if (code.empty()) return wxString();
    if (m_last_selected == -1) {
        return code == GetGlobalSettings()->Get("DEFAULT_COUNTRY_CODE")
                   ? GetGlobalSettings()->Get("DEFAULT_COUNTRY")
                   : wxString();
    }
    long number = 0;
    const std::vector<int>& table = GetCountryCodeTable();
    if (!code.ToLong(&number) || m_last_selected >= static_cast<int>(table.size()) ||
        table[m_last_selected] != number) {
        return wxString();
    }
    return GetCountryName(m_last_selected);
}

void spCountryCodeSelector::OnSelected(wxCommandEvent& event) {
    m_last_selected = event.GetInt();
    wxCommandEvent deferred(event);
    deferred.SetEventType(spEVT_DEFERRED_SELECTION);
    AddPendingEvent(deferred);
}

void spCountryCodeSelector::OnDeferredSelection(wxCommandEvent& /*event*/) {
    KeepDigits();
}

void spCountryCodeSelector::OnKey(wxKeyEvent& event) {
    // A letter with Ctrl or Alt is a shortcut (Ctrl+A selects all, Ctrl+C
    // copies), not type-ahead. The toolkit also reports the characters of a
    // text put into the box as typed ones; while this handler puts a
    // country's text there, they are not the user's.
    if (event.ControlDown() || event.AltDown() || m_changing_text) {
        event.Skip();
        return;
    }
    const int key = event.GetEventType() == wxEVT_CHAR && event.GetUnicodeKey() != WXK_NONE
                        ? static_cast<int>(event.GetUnicodeKey())
                        : event.GetKeyCode();
    if (key > 0 && key < WXK_START && wxIsalpha(static_cast<wxChar>(key))) {
        if (event.GetEventType() == wxEVT_CHAR) {
            const wxString letter = wxString(static_cast<wxChar>(key)).Lower();
            int found = wxNOT_FOUND;
            for (int i = 0; i < GetCount(); ++i) {
                const wxString item = m_combo->GetString(i);
                if (!item.empty() && item.Left(1).Lower() == letter) {
                    found = i;
                    break;
                }
            }
            m_changing_text = true;
            m_combo->SetSelection(found);
            if (found != wxNOT_FOUND) KeepDigits();
            m_changing_text = false;
        } else if (event.GetEventType() == wxEVT_KEY_DOWN) {
            // The toolkit makes the character of a key only when its
            // key-down goes on; the character is then taken above and never
            // reaches the box as text.
            event.Skip();
        }
        return;
    }
    if (key > 0 && key < WXK_START && wxIspunct(static_cast<wxChar>(key))) return;
    event.Skip();
}
