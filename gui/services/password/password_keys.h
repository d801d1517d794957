#pragma once

#include <functional>

#include <wx/string.h>

// Where the stored-password cipher takes its key texts from. Each source is
// set once at start-up; an unset source gives its default.
using spKeyTextSource = std::function<wxString()>;

// The engine's MAC-address text (default: empty).
void SetMacAddressSource(spKeyTextSource source);
// The brand's application name (default: "SIP SoftPhone").
void SetAppNameSource(spKeyTextSource source);
// The brand's fixed key text of 8 characters (default: "4kTw2Hn9").
void SetPasswordKeySource(spKeyTextSource source);

// The machine-bound key text: MAC-address text followed by the application name.
wxString MachineBoundKeyText();
wxString PasswordFixedKeyText();
