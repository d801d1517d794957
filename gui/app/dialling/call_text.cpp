/*
 * Turns a typed number and country code into the dial string and country-code box update, and
 * formats durations, credit left, called numbers and call-status texts. ComposeDialString is the
 * entry point for the dial button and defers to FormatCallNumber for brands that rewrite prefixes.
 * The remaining functions are independent helpers that map numbers to display strings or status
 * ids.
 */
#include "dialling/call_text.h"

#include <algorithm>
#include <initializer_list>

#include "dialstring/dial_string.h"

spDialComposition FormatCallNumber(const wxString& number, const wxString& cc,
                                   bool country_choice) {
    spDialComposition result;
    // The order of these tests matters: "0111" and "0011" must come before "011", "001" and "00",
    // which they also start with.
    if (number.StartsWith("0111")) {
        // The first three characters are dropped and no "+" is added; "0111234" becomes "1234".
        result.dial_string = number.Mid(3);
    } else if (number.StartsWith("0011")) {
        result.dial_string = number.Mid(4);
    } else if (number.StartsWith("011")) {
        result.dial_string = number;
    } else if (number.StartsWith("001")) {
        result.dial_string = number.Mid(2);
    } else if (number.StartsWith("00")) {
        // "0044207" becomes "+44207".
        result.dial_string = "+" + number.Mid(2);
    } else if (cc.empty() && country_choice) {
        result.dial_string = "+" + number;
    } else if (number.StartsWith("*") || number.StartsWith("#") || number.StartsWith("+") ||
               number.length() <= 3) {
        result.dial_string = number;
    } else if (country_choice) {
        result.dial_string = "+" + cc + number;
        result.dialled_country_code = cc;
    } else {
        result.dial_string = "+" + number;
        // The country-code box is flagged for update, but country_code_text stays empty.
        result.set_country_code = true;
    }
    return result;
}

spDialComposition ComposeDialString(const wxString& number, const wxString& cc, bool plain_number,
                                    bool format_call, bool country_choice) {
    if (plain_number) {
        spDialComposition result;
        result.dial_string = number;
        return result;
    }
    if (format_call) return FormatCallNumber(number, cc, country_choice);
    spDialComposition result;
    wxString code = cc;
    if (code.empty()) {
        // With no code chosen, 1 is used and the box is told to show it.
        code = "1";
        result.set_country_code = true;
        result.country_code_text = code;
    }
    if (number.StartsWith("*")) {
        result.dial_string = number;
        // A "*" code is dialled as typed and the box is cleared; "2079" with code "44" would
        // instead give "+44 2079".
        result.set_country_code = true;
        result.country_code_text.clear();
    } else {
        result.dial_string = "+" + code + " " + number;
        result.dialled_country_code = code;
    }
    return result;
}

wxString FormatDuration(std::int64_t seconds) {
    const std::int64_t hours = seconds / 3600;
    const std::int64_t rest = seconds % 3600;
    if (hours != 0) {
        // 3725 seconds gives hours 1 and rest 125, so "1:02:05".
        return wxString::Format("%lld:%02lld:%02lld", static_cast<long long>(hours),
                                static_cast<long long>(rest / 60),
                                static_cast<long long>(rest % 60));
    }
    // Under an hour only minutes and seconds show: 65 gives "01:05".
    return wxString::Format("%02lld:%02lld", static_cast<long long>(rest / 60),
                            static_cast<long long>(rest % 60));
}

wxString FormatMinutesLeft(std::int64_t seconds_left, std::int64_t seconds) {
    if (seconds_left == -1) return "500+";
    // Negative values other than -1 show 0. With 600 seconds left and 90 talked, 510 / 60 gives
    // "8".
    const std::int64_t left =
        seconds_left < 0 ? 0 : std::max<std::int64_t>(seconds_left - seconds, 0);
    return wxString::Format("%lld", static_cast<long long>(left / 60));
}

int TerminationGroup(int sip_code) {
    static const std::initializer_list<int> kGroups[] = {
        {400, 405, 406, 415, 423, 493, 501, 505, 513, 401, 407},
        {402},
        {403},
        {404, 482, 483, 484, 485, 488, 603, 604, 606},
        {480},
        {487},
        {486},
        {502, 504, 600},
        {408, 487, 491, 503},
    };
    // Groups are searched in order and the first match wins, so 487 gives 6 even though the last
    // group lists it too; codes in no group give 1.
    for (int group = 0; group < 9; ++group) {
        for (const int code : kGroups[group]) {
            if (code == sip_code) return group + 1;
        }
    }
    return 1;
}

wxString StatusTextForSipCode(int sip_code) {
    // 486 is tested before the general 400-and-up failure; codes below 400 other than 180 and 183
    // give no text.
    if (sip_code == 180 || sip_code == 183) return "ID_STR_CALL_STATUS_RINGING";
    if (sip_code == 486) return "ID_STR_CALL_STATUS_BUSY";
    if (sip_code >= 400) return "ID_STR_CALL_STATUS_FAILED";
    return wxString();
}

wxString FormatCalledNumber(const wxString& number) {
    const wxString digits = NormalizeDialString(number);
    if (digits.empty()) return number;
    const wxString cc = GetCountryCode(digits);
    // The country code's digits are split off the front: "+", the code, a blank and the rest.
    return cc.empty() ? "+" + digits : "+" + cc + " " + digits.Mid(cc.length());
}
