/*
 * Turns what a user types into a string the engine can dial, and splits numbers into a country
 * code and a national part. All functions except DialPadLetterToDigit first normalise their input
 * to digits, "*" and "#", mapping letters through the brand's dial-pad mapping. The call prefix
 * and the set of known country codes come from the dial-string sources.
 */
#include "dialstring/dial_string.h"

#include <algorithm>

#include <wx/wxcrt.h>

#include "dialstring/dial_string_sources.h"

namespace {

constexpr size_t kMaxCountryCodeDigits = 4;
// Returned for a letter the mapping does not cover; callers compare against it to drop the letter.
const wxUniChar kNoDigit = ' ';

bool IsDialCharacter(wxUniChar c) {
    return (c >= '0' && c <= '9') || c == '*' || c == '#';
}

wxUniChar LetterToDigit(wxUniChar letter, const wxString& mapping) {
    // The first place the lower-cased letter appears is used, and the digit is the character after
    // the next colon. With "abc:2def:3", 'E' is found at 6, the colon at 8, and the result is '3'.
    const size_t at = mapping.find(wxUniChar(wxTolower(letter)));
    if (at == wxString::npos) {
        return kNoDigit;
    }
    const size_t colon = mapping.find(':', at + 1);
    if (colon == wxString::npos || colon + 1 >= mapping.length()) {
        return kNoDigit;
    }
    return mapping[colon + 1];
}

size_t CountryCodeLength(const wxString& digits) {
    // The longest candidate is tried first. With the codes 1 and 1242 known, "12425551234" gives
    // 1242 rather than 1.
    for (size_t n = std::min(digits.length(), kMaxCountryCodeDigits); n > 0; --n) {
        if (IsKnownCountryCode(digits.Left(n))) {
            return n;
        }
    }
    return 0;
}

}  // namespace

wxUniChar DialPadLetterToDigit(wxUniChar letter, const wxString& mapping) {
    return LetterToDigit(letter, mapping.empty() ? DialPadLetterMapping() : mapping);
}

wxString NormalizeDialString(const wxString& text) {
    const wxString mapping = DialPadLetterMapping();
    wxString digits;
    for (wxUniChar c : text) {
        if (IsDialCharacter(c)) {
            digits += c;
        } else if (wxIsalpha(c)) {
            const wxUniChar digit = LetterToDigit(c, mapping);
            if (digit != kNoDigit) {
                digits += digit;
            }
        }
    }
    return digits;
}

wxString MakeDialString(const wxString& text) {
    const wxString digits = NormalizeDialString(text);
    const wxString prefix = InternationalCallPrefix();
    // An empty prefix matches every string, so with no prefix set the normalised digits come back
    // unchanged.
    if (digits.StartsWith("*") || digits.StartsWith(prefix)) {
        return digits;
    }
    // This is checked after the prefix test, so under the prefix "00" such a number has already
    // been returned as it is. Under "011", "0049301234" becomes "01149301234".
    if (digits.StartsWith("00")) {
        return prefix + digits.Mid(2);
    }
    // Under "011", "12125550100" stays as typed, while "4930123" becomes "0114930123".
    if (digits.StartsWith("1") && prefix.StartsWith("011")) {
        return digits;
    }
    return prefix + digits;
}

wxString GetCountryCode(const wxString& number) {
    const wxString digits = NormalizeDialString(number);
    // Both functions use the same split, so the country code followed by the national number
    // equals the normalised input.
    return digits.Left(CountryCodeLength(digits));
}

wxString GetNationalNumber(const wxString& number) {
    const wxString digits = NormalizeDialString(number);
    return digits.Mid(CountryCodeLength(digits));
}
