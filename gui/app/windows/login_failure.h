#pragma once

#include <wx/string.h>

// The string id that tells the user why a login failed, from the SIP code and
// reason the engine reported.
const char* LoginFailureTextId(int code, const wxString& reason);
