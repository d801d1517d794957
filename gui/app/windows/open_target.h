#pragma once

#include <wx/string.h>

// Opens a web page (http or https only) in the default browser or a local
// document with its default application. False when the target is neither
// or nothing could open it.
bool OpenDocumentOrPage(const wxString& target);
