#pragma once

#include <cstdint>

#include <wx/string.h>

// Texts of the main window's call face: the dial string composed from the
// typed number and the country code, durations, credit left, and the
// termination group of a failed call.

struct spDialComposition {
    wxString dial_string;
    wxString dialled_country_code;
    // The country-code box is to be told this code (set_country_code).
    bool set_country_code = false;
    wxString country_code_text;
};

// The prefix rewriting of brands that format calls; cc is the code in the
// country-code box.
spDialComposition FormatCallNumber(const wxString& number, const wxString& cc, bool country_choice);

// The dial string of the dial button: the number as typed in the minimal
// layout without keypad, the prefix rewriting when format_call is set,
// else "+", the code (1 when none is chosen), a blank and the number.
spDialComposition ComposeDialString(const wxString& number, const wxString& cc, bool plain_number,
                                    bool format_call, bool country_choice);

// A called number as the screens show it: "+", the country code, a blank
// and the national number ("+1 1002"), or "+" and the digits when no
// country code starts them; the number as given when it holds no digits.
wxString FormatCalledNumber(const wxString& number);

// "1:02:05" from one hour on, else "01:05".
wxString FormatDuration(std::int64_t seconds);

// Whole minutes of credit left after seconds of talk; "500+" when the
// service gave no limit (seconds_left -1).
wxString FormatMinutesLeft(std::int64_t seconds_left, std::int64_t seconds);

// The group 1-9 of the termination message for a SIP status code.
int TerminationGroup(int sip_code);

// The status text id that a SIP code gives when the call status chose
// none: ringing, busy, failed, or "".
wxString StatusTextForSipCode(int sip_code);
