#include "password/password_keys.h"

namespace {

// Defaults of the brand values, used until the brand settings provide them.
const char kDefaultAppName[] = "SIP SoftPhone";
const char kDefaultPasswordKey[] = "4kTw2Hn9";

spKeyTextSource g_mac_address;
spKeyTextSource g_app_name;
spKeyTextSource g_password_key;

wxString Ask(const spKeyTextSource& source, const char* fallback) {
    return source ? source() : wxString(fallback);
}

}  // namespace

void SetMacAddressSource(spKeyTextSource source) {
    g_mac_address = std::move(source);
}
void SetAppNameSource(spKeyTextSource source) {
    g_app_name = std::move(source);
}
void SetPasswordKeySource(spKeyTextSource source) {
    g_password_key = std::move(source);
}

wxString MachineBoundKeyText() {
    return Ask(g_mac_address, "") + Ask(g_app_name, kDefaultAppName);
}

wxString PasswordFixedKeyText() {
    return Ask(g_password_key, kDefaultPasswordKey);
}
