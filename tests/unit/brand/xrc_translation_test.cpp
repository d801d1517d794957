/*
 * Checks that string values loaded from an XRC resource pass through whatever wxTranslations
 * object is active. MessageCatalogue builds a gettext catalogue in memory, and MemoryLoader hands
 * it out for any domain. The file is loaded once untranslated, then again after a Spanish
 * catalogue is installed. TearDown removes the catalogue again.
 */
#include <wx/arrstr.h>
#include <wx/translation.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "brand/xrc_string_map.h"
#include "brand_fixture.h"

namespace {

// A message catalogue in the binary gettext form, built in memory.
std::string MessageCatalogue(const std::vector<std::pair<std::string, std::string>>& entries) {
    // The entry with an empty original comes first; it is the catalogue header and declares the
    // translations to be UTF-8.
    std::vector<std::pair<std::string, std::string>> all = {
        {"", "Content-Type: text/plain; charset=UTF-8\n"}};
    all.insert(all.end(), entries.begin(), entries.end());
    const std::uint32_t count = static_cast<std::uint32_t>(all.size());
    // The header is seven 32-bit words, 28 bytes, and each table holds a length and an offset for
    // every string. With one entry, count is 2, the translation table starts at 44 and the texts
    // at 60.
    const std::uint32_t originals = 28;
    const std::uint32_t translations = originals + 8 * count;
    std::uint32_t text_offset = translations + 8 * count;
    std::vector<std::uint32_t> header = {0x950412de, 0, count, originals, translations, 0, 0};
    std::vector<std::uint32_t> original_table, translation_table;
    std::string texts;
    for (const auto& entry : all) {
        original_table.push_back(static_cast<std::uint32_t>(entry.first.size()));
        original_table.push_back(text_offset + static_cast<std::uint32_t>(texts.size()));
        // Lengths leave out the NUL appended after each text, and offsets count from the start of
        // the catalogue.
        texts += entry.first + '\0';
    }
    for (const auto& entry : all) {
        translation_table.push_back(static_cast<std::uint32_t>(entry.second.size()));
        translation_table.push_back(text_offset + static_cast<std::uint32_t>(texts.size()));
        texts += entry.second + '\0';
    }
    std::string bytes;
    for (const auto* table : {&header, &original_table, &translation_table}) {
        for (std::uint32_t word : *table) bytes.append(reinterpret_cast<const char*>(&word), 4);
    }
    return bytes + texts;
}

class MemoryLoader : public wxTranslationsLoader {
  public:
    explicit MemoryLoader(std::string catalogue) : m_catalogue(std::move(catalogue)) {}
    // The requested language is ignored, so every domain gets the same catalogue. The buffer wraps
    // m_catalogue's bytes without owning them, which is why the loader keeps the string.
    wxMsgCatalog* LoadCatalog(const wxString& domain, const wxString&) override {
        return wxMsgCatalog::CreateFromData(
            wxScopedCharBuffer::CreateNonOwned(m_catalogue.data(), m_catalogue.size()), domain);
    }
    wxArrayString GetAvailableTranslations(const wxString&) const override {
        wxArrayString languages;
        languages.Add("es");
        return languages;
    }

  private:
    std::string m_catalogue;
};

class XrcTranslationTest : public BrandFixture {
  protected:
    void TearDown() override {
        // Clears the global translations object so that later tests load strings untranslated.
        wxTranslations::Set(nullptr);
        BrandFixture::TearDown();
    }
};

TEST_F(XrcTranslationTest, ValuesPassThroughTheActiveCatalogue) {
    const std::string file =
        WriteFile("strings.xrc",
                  "<resource>"
                  "<object class=\"wxString\" name=\"IDS_CALL\">Call</object>"
                  "<object class=\"wxString\" name=\"IDS_OTHER\">Untranslated</object>"
                  "</resource>");
    spStringMap before;
    ASSERT_TRUE(LoadXrcStringMap(file, before));
    EXPECT_EQ(before["IDS_CALL"], "Call");

    auto* translations = new wxTranslations;
    wxTranslations::Set(translations);
    translations->SetLoader(new MemoryLoader(MessageCatalogue({{"Call", "Llamar"}})));
    translations->SetLanguage("es");
    ASSERT_TRUE(translations->AddCatalog("strings"));

    spStringMap after;
    ASSERT_TRUE(LoadXrcStringMap(file, after));
    EXPECT_EQ(after["IDS_CALL"], "Llamar");
    // A string with no entry in the catalogue keeps its source text.
    EXPECT_EQ(after["IDS_OTHER"], "Untranslated");
}

}  // namespace
