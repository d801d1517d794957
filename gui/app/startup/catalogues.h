#pragma once

#include <wx/string.h>

// Makes the program's texts come from the catalogues of the language with
// this code, <code>.mo (the layout's labels) and messages.mo (the string
// resource), in the standard layout <folder>/<code>/LC_MESSAGES/ or in
// <folder>/<code>/, else where the toolkit's own search finds them
// (locale/catalogue_search.h). The C library's locales play no part: a
// system without the language's locale still shows its texts. A catalogue
// is checked before the toolkit reads it: a damaged one is logged and not
// loaded. True when both catalogues loaded; the toolkit keeps them either
// way. The language's own copies of pictures and pages are used with its
// catalogues, the common ones without.
bool UseCatalogues(const wxString& code, const wxString& folder);
