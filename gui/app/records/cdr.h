#pragma once

#include <wx/string.h>

// One finished call as the call records keep it; every field is display text.
struct spCDR {
    wxString number;      // position in the list, 1 the oldest; rewritten by the list
    wxString time;        // local "05 Mar 02:30 PM", English month and AM/PM
    wxString year;        // "2011"
    wxString location;    // destination the service reported
    wxString tel_number;  // dialled number as the service reported it
    wxString amount;      // cost text
    wxString duration;    // "01:05" or "1:02:05"

    bool operator==(const spCDR&) const = default;
};
