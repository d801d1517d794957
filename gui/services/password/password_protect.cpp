/*
 * Wraps the credential cipher for wxString passwords. The password is enciphered with a marker in
 * front of it, and a decipherment is accepted only when the marker comes back.
 */
#include "password/password_protect.h"

#include <string>

#include "password/credential_cipher.h"
#include "password/password_keys.h"

namespace {

// Recognises a correct decipherment; the same in both directions.
constexpr std::string_view kMarker = "Vn5k";

}  // namespace

bool ProtectPassword(const wxString& user_name, const wxString& password, wxString& out) {
    out.clear();
    const std::string secret = password.utf8_string();
    // 28 bytes is the 32-byte field minus the 4-byte marker.
    if (secret.size() > kMaxProtectedPasswordLength) {
        return false;
    }
    std::string hex;
    if (!EncryptCredential(user_name.utf8_string(), MachineBoundKeyText().utf8_string(),
                           std::string(kMarker) + secret, PasswordFixedKeyText().utf8_string(),
                           hex)) {
        return false;
    }
    out = wxString::FromAscii(hex.c_str());
    return true;
}

void UnprotectPassword(const wxString& user_name, const wxString& stored, wxString& out) {
    out.clear();
    const std::string plain =
        DecryptCredential(user_name.utf8_string(), MachineBoundKeyText().utf8_string(),
                          stored.utf8_string(), PasswordFixedKeyText().utf8_string());
    // Without the marker, as after a wrong user, another machine or damaged text, out stays empty.
    if (plain.starts_with(kMarker)) {
        out = wxString::FromUTF8(plain.substr(kMarker.size()));
    }
}
