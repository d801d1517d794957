#pragma once

#include <wx/string.h>
#include <cstdint>

// Amounts and rates shown through the service's display mask: "#" an
// optional digit, "0" a digit always shown, "*" a digit position that
// consumes a digit without showing it, "," and "." separators, any other
// character copied.

// amount in hundredths; a negative amount shows with a leading "-"
wxString FormatMoney(int64_t amount, const wxString& mask);
// value with up to four decimals; the mask is widened to show them
wxString FormatRate(double value, const wxString& mask);
