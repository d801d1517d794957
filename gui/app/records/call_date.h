#pragma once

#include <ctime>
#include <optional>

#include <wx/string.h>

// Dates of the call records. Stored dates always carry the English month
// abbreviations and AM/PM, whatever the language, so that a file written
// under one language reads back under another; files written with the
// current locale's names (older files) still read through the fallback.

struct spRecordDate {
    wxString time;  // "%d %b %I:%M %p": 05 Mar 02:30 PM
    wxString year;  // "%Y"
};

// Month 0-11 of an abbreviated name: the English names first, then the
// current locale's (case-sensitive). None when neither matches.
std::optional<int> GetMonthIndex(const wxString& name);

// The service's date ("Sat, 05 Mar 2011 19:30:00 GMT", always UTC) as a
// point in time; none when it cannot be read.
std::optional<std::time_t> ParseServiceDate(const wxString& text);

// The record fields of a point in time, in local time.
spRecordDate FormatRecordDate(std::time_t when);

// The point in time of a record's time and year fields read as local time;
// none when the fields do not form a date.
std::optional<std::time_t> ParseRecordDate(const wxString& time, const wxString& year);

// Whether a record is to be kept: its date is later than now minus the days
// to keep. A record whose date cannot be read is kept: it is never dropped
// for a reason its owner cannot see. Fewer than 0 days keep every record,
// more than the 32-bit range count as its end.
bool IsWithinDaysToKeep(const wxString& time, const wxString& year, long days_to_keep,
                        std::time_t now);
// The same for a record's date already read (ParseRecordDate).
bool IsWithinDaysToKeep(std::optional<std::time_t> date, long days_to_keep, std::time_t now);
