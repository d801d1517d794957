#pragma once

#include <wx/string.h>

// The build number as the program shows and sends it: the first run of
// decimal digits in the brand value, without leading zeros; "5060" when the
// value holds no digit or only zeros.
wxString NormaliseBuildNumber(const wxString& value);
