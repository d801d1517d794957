#pragma once

#include <wx/string.h>

class wxWindow;

// Opens a web address in the browser or a local file in its application;
// when nothing could be started (no browser here, or a target refused),
// a message tells the user so and names the address or file.
void OpenOrTell(wxWindow* parent, const wxString& target);
