/*
 * Renders amounts through a display mask. FormatMagnitude writes the digits of an unsigned number
 * into the mask's placeholders. FormatMoney adds the sign, or uses a plain two-decimal form when
 * there is no mask. FormatRate scales a fractional rate to an integer and widens the mask so that
 * FormatMoney shows its decimals.
 */
#include "core/money_format.h"

#include <cmath>
#include <limits>

namespace {

bool IsPlaceholder(wxUniChar c) {
    return c == '#' || c == '0' || c == '*';
}

wxString FormatMagnitude(uint64_t amount, const wxString& mask) {
    wxString digits = wxString::Format("%llu", static_cast<unsigned long long>(amount));
    size_t placeholders = 0;
    size_t shown_always = 0;
    for (wxUniChar c : mask) {
        if (IsPlaceholder(c)) ++placeholders;
        if (c == '0' || c == '*') ++shown_always;
    }
    // Zeros are added in front so every always-shown position gets a digit: 5 with the mask "0.00"
    // becomes "005" and is shown as "0.05".
    if (digits.length() < shown_always)
        digits.Prepend(wxString('0', shown_always - digits.length()));
    const size_t digit_count = digits.length();

    wxString result;
    size_t k = 1;  // next digit, counted from 1
    for (wxUniChar c : mask) {
        if (IsPlaceholder(c)) {
            if (k == 1) {
                // When there are more digits than placeholders, all the extra leading digits go at
                // the first placeholder: 12345 with "0.00" writes "12" there and gives "123.45".
                if (digit_count > placeholders) {
                    const size_t leading = digit_count - placeholders;
                    if (c != '*') result += digits.Left(leading);
                    k = leading + 1;
                } else if (digit_count < placeholders) {
                    --placeholders;
                    continue;
                }
            }
            // A "*" position moves past its digit without writing it.
            if (c != '*' && k <= digit_count) result += digits[k - 1];
            ++k;
        } else if (c == ',' || c == '.') {
            if (k != 1) result += c;
        } else {
            result += c;
        }
    }
    return result;
}

}  // namespace

wxString FormatMoney(int64_t amount, const wxString& mask) {
    // Without a mask the hundredths are shown as a decimal with two places.
    if (mask.empty()) return wxString::Format("%.2f", static_cast<double>(amount) * 0.01);
    // The magnitude is computed in unsigned arithmetic, so the most negative amount still has one.
    if (amount < 0) return "-" + FormatMagnitude(0 - static_cast<uint64_t>(amount), mask);
    return FormatMagnitude(static_cast<uint64_t>(amount), mask);
}

wxString FormatRate(double value, const wxString& mask) {
    if (mask.empty()) return wxString::Format("%.4f", value);

    // Up to four decimals. A fractional part within 0.0001 of the next whole
    // number is a binary rounding artefact (0.29 * 100 is 28.999...), not a
    // further decimal.
    constexpr double kEpsilon = 0.0001;
    const bool negative = value < 0;
    double v = std::fabs(value);
    int decimals = 0;
    // Example: 0.29 becomes 2.9 and then 28.999..., whose fraction is within 0.0001 of 1, so it
    // stops at two decimals and the integer becomes 29.
    while (decimals < 4) {
        const double fraction = v - std::floor(v);
        if (fraction < kEpsilon || fraction > 1.0 - kEpsilon) break;
        v *= 10;
        ++decimals;
    }
    // A value at or above INT64_MAX / 10 returns the mask itself.
    if (!(v < static_cast<double>(std::numeric_limits<int64_t>::max() / 10))) return mask;
    int64_t integer = static_cast<int64_t>(std::floor(v + kEpsilon));

    wxString widened = mask;
    int separator = widened.Find('.', true);
    if (separator == wxNOT_FOUND) separator = widened.Find(',', true);
    if (separator == wxNOT_FOUND) {
        widened += "." + wxString('0', decimals);
    } else {
        int zeros = 0;
        for (size_t i = separator + 1; i < widened.length(); ++i)
            if (widened[i] == '0') ++zeros;
        // A mask with too few zero decimals gets zeros appended: 0.29 with "0.0" uses "0.00".
        if (zeros < decimals) widened += wxString('0', decimals - zeros);
        // When the mask has more zero decimals than needed, the integer is scaled up to line up
        // with them: 0.5 with "0.000" turns 5 into 500, shown as "0.500".
        for (int extra = decimals; extra < zeros; ++extra) {
            if (integer > std::numeric_limits<int64_t>::max() / 10) break;
            integer *= 10;
        }
    }
    return FormatMoney(negative ? -integer : integer, widened);
}
