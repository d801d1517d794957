/*
 * Wires the MAC-address source and country-code check into the services; the lambdas reach the
 * adapter and country table only when called.
 */
#include "core/service_sources.h"

#include "core/country_codes.h"
#include "core/voip_handler.h"
#include "dialstring/dial_string_sources.h"
#include "password/password_keys.h"

void InstallProgramCoreSources() {
    SetMacAddressSource([] { return GetVoipHandler().GetMacAddress(); });
    SetCountryCodeCheck([](const wxString& digits) { return IsValidCountryCode(digits); });
}
