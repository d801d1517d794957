#include "records/call_date.h"

#include <langinfo.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

namespace {

const std::array<const char*, 12> kEnglishMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

const nl_item kLocaleMonths[12] = {ABMON_1, ABMON_2, ABMON_3, ABMON_4,  ABMON_5,  ABMON_6,
                                   ABMON_7, ABMON_8, ABMON_9, ABMON_10, ABMON_11, ABMON_12};

// Reads the decimal digits at pos, moving pos past them; none without a digit.
std::optional<long> ReadNumber(const wxString& text, size_t& pos) {
    long value = 0;
    const size_t start = pos;
    while (pos < text.length() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 9) {
        value = value * 10 + (text[pos] - '0');
        ++pos;
    }
    if (pos == start) return std::nullopt;
    return value;
}

void SkipBlanks(const wxString& text, size_t& pos) {
    while (pos < text.length() && text[pos] == ' ') ++pos;
}

wxString ReadWord(const wxString& text, size_t& pos) {
    const size_t start = pos;
    while (pos < text.length() && text[pos] != ' ') ++pos;
    return text.Mid(start, pos - start);
}

bool IsLeapYear(long year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(long year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 1 && IsLeapYear(year) ? 29 : kDays[month];
}

bool IsDate(long year, int month, long day) {
    return year >= 1900 && year <= 9999 && day >= 1 && day <= DaysInMonth(year, month);
}

// Hour 0-23 of a 12-hour clock reading with its designator; none when the
// designator is neither form's AM or PM. An empty designator (the old
// files of languages without one) leaves the hour as written.
std::optional<long> To24Hour(long hour, const wxString& designator) {
    if (hour < 1 || hour > 12) return std::nullopt;
    const wxString locale_am = wxString(nl_langinfo(AM_STR));
    const wxString locale_pm = wxString(nl_langinfo(PM_STR));
    if (designator == "PM" || (!locale_pm.empty() && designator == locale_pm)) {
        return hour == 12 ? 12 : hour + 12;
    }
    if (designator == "AM" || (!locale_am.empty() && designator == locale_am)) {
        return hour == 12 ? 0 : hour;
    }
    if (designator.empty()) return hour;
    return std::nullopt;
}

}  // namespace

std::optional<int> GetMonthIndex(const wxString& name) {
    if (name.empty()) return std::nullopt;
    for (int m = 0; m < 12; ++m) {
        if (name == kEnglishMonths[m]) return m;
    }
    for (int m = 0; m < 12; ++m) {
        if (name == wxString(nl_langinfo(kLocaleMonths[m]))) return m;
    }
    return std::nullopt;
}

std::optional<std::time_t> ParseServiceDate(const wxString& text) {
    const int comma = text.Find(',');
    if (comma == wxNOT_FOUND) return std::nullopt;
    size_t pos = comma + 1;
    SkipBlanks(text, pos);
    const auto day = ReadNumber(text, pos);
    SkipBlanks(text, pos);
    const auto month = GetMonthIndex(ReadWord(text, pos));
    SkipBlanks(text, pos);
    const auto year = ReadNumber(text, pos);
    SkipBlanks(text, pos);
    const auto hour = ReadNumber(text, pos);
    if (pos >= text.length() || text[pos] != ':') return std::nullopt;
    ++pos;
    const auto minute = ReadNumber(text, pos);
    if (pos >= text.length() || text[pos] != ':') return std::nullopt;
    ++pos;
    const auto second = ReadNumber(text, pos);
    if (!day || !month || !year || !hour || !minute || !second) return std::nullopt;
    if (!IsDate(*year, *month, *day) || *hour > 23 || *minute > 59 || *second > 60) {
        return std::nullopt;
    }
    std::tm fields{};
    fields.tm_year = static_cast<int>(*year - 1900);
    fields.tm_mon = *month;
    fields.tm_mday = static_cast<int>(*day);
    fields.tm_hour = static_cast<int>(*hour);
    fields.tm_min = static_cast<int>(*minute);
    fields.tm_sec = static_cast<int>(*second);
    return timegm(&fields);
}

spRecordDate FormatRecordDate(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    const int hour12 = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
    spRecordDate date;
    date.time =
        wxString::Format("%02d %s %02d:%02d %s", local.tm_mday, kEnglishMonths[local.tm_mon],
                         hour12, local.tm_min, local.tm_hour < 12 ? "AM" : "PM");
    date.year = wxString::Format("%04d", local.tm_year + 1900);
    return date;
}

std::optional<std::time_t> ParseRecordDate(const wxString& time, const wxString& year_text) {
    size_t pos = 0;
    const auto year = ReadNumber(year_text, pos);
    pos = 0;
    const auto day = ReadNumber(time, pos);
    if (pos >= time.length() || time[pos] != ' ') return std::nullopt;
    ++pos;
    const auto month = GetMonthIndex(ReadWord(time, pos));
    SkipBlanks(time, pos);
    const auto hour = ReadNumber(time, pos);
    if (pos >= time.length() || time[pos] != ':') return std::nullopt;
    ++pos;
    const auto minute = ReadNumber(time, pos);
    if (!year || !day || !month || !hour || !minute) return std::nullopt;
    const auto hour24 = To24Hour(*hour, time.Mid(pos).Strip(wxString::both));
    if (!hour24 || *minute > 59 || !IsDate(*year, *month, *day)) return std::nullopt;

    std::tm fields{};
    fields.tm_year = static_cast<int>(*year - 1900);
    fields.tm_mon = *month;
    fields.tm_mday = static_cast<int>(*day);
    fields.tm_hour = static_cast<int>(*hour24);
    fields.tm_min = static_cast<int>(*minute);
    fields.tm_isdst = -1;
    const std::time_t when = std::mktime(&fields);
    if (when == static_cast<std::time_t>(-1)) return std::nullopt;
    return when;
}

bool IsWithinDaysToKeep(const wxString& time, const wxString& year, long days_to_keep,
                        std::time_t now) {
    return IsWithinDaysToKeep(ParseRecordDate(time, year), days_to_keep, now);
}

bool IsWithinDaysToKeep(std::optional<std::time_t> date, long days_to_keep, std::time_t now) {
    if (!date) return true;
    // Whatever the setting holds, the limit is computed without overflow: a
    // wrapped limit would count every record as expired. A count below none
    // (a damaged settings file) is no count at all, and drops nothing.
    if (days_to_keep < 0) return true;
    const std::int64_t days =
        std::min<long>(days_to_keep, std::numeric_limits<std::int32_t>::max());
    const std::int64_t limit = static_cast<std::int64_t>(now) - days * 24 * 60 * 60;
    return static_cast<std::int64_t>(*date) > limit;
}
