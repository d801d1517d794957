#pragma once

#include <wx/string.h>
#include <vector>

// The country list comes from the string resource: entries
// "ID_COUNTRY_NAME_001", "..._002", ... up to the first missing or empty
// one, each a display name, a blank and the calling code in parentheses.

struct spCountryEntry {
    wxString text;  // the entry as written, shown as the list item
    int code = 0;
};

// Sorting and duplicate key: Latin-1 accented letters folded to their base
// letter, then lower-cased. Texts beyond 999 characters are cut.
wxString FoldCountryName(const wxString& text);

// The name part of an item: the text before the blank that precedes its
// first "("; empty when the "(" is the first or second character or absent.
wxString CountryNamePart(const wxString& item);
// The digits of an item's calling code (the text after its last "("), so
// digits inside the name do not leak into the code.
wxString CountryCodeDigits(const wxString& item);

// Reads the country entries through get_text(id), drops later entries whose
// folded text repeats an earlier one, and orders the rest by folded text. An
// entry without a calling code in parentheses has code 0.
template <typename GetText>
std::vector<spCountryEntry> BuildCountryList(GetText get_text);

// The program-wide code table, item i the code of list item i. Set once
// when the country selector is built; read by IsValidCountryCode.
void SetCountryCodeTable(const std::vector<spCountryEntry>& entries);
const std::vector<int>& GetCountryCodeTable();

// Whether the decimal number at the start of text (optional sign) is a
// code of the table. A text without a number reads as 0.
bool IsValidCountryCode(const wxString& text);

namespace country_detail {
// The decimal number at the start of text (blanks, then an optional sign);
// 0 when there is none, LONG_MAX for one far beyond any calling code.
long LeadingNumber(const wxString& text);
std::vector<spCountryEntry> SortAndDeduplicate(const std::vector<wxString>& texts);
}  // namespace country_detail

template <typename GetText>
std::vector<spCountryEntry> BuildCountryList(GetText get_text) {
    std::vector<wxString> texts;
    for (int k = 1;; ++k) {
        const wxString text = get_text(wxString::Format("ID_COUNTRY_NAME_%03d", k));
        if (text.empty()) break;
        texts.push_back(text);
    }
    return country_detail::SortAndDeduplicate(texts);
}
