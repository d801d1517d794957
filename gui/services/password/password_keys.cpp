/*
 * Gives the credential cipher its machine-bound and fixed key texts, from a MAC-address source set
 * at run time and the brand's settings; without settings these fall back to the MAC text alone and
 * to empty.
 */
#include "password/password_keys.h"

#include "brand/global_settings.h"

namespace {

std::function<wxString()> g_mac_address;

}  // namespace

void SetMacAddressSource(std::function<wxString()> source) {
    g_mac_address = std::move(source);
}

wxString MachineBoundKeyText() {
    const wxString mac = g_mac_address ? g_mac_address() : wxString();
    const spGlobalSettings* brand = GetGlobalSettings();
    return brand != nullptr ? mac + brand->GetAppName() : mac;
}

wxString PasswordFixedKeyText() {
    const spGlobalSettings* brand = GetGlobalSettings();
    return brand != nullptr ? brand->GetPasswordCipherKey() : wxString();
}
