// A message catalogue: what the check lets through, the toolkit reads
// without harm.
#include <wx/arrstr.h>
#include <wx/init.h>
#include <wx/translation.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "locale/catalogue_check.h"

namespace {

// Offers the input as the Spanish catalogue of every domain, checked as
// start-up checks it.
class InputLoader : public wxTranslationsLoader {
  public:
    explicit InputLoader(std::string_view bytes) : m_bytes(bytes) {}
    wxMsgCatalog* LoadCatalog(const wxString& domain, const wxString&) override {
        if (!CatalogueProblem(m_bytes).empty()) return nullptr;
        return wxMsgCatalog::CreateFromData(
            wxScopedCharBuffer::CreateNonOwned(m_bytes.data(), m_bytes.size()), domain);
    }
    wxArrayString GetAvailableTranslations(const wxString&) const override {
        wxArrayString languages;
        languages.push_back("es");
        return languages;
    }

  private:
    std::string_view m_bytes;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static wxInitializer init;
    wxTranslations translations;
    translations.SetLoader(new InputLoader({reinterpret_cast<const char*>(data), size}));
    translations.SetLanguage("es");
    if (translations.AddCatalog("fuzz")) (void)translations.GetTranslatedString("Call failed");
    return 0;
}
