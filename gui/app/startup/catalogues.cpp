#include "startup/catalogues.h"

#include <wx/translation.h>

#include "core/language_folders.h"

bool UseCatalogues(const wxString& code, const wxString& folder) {
    auto* translations = new wxTranslations;
    wxTranslations::Set(translations);  // the toolkit owns it from here
    translations->SetLanguage(code);
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(folder);
    const bool language_catalogue = translations->AddCatalog(code);
    const bool messages_catalogue = translations->AddCatalog("messages");
    const bool loaded = language_catalogue && messages_catalogue;
    UseLanguageFolders(loaded ? code : wxString());
    return loaded;
}
