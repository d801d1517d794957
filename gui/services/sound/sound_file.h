#pragma once
// Sound files named by settings.
#include <wx/string.h>

// The path held by a text setting (its default when use_default is set),
// made absolute against the program's folder when it is relative.
void ResolveSoundFile(wxString& out, int setting_id, bool use_default);
