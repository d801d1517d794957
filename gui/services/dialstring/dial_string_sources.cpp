/*
 * Keeps the replaceable sources behind the dial-string functions in two file-level function
 * objects. When those are empty, it falls back to the settings store and the brand values.
 */
#include "dialstring/dial_string_sources.h"

#include "brand/global_settings.h"
#include "settings/setting_ids.h"
#include "settings/settings_store.h"

namespace {

spCountryCodeCheck g_country_code_check;
std::function<wxString()> g_international_prefix;

}  // namespace

void SetCountryCodeCheck(spCountryCodeCheck check) {
    g_country_code_check = std::move(check);
}

void SetInternationalPrefixSource(std::function<wxString()> source) {
    g_international_prefix = std::move(source);
}

bool IsKnownCountryCode(const wxString& digits) {
    // An unset check gives false, so no country code is found and the whole number counts as
    // national.
    return g_country_code_check && g_country_code_check(digits);
}

wxString InternationalCallPrefix() {
    if (g_international_prefix) {
        return g_international_prefix();
    }
    wxString prefix;
    g_settings.GetString(SID_INTERNATIONAL_CALL_PREFIX, prefix, true);
    return prefix;
}

wxString DialPadLetterMapping() {
    const spGlobalSettings* brand = GetGlobalSettings();
    // An empty mapping makes NormalizeDialString drop every letter.
    return brand != nullptr ? brand->GetDialPadLetterMapping() : wxString();
}
