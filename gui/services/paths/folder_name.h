#pragma once

#include <wx/string.h>

// Names that become one folder level under the user's folders (the brand's
// product name, an account from the service) must stay one level: not
// empty, no "/", no "..", no control characters.
bool IsPlainFolderName(const wxString& name);
