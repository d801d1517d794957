#include "startup/catalogues.h"

#include <cstring>
#include <string>

#include <wx/ffile.h>
#include <wx/translation.h>

#include "core/language_folders.h"
#include "locale/catalogue_check.h"
#include "locale/catalogue_search.h"
#include "trace/trace_log.h"

namespace {

// Finds a catalogue where the toolkit's own loader would and hands it to
// the toolkit only once it has passed the check: a damaged catalogue is
// logged and left out, and the program runs untranslated instead of
// crashing in the toolkit's reader.
class spCheckedCatalogueLoader : public wxTranslationsLoader {
  public:
    explicit spCheckedCatalogueLoader(const wxString& folder)
        : m_prefixes(CatalogueSearchPrefixes(folder)) {}

    wxMsgCatalog* LoadCatalog(const wxString& domain, const wxString& lang) override {
        const wxString path = FindCatalogue(m_prefixes, lang, domain);
        if (path.empty()) return nullptr;
        std::string bytes;
        std::string problem = Read(path, bytes);
        if (problem.empty()) problem = CatalogueProblem(bytes);
        if (!problem.empty()) {
            trace_print(g_trace_log, TRACE_GUI, TRACE_LEVEL_ESSENTIAL,
                        "GUI::OnInit(), message catalogue '%s' refused: %s.",
                        path.utf8_str().data(), problem.c_str());
            return nullptr;
        }
        // The toolkit's own copy, should it keep the bytes past this call.
        wxCharBuffer data(bytes.size());
        std::memcpy(data.data(), bytes.data(), bytes.size());
        return wxMsgCatalog::CreateFromData(data, domain);
    }

    wxArrayString GetAvailableTranslations(const wxString& domain) const override {
        return CatalogueLanguages(m_prefixes, domain);
    }

  private:
    static std::string Read(const wxString& path, std::string& bytes) {
        wxFFile file(path, "rb");
        if (!file.IsOpened()) return "unreadable";
        const wxFileOffset length = file.Length();
        if (length < 0) return "unreadable";
        if (static_cast<unsigned long long>(length) > kCatalogueMaxBytes) return "too large";
        bytes.resize(static_cast<std::size_t>(length));
        if (file.Read(bytes.data(), bytes.size()) != bytes.size()) return "unreadable";
        return {};
    }

    wxArrayString m_prefixes;
};

}  // namespace

bool UseCatalogues(const wxString& code, const wxString& folder) {
    auto* translations = new wxTranslations;
    wxTranslations::Set(translations);  // the toolkit owns it from here
    translations->SetLoader(new spCheckedCatalogueLoader(folder));
    translations->SetLanguage(code);
    const bool language_catalogue = translations->AddCatalog(code);
    const bool messages_catalogue = translations->AddCatalog("messages");
    const bool loaded = language_catalogue && messages_catalogue;
    UseLanguageFolders(loaded ? code : wxString());
    return loaded;
}
