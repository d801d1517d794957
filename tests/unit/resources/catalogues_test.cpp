/*
 * Checks the shipped translation catalogues with the wxWidgets loader. English and Spanish must
 * each have both .mo files. Spanish must translate every program string and layout text, and its
 * program strings must keep the printf conversions their arguments need. Translated country
 * entries must keep their codes. Translations() mirrors start-up by registering the locale folder
 * as a lookup prefix; each test then adds the domain it needs and queries GetTranslatedString,
 * where a null result means the text has no translation.
 */
#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/intl.h>
#include <wx/translation.h>
#include <wx/xml/xml.h>

#include <memory>
#include <regex>
#include <set>
#include <vector>

#include "resource_files.h"

using namespace resources_test;

namespace {

// The catalogues of one language, found the way start-up finds them: the
// locale folder as lookup prefix, catalogues by domain name.
std::unique_ptr<wxTranslations> Translations(const std::string& lang) {
    // The prefix is process-wide and must be set before AddCatalog searches for files.
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(
        wxString::FromUTF8(ResourcePath("locale")));
    auto translations = std::make_unique<wxTranslations>();
    translations->SetLanguage(wxString::FromUTF8(lang));
    return translations;
}

class Catalogues : public ::testing::Test {
  protected:
    // As a member, the initializer keeps wxWidgets initialised for the whole of each test body.
    wxInitializer init_;
};

// Start-up adds the catalogue named like the language and "messages", and
// falls back to untranslated texts unless both load.
TEST_F(Catalogues, EachLanguageFolderHoldsBothCatalogues) {
    for (const char* lang : {"en", "es"}) {
        EXPECT_NE(wxLocale::FindLanguageInfo(lang), nullptr) << lang;
        auto translations = Translations(lang);
        // For "es" this checks locale/es/es.mo and locale/es/messages.mo: both must exist on disk
        // and both must load.
        for (const std::string& domain : {std::string(lang), std::string("messages")}) {
            const auto file = ResourcePath("locale/" + std::string(lang) + "/" + domain + ".mo");
            EXPECT_TRUE(wxFileName::FileExists(wxString::FromUTF8(file))) << file;
            EXPECT_TRUE(translations->AddCatalog(wxString::FromUTF8(domain))) << file;
        }
    }
}

TEST_F(Catalogues, SpanishTranslatesEveryProgramTextWithTheSameArguments) {
    auto brand = LoadKeyValueFile(ResourcePath("Settings.xrc"));
    // The strings file is the one the brand file names under STR_RESOURCE_FILENAME, so a renamed
    // strings file is still found.
    auto strings = LoadKeyValueFile(ResourcePath(brand.values["STR_RESOURCE_FILENAME"]));
    auto spanish = Translations("es");
    ASSERT_TRUE(spanish->AddCatalog("messages"));
    // Each fixture row gives a string id and the conversion letters the program passes to it, e.g.
    // "sd" for a text followed by an integer.
    for (const auto& [id, signature] : ReadFixture("string_ids.txt")) {
        const auto& english = strings.values[id];
        // The lookup key is the English text itself, not its id.
        const wxString* translated =
            spanish->GetTranslatedString(wxString::FromUTF8(english), "messages");
        ASSERT_NE(translated, nullptr) << id << ": " << english;
        // The Spanish text may use a leading part of the signature but no other letters and no
        // more of them; see FitsSignature.
        EXPECT_TRUE(FitsSignature(Conversions(translated->utf8_string()), signature))
            << id << ": \"" << translated->utf8_string() << "\" takes " << signature;
    }
}

// Gathers, depth first, the text of every label, title, tooltip and item element below node,
// skipping blank ones because they have nothing to translate.
void CollectLayoutTexts(const wxXmlNode* node, std::vector<wxString>& texts) {
    for (auto* child = node->GetChildren(); child; child = child->GetNext()) {
        if (child->GetType() != wxXML_ELEMENT_NODE) continue;
        const wxString tag = child->GetName();
        const wxString text = child->GetNodeContent();
        if ((tag == "label" || tag == "title" || tag == "tooltip" || tag == "item") &&
            !wxString(text).Trim().empty()) {
            texts.push_back(text);
        }
        // The search also continues inside the elements that matched.
        CollectLayoutTexts(child, texts);
    }
}

// The layout's labels, titles and menu texts are translated through the
// catalogue named like the language.
TEST_F(Catalogues, SpanishTranslatesEveryLayoutText) {
    auto brand = LoadKeyValueFile(ResourcePath("Settings.xrc"));
    std::vector<wxString> texts;
    for (const std::string& file :
         {brand.values["GUI_RESOURCE_FILENAME"], std::string("skin_minimal.xrc")}) {
        wxXmlDocument layout;
        ASSERT_TRUE(layout.Load(wxString::FromUTF8(ResourcePath(file)))) << file;
        CollectLayoutTexts(layout.GetRoot(), texts);
    }
    ASSERT_FALSE(texts.empty());
    auto spanish = Translations("es");
    // Layout texts are looked up in the domain named like the language, not in "messages".
    ASSERT_TRUE(spanish->AddCatalog("es"));
    for (const auto& text : texts) {
        EXPECT_NE(spanish->GetTranslatedString(text, "es"), nullptr) << text.utf8_string();
    }
}

// Translated country entries keep the form the selector reads: a name without
// parentheses, then the same code; and no two fold to the same name.
TEST_F(Catalogues, SpanishCountryNamesKeepTheirCodes) {
    auto strings = LoadKeyValueFile(ResourcePath("strings.xrc"));
    auto spanish = Translations("es");
    ASSERT_TRUE(spanish->AddCatalog("messages"));
    // Group 1 is a name without parentheses and group 2 a code of one to four digits, e.g.
    // "Jamaica (1876)" gives "Jamaica" and "1876".
    const std::regex entry(R"(^([^()]+) \((\d{1,4})\)$)");
    std::set<std::string> names;
    // The list ends at the first missing number.
    for (int k = 1;; ++k) {
        auto it = strings.values.find(wxString::Format("ID_COUNTRY_NAME_%03d", k).utf8_string());
        if (it == strings.values.end()) break;
        const wxString* translated =
            spanish->GetTranslatedString(wxString::FromUTF8(it->second), "messages");
        ASSERT_NE(translated, nullptr) << it->second;
        std::smatch english_parts, spanish_parts;
        const std::string text = translated->utf8_string();
        ASSERT_TRUE(std::regex_match(it->second, english_parts, entry));
        ASSERT_TRUE(std::regex_match(text, spanish_parts, entry)) << text;
        // The dialling code must come through translation unchanged.
        EXPECT_EQ(spanish_parts[2], english_parts[2]) << text;
        EXPECT_TRUE(
            names.insert(wxString::FromUTF8(spanish_parts[1].str()).Lower().utf8_string()).second)
            << text;
    }
    // Guards against the loop stopping early at a gap near the start of the list.
    EXPECT_GE(names.size(), 200u);
}

TEST_F(Catalogues, EnglishKeepsTheTextsAsTheyAre) {
    auto english = Translations("en");
    ASSERT_TRUE(english->AddCatalog("messages"));
    // The English catalogue must hold an entry for this text that maps it to itself; a missing
    // entry would give null rather than the source text.
    const wxString* text = english->GetTranslatedString("Calling", "messages");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(*text, "Calling");
}

}  // namespace
