#pragma once

#include <wx/string.h>

// A country name as the user's language writes it: the service names
// destinations as the string file's country list does before translation
// ("United States"); such a name becomes the translated list's name
// ("Estados Unidos"). Any other text, and every name in a language without
// its own list, comes back unchanged.
wxString LocalCountryName(const wxString& name);
