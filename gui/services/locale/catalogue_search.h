#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

// Where message catalogues are looked for: where the toolkit's own file
// loader looks, so that catalogues laid out for it are found. The prefixes
// are the program's catalogue folder, then the toolkit's standard ones (the
// program's resource folder, the installation's share/locale, $LC_PATH, the
// toolkit's share/locale). Under a prefix, a language's catalogue of a
// domain is <prefix>/<lang>/LC_MESSAGES/<domain>.mo (the standard layout),
// else <prefix>/<lang>/<domain>.mo.

// The prefixes in the order they are searched, folder first, none twice.
wxArrayString CatalogueSearchPrefixes(const wxString& folder);

// The first catalogue of domain for lang under the prefixes; "" when none.
wxString FindCatalogue(const wxArrayString& prefixes, const wxString& lang, const wxString& domain);

// The languages (folder names under a prefix) that have a catalogue of
// domain, in the order of the prefixes.
wxArrayString CatalogueLanguages(const wxArrayString& prefixes, const wxString& domain);
