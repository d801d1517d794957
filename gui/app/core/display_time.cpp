/*
 * Formats times for display by filling placeholder forms from the string resource, with English
 * forms and month names used when the resource has none. FormatClock and FormatDayAndClock convert
 * the time to local time and pass the form and the space-separated month list to FillTimeForm.
 * LocalMonthAbbreviation maps an English abbreviation through the same list.
 */
#include "core/display_time.h"

#include <wx/arrstr.h>
#include <wx/tokenzr.h>

#include "core/string_resource.h"

namespace {

const char* const kEnglish[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

wxString Form(const char* id, const char* fallback) {
    const wxString& form = GetStringResource().Get(id);
    // An empty resource text means the language defines no form, so the English fallback is used.
    return form.empty() ? wxString(fallback) : form;
}

wxString FormatLocal(std::time_t when, const char* form_id, const char* fallback) {
    std::tm local{};
    // localtime_r fills this local struct instead of a shared static buffer.
    localtime_r(&when, &local);
    return FillTimeForm(Form(form_id, fallback), local,
                        GetStringResource().Get("ID_STR_MONTH_ABBREVIATIONS"));
}

}  // namespace

wxString FillTimeForm(const wxString& form, const std::tm& local, const wxString& months) {
    const wxArrayString names = wxStringTokenize(months, " ", wxTOKEN_STRTOK);
    // A month outside 0-11 reads as January rather than indexing past either table.
    const int month = local.tm_mon >= 0 && local.tm_mon < 12 ? local.tm_mon : 0;
    // Hour 0 shows as 12 and hour 13 as 1: 0 % 12 is 0, which becomes 12, and 13 % 12 is 1.
    const int hour12 = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
    const std::pair<const char*, wxString> fields[] = {
        {"{day}", wxString::Format("%02d", local.tm_mday)},
        {"{month}", names.size() == 12 ? names[month] : wxString(kEnglish[month])},
        {"{hour12}", wxString::Format("%d", hour12)},
        {"{hour}", wxString::Format("%02d", local.tm_hour)},
        {"{minute}", wxString::Format("%02d", local.tm_min)},
        {"{ampm}", local.tm_hour < 12 ? "AM" : "PM"},
    };
    wxString text;
    // The form is scanned once. Where a field name starts, its value is appended; otherwise one
    // character is copied. Values go only into the output, so a value that contains "{day}" is
    // never expanded again.
    for (size_t pos = 0; pos < form.length();) {
        bool filled = false;
        for (const auto& [name, value] : fields) {
            const wxString field(name);
            if (form.compare(pos, field.length(), field) != 0) continue;
            text += value;
            pos += field.length();
            filled = true;
            break;
        }
        if (!filled) text += form[pos++];
    }
    return text;
}

wxString FormatClock(std::time_t when) {
    return FormatLocal(when, "ID_STR_CLOCK_FORM", "{hour12}:{minute} {ampm}");
}

wxString FormatDayAndClock(std::time_t when) {
    return FormatLocal(when, "ID_STR_DAY_AND_CLOCK_FORM", "{day} {month} {hour12}:{minute} {ampm}");
}

wxString LocalMonthAbbreviation(const wxString& english) {
    const wxArrayString names = wxStringTokenize(
        GetStringResource().Get("ID_STR_MONTH_ABBREVIATIONS"), " ", wxTOKEN_STRTOK);
    // A list that does not have exactly twelve words counts as absent, so the English text is
    // returned.
    if (names.size() != 12) return english;
    for (int month = 0; month < 12; ++month)
        if (english == kEnglish[month]) return names[month];
    return english;
}
