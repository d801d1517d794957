/*
 * Builds the ordered list of folders under which message catalogues are looked for, and finds
 * catalogues beneath them. CatalogueSearchPrefixes gives the prefixes once each, and FindCatalogue
 * and CatalogueLanguages both walk that list in order, each asking CatalogueIn whether a language
 * folder holds the domain's file in either layout.
 */
#include "locale/catalogue_search.h"

#include <cstdlib>

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

namespace {

// The first occurrence keeps its place, so a prefix that repeats an earlier one does not change
// the search order.
void AddOnce(wxArrayString& prefixes, const wxString& prefix) {
    if (prefixes.Index(prefix) == wxNOT_FOUND) prefixes.Add(prefix);
}

// The catalogue of domain in a language's folder, in either layout; "" when
// neither file exists.
wxString CatalogueIn(const wxString& language_folder, const wxString& domain) {
    // The LC_MESSAGES subfolder is tried first, so when both layouts hold a file the standard one
    // wins.
    for (const wxString& folder :
         {language_folder + wxFILE_SEP_PATH + "LC_MESSAGES", language_folder}) {
        const wxString path = wxFileName(folder, domain, "mo").GetFullPath();
        if (wxFileName::FileExists(path)) return path;
    }
    return {};
}

}  // namespace

wxArrayString CatalogueSearchPrefixes(const wxString& folder) {
    wxArrayString prefixes;
    AddOnce(prefixes, folder);
    const wxStandardPaths& paths = wxStandardPaths::Get();
    AddOnce(prefixes, paths.GetResourcesDir());
    AddOnce(prefixes, paths.GetInstallPrefix() + "/share/locale");
    // Added only when the variable is set; an empty value still lands in the list, where both
    // searches skip it.
    if (const char* lc_path = std::getenv("LC_PATH")) AddOnce(prefixes, lc_path);
    if (const wxString toolkit = wxGetInstallPrefix(); !toolkit.empty())
        AddOnce(prefixes, toolkit + "/share/locale");
    return prefixes;
}

wxString FindCatalogue(const wxArrayString& prefixes, const wxString& lang,
                       const wxString& domain) {
    for (const wxString& prefix : prefixes) {
        if (prefix.empty()) continue;
        const wxString path = CatalogueIn(wxFileName(prefix, lang).GetFullPath(), domain);
        if (!path.empty()) return path;
    }
    return {};
}

wxArrayString CatalogueLanguages(const wxArrayString& prefixes, const wxString& domain) {
    wxArrayString languages;
    for (const wxString& prefix : prefixes) {
        // A missing prefix is skipped before it is opened, and a language found under two prefixes
        // is listed twice.
        if (prefix.empty() || !wxDir::Exists(prefix)) continue;
        wxDir folder(prefix);
        if (!folder.IsOpened()) continue;
        wxString lang;
        for (bool more = folder.GetFirst(&lang, wxString(), wxDIR_DIRS); more;
             more = folder.GetNext(&lang)) {
            // A subfolder counts as a language only if it holds a catalogue of the domain in
            // either layout.
            if (!CatalogueIn(prefix + wxFILE_SEP_PATH + lang, domain).empty())
                languages.push_back(lang);
        }
    }
    return languages;
}
