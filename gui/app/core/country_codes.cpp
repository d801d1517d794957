#include "core/country_codes.h"

#include <algorithm>
#include <climits>
#include <map>

namespace {

std::vector<int> g_country_code_table;

wxUniChar FoldLatin1(wxUniChar c) {
    const auto v = c.GetValue();
    if (v < 192 || v > 255) return c;
    // 192..255: the base letter, or 0 where the character stays as it is
    // (multiplication and division signs, thorn, sharp s, y with diaeresis).
    static const char kBase[] =
        "AAAAAAACEEEEIIII"      // 192..207
        "DNOOOOO\0OUUUUY\0\0"   // 208..223
        "aaaaaaaceeeeiiii"      // 224..239
        "dnooooo\0ouuuuy\0\0";  // 240..255
    const char base = kBase[v - 192];
    return base ? wxUniChar(base) : c;
}

}  // namespace

wxString FoldCountryName(const wxString& text) {
    wxString folded = text.Left(999);
    for (auto it = folded.begin(); it != folded.end(); ++it) *it = FoldLatin1(*it);
    return folded.Lower();
}

wxString CountryNamePart(const wxString& item) {
    const int p = item.Find('(');
    if (p == wxNOT_FOUND || p < 2) return wxString();
    return item.Left(p - 1);
}

wxString CountryCodeDigits(const wxString& item) {
    const int p = item.Find('(', true);
    if (p == wxNOT_FOUND) return wxString();
    wxString digits;
    for (size_t i = p + 1; i < item.length() && item[i] != ')'; ++i)
        if (item[i] >= '0' && item[i] <= '9') digits += item[i];
    return digits;
}

namespace country_detail {

long LeadingNumber(const wxString& text) {
    size_t i = 0;
    while (i < text.length() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.length() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long value = 0;
    for (; i < text.length() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (value > 100000000) return LONG_MAX;  // far beyond any calling code
        value = value * 10 + (text[i].GetValue() - '0');
    }
    return negative ? -value : value;
}

std::vector<spCountryEntry> SortAndDeduplicate(const std::vector<wxString>& texts) {
    std::map<wxString, spCountryEntry> by_folded;  // ordered by folded text
    for (const wxString& text : texts) {
        // An entry without a code in parentheses is listed with code 0.
        const int p = text.Find('(', true);
        const long code = LeadingNumber(p == wxNOT_FOUND ? text : text.Mid(p + 1));
        by_folded.emplace(FoldCountryName(text),
                          spCountryEntry{text, code == LONG_MAX ? 0 : static_cast<int>(code)});
    }
    std::vector<spCountryEntry> entries;
    entries.reserve(by_folded.size());
    for (auto& [folded, entry] : by_folded) entries.push_back(entry);
    return entries;
}

}  // namespace country_detail

void SetCountryCodeTable(const std::vector<spCountryEntry>& entries) {
    std::vector<int> table;
    table.reserve(entries.size());
    for (const auto& entry : entries) table.push_back(entry.code);
    g_country_code_table = std::move(table);
}

const std::vector<int>& GetCountryCodeTable() {
    return g_country_code_table;
}

bool IsValidCountryCode(const wxString& text) {
    // A text without a number reads as 0, the code of entries without one.
    const long number = country_detail::LeadingNumber(text);
    return std::find(g_country_code_table.begin(), g_country_code_table.end(), number) !=
           g_country_code_table.end();
}
