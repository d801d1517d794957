#pragma once

#include <functional>

#include <wx/string.h>

// The engine's MAC-address text, part of the machine-bound key text. Set once
// the engine is loaded; unset, the MAC part is empty.
void SetMacAddressSource(std::function<wxString()> source);

// The MAC-address text followed by the brand's APP_NAME.
wxString MachineBoundKeyText();
// The brand's PASSWORD_CIPHER_KEY: 8 characters, the third DES key.
wxString PasswordFixedKeyText();
