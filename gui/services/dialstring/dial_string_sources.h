#pragma once

#include <functional>

#include <wx/string.h>

// Outside values the dial-string functions use. Each is set once at start-up;
// an unset source gives its default.

// Whether a text of digits is a known country code (default: none is; the
// country table is empty until the country selector is built).
using spCountryCodeCheck = std::function<bool(const wxString&)>;
void SetCountryCodeCheck(spCountryCodeCheck check);

// The international call prefix (default: the setting
// /Settings/InternationalCallPrefix, read trimmed).
void SetInternationalPrefixSource(std::function<wxString()> source);

bool IsKnownCountryCode(const wxString& digits);
wxString InternationalCallPrefix();
// The brand's DIAL_PAD_LETTER_MAPPING.
wxString DialPadLetterMapping();
