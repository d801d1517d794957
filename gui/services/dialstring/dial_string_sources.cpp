#include "dialstring/dial_string_sources.h"

#include "settings/setting_ids.h"
#include "settings/settings_store.h"

namespace {

spCountryCodeCheck g_country_code_check;
std::function<wxString()> g_international_prefix;
std::function<wxString()> g_letter_mapping;

}  // namespace

void SetCountryCodeCheck(spCountryCodeCheck check) {
    g_country_code_check = std::move(check);
}

void SetInternationalPrefixSource(std::function<wxString()> source) {
    g_international_prefix = std::move(source);
}

void SetDialPadLetterMappingSource(std::function<wxString()> source) {
    g_letter_mapping = std::move(source);
}

bool IsKnownCountryCode(const wxString& digits) {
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
    return g_letter_mapping ? g_letter_mapping() : wxString();
}
