/*
 * Scans the numbered country entries until the first empty untranslated one, compares the trimmed
 * name with each entry's untranslated name part, and returns the matching entry's translated name
 * part.
 */
#include "core/country_names.h"

#include "core/country_codes.h"
#include "core/string_resource.h"

wxString LocalCountryName(const wxString& name) {
    // The name is trimmed so that blanks around it still match; a blank name comes back as given.
    const wxString wanted = name.Strip(wxString::both);
    if (wanted.empty()) return name;
    const spStringResource& texts = GetStringResource();
    for (int k = 1;; ++k) {
        const wxString id = wxString::Format("ID_COUNTRY_NAME_%03d", k);
        const wxString& written = texts.GetUntranslated(id);
        if (written.empty()) break;
        if (CountryNamePart(written) != wanted) continue;
        const wxString local = CountryNamePart(texts.Get(id));
        return local.empty() ? name : local;
    }
    return name;
}
