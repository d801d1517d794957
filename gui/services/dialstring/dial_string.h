#pragma once

#include <wx/string.h>

// Typed phone numbers to dial strings (0-9, "*" and "#") and their split into
// country code and national number. Run on the GUI thread.

// The character that the letter dials by the mapping (groups of lower-case
// letters each followed by ":" and the character), or " " when it has none.
// An empty mapping means the brand's DIAL_PAD_LETTER_MAPPING.
wxUniChar DialPadLetterToDigit(wxUniChar letter, const wxString& mapping);

// Digits, "*" and "#" stay, letters become what the dial pad gives for them,
// everything else is dropped.
wxString NormalizeDialString(const wxString& text);

// What the engine dials: service codes ("*...") and numbers that already
// carry the international call prefix as they are; "00" becomes the prefix;
// a number starting with 1 stays as it is under a North American prefix
// ("011..."); every other number gets the prefix in front.
wxString MakeDialString(const wxString& text);

// The longest leading run of 1 to 4 digits that is a known country code, or "".
wxString GetCountryCode(const wxString& number);

// The normalised number without its country code; without a known code, the
// whole normalised number.
wxString GetNationalNumber(const wxString& number);
