/*
 * Builds and reads the texts of the number input's recent list. RecentCallLabel lays a call out as
 * fixed-width fields joined by " | ". StoredRecentEntry writes that label alone, or, for a dialled
 * number, the label followed by "|+code|number". ParseRecentEntry splits a stored text on "|" and
 * recovers the code and number from either layout, so writer and reader must change together.
 * NumberOfLabel takes a combo text back to the part before its first "|".
 */
#include "dialling/recent_numbers.h"

#include <wx/arrstr.h>
#include <wx/wxcrt.h>

#include "core/display_time.h"
#include "dialstring/dial_string.h"

namespace {

// Only lengthens: text already at or past the width comes back unchanged, so a caller that needs
// an exact width cuts with Left afterwards.
wxString PadRight(const wxString& text, size_t width) {
    wxString padded = text;
    if (padded.length() < width) padded.append(width - padded.length(), ' ');
    return padded;
}

// No escape character is given, so every "|" splits, including one inside a contact name.
wxArrayString SplitFields(const wxString& text) {
    return wxSplit(text, '|', '\0');
}

wxString AfterFirstPlus(const wxString& text) {
    const int plus = text.Find('+');
    return plus == wxNOT_FOUND ? wxString() : text.Mid(plus + 1);
}

// Gives the two-digit number at the position, or -1 when either character is not a digit or the
// text ends first; "19:29:00" gives 19 at 0, 29 at 3 and 0 at 6.
int DigitValue(const wxString& text, size_t at) {
    if (at + 1 >= text.length() || !wxIsdigit(text[at]) || !wxIsdigit(text[at + 1])) return -1;
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

// The sign, code and number field of a recent call: its last word is the
// number, made only of dial characters.
bool LeadsWithNumber(const wxString& field) {
    // A long-form time field such as " 05 Mar 2011 19:22 GMT " ends in "GMT" and fails here, while
    // a short-form field such as "+44  2071234567 " passes.
    const wxString trimmed = wxString(field).Strip(wxString::trailing);
    const wxString number = trimmed.AfterLast(' ');
    if (number.empty()) return false;
    for (wxUniChar c : number) {
        if (!wxIsdigit(c) && c != '*' && c != '#') return false;
    }
    return true;
}

}  // namespace

wxString RecentCallWhen(const wxString& date, std::int64_t duration_seconds) {
    const int comma = date.Find(',');
    if (comma == wxNOT_FOUND) return wxString();
    const wxString rest = date.Mid(comma + 1);
    // The hours are taken as the two characters before the first colon. For " 05 Mar 2011 19:29:00
    // GMT" after the comma, the colon is at 15, the day part " 05 Mar 2011 " and the time
    // "19:29:00 GMT".
    const int colon = rest.Find(':');
    if (colon == wxNOT_FOUND || colon < 2) return wxString();
    // The service writes English month names; the list shows the user's.
    wxString day_part = rest.Left(colon - 2);
    const wxArrayString words = wxSplit(day_part.Strip(wxString::both), ' ', '\0');
    // Only the first occurrence of the month word is replaced.
    if (words.size() >= 2) day_part.Replace(words[1], LocalMonthAbbreviation(words[1]), false);
    const wxString time = rest.Mid(colon - 2);
    const int hours = DigitValue(time, 0);
    const int minutes = DigitValue(time, 3);
    const int seconds = DigitValue(time, 6);
    // A time without seconds, such as "19:29 GMT", also gives "" here, since the seconds need two
    // digits at 6 and 7.
    if (hours < 0 || minutes < 0 || seconds < 0) return wxString();
    // The start is the end less the duration, wrapped into one day. 19:29:00 less 90 s is 69750 s,
    // shown as 19:22. 00:30:00 less 7200 s is -5400, which becomes 81000, shown as 22:30, while
    // the day part stays as given.
    std::int64_t start = hours * 3600 + minutes * 60 + seconds - duration_seconds;
    start %= 24 * 3600;
    if (start < 0) start += 24 * 3600;
    return day_part +
           wxString::Format("%02d:%02d", static_cast<int>(start / 3600),
                            static_cast<int>(start % 3600 / 60)) +
           " GMT";
}

wxString RecentCallLabel(const wxString& number, const wxString& location,
                         const wxString& country_code, const wxString& duration_text,
                         const wxString& date, const wxString& cost,
                         std::int64_t duration_seconds) {
    // The sign, the code padded to three and the digits padded to ten keep the number column
    // aligned: code "44" and 2071234567 give "+44  2071234567". Without a code the sign is a
    // blank.
    const wxString sign = country_code.empty() ? " " : "+";
    const wxString code = PadRight(country_code, 3);
    const wxString digits = PadRight(NormalizeDialString(number), 10);
    const int comma = date.Find(',');
    // The long form needs a comma with text after it, the same test RecentCallWhen starts with.
    // The place is padded and then cut to exactly 25 characters.
    if (comma != wxNOT_FOUND && static_cast<size_t>(comma) + 1 < date.length()) {
        const wxString place = PadRight(location, 25).Left(25);
        return RecentCallWhen(date, duration_seconds) + " | " + duration_text + " | " + place +
               " | " + sign + code + " " + digits + " | " + cost;
    }
    return sign + code + " " + digits + " | " + duration_text + " | " + location;
}

wxString DialledNumberLabel(const wxString& dial_string, const wxString& contact_name) {
    if (contact_name.empty()) return dial_string;
    return dial_string + "  |  " + contact_name;
}

spRecentEntry DialledNumberEntry(const wxString& dial_string, const wxString& contact_name) {
    spRecentEntry entry;
    entry.label = DialledNumberLabel(dial_string, contact_name);
    const int blank = dial_string.Find(' ');
    // The blank must come after at least one digit. "+44 2071234567" gives code 44, while "+ 123",
    // or a string without a blank, is read as all number.
    if (dial_string.StartsWith("+") && blank > 1) {
        entry.country_code = dial_string.Mid(1, blank - 1);
        entry.number = NormalizeDialString(dial_string.Mid(blank + 1));
    } else {
        entry.number = NormalizeDialString(dial_string);
    }
    return entry;
}

wxString StoredRecentEntry(const spRecentEntry& entry, bool recent_calls) {
    // A recent-call label already carries the code and number, which ParseRecentEntry reads back
    // from its first or fourth field.
    if (recent_calls) return entry.label;
    return entry.label + "|" + (entry.country_code.empty() ? "" : "+") + entry.country_code + "|" +
           entry.number;
}

std::optional<spRecentEntry> ParseRecentEntry(const wxString& stored, bool recent_calls) {
    const wxArrayString fields = SplitFields(stored);
    spRecentEntry entry;
    wxString key_field;
    if (recent_calls) {
        // The short form (a call without a date) leads with the number; the
        // long form leads with the time of the call, which ends in "GMT".
        const bool short_form = fields.size() >= 3 && LeadsWithNumber(fields[0]);
        if (!short_form && fields.size() < 4) return std::nullopt;
        key_field = fields[short_form ? 0 : 3];
        // The number is the last word of the field, and the code is whatever follows the "+"
        // before it. " +44  2071234567 " gives 44 and 2071234567; a field with no "+" gives no
        // code.
        const wxString sign_code_number = wxString(key_field).Strip(wxString::trailing);
        const int last_blank = sign_code_number.Find(' ', true);
        const wxString code_part =
            last_blank == wxNOT_FOUND ? wxString() : sign_code_number.Left(last_blank);
        entry.number =
            last_blank == wxNOT_FOUND ? sign_code_number : sign_code_number.Mid(last_blank + 1);
        entry.country_code = AfterFirstPlus(code_part).Strip(wxString::both);
        entry.label = stored;
    } else {
        // A contact name may hold "|" itself: the code and the number are
        // the last two fields.
        if (fields.size() < 3) return std::nullopt;
        // For the stored "+44 2071234567  |  Name|+44|2071234567", the fields rebuild the label
        // "+44 2071234567  |  Name", with code 44 and number 2071234567.
        const size_t n = fields.size();
        entry.number = fields[n - 1];
        entry.country_code = AfterFirstPlus(fields[n - 2]);
        entry.label = fields[0];
        for (size_t i = 1; i + 2 < n; ++i) entry.label += "|" + fields[i];
        key_field = entry.label;
    }
    // An empty number or key gives no entry; a stored "||", for example, splits into three empty
    // fields and fails here.
    if (key_field.empty() || entry.number.empty()) return std::nullopt;
    return entry;
}

wxString NumberOfLabel(const wxString& label) {
    // For a dialled label, this is the dial string with the contact name dropped.
    return label.BeforeFirst('|').Strip(wxString::both);
}
