#pragma once

#include <ctime>

#include <wx/string.h>

// Times as the screens show them, in the interface language: the string
// resource gives the forms and the month abbreviations, so that a language
// the C library has no locale for still reads right, and every screen shows
// a time the same way.

// Fills a time form: "{day}" the day of the month with two digits,
// "{month}" the month's abbreviation from months (twelve words, January
// first), "{hour}" 00-23, "{hour12}" 1-12 without a leading zero,
// "{minute}" 00-59, "{ampm}" AM or PM; any other text stays as it is.
wxString FillTimeForm(const wxString& form, const std::tm& local, const wxString& months);

// The time of day of a call ("2:30 PM", "14:30").
wxString FormatClock(std::time_t when);

// The day and time of a call in a list of calls ("05 Mar 2:30 PM",
// "05 mar 14:30").
wxString FormatDayAndClock(std::time_t when);

// The interface language's abbreviation of an English one ("Dec" is "dic"
// in Spanish), as the service writes months; any other word unchanged.
wxString LocalMonthAbbreviation(const wxString& english);
