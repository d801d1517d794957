#include "brand/build_number.h"

namespace {

bool IsDigit(wxUniChar c) {
    return c >= '0' && c <= '9';
}

}  // namespace

wxString NormaliseBuildNumber(const wxString& value) {
    auto it = value.begin();
    while (it != value.end() && !IsDigit(*it)) ++it;
    while (it != value.end() && *it == '0') ++it;
    wxString digits;
    // The digits are kept as text, so a run longer than an int still reads right.
    while (it != value.end() && IsDigit(*it)) digits += *it++;
    return digits.empty() ? wxString("5060") : digits;
}
