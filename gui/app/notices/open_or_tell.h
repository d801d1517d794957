#pragma once

#include <wx/string.h>

class wxWindow;

// Opens a web address in the browser, a local file in its application or a
// local folder in the file manager; when nothing could be started (none of
// them here, or a target refused), a message tells the user so and names
// the address, file or folder.
void OpenOrTell(wxWindow* parent, const wxString& target);
