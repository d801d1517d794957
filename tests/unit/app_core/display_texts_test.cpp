/*
 * Checks two display helpers. FillTimeForm fills {day}, {month}, {hour}, {hour12}, {minute} and
 * {ampm} from a broken-down time and a space-separated list of month words. LocalCountryName looks
 * up a country name given by the service through the loaded string resource and translation
 * catalogue. The fixture installs its own translations and string resource for each test and
 * removes both in TearDown, so each test's language choice stays local.
 */
#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/translation.h>

#include <ctime>

#include "core/country_names.h"
#include "core/display_time.h"
#include "core/string_resource.h"
#include "wx_printers.h"

namespace {

// Only the fields the forms read are set. tm_mon is zero-based, so month 11 shows as Dec and month
// 0 as Jan.
std::tm At(int day, int month, int hour, int minute) {
    std::tm local{};
    local.tm_year = 125;
    local.tm_mday = day;
    local.tm_mon = month;
    local.tm_hour = hour;
    local.tm_min = minute;
    return local;
}

// In the twelve-hour form, 14:32 becomes "2:32 PM" with the hour unpadded. Hour 0 shows as 12 AM
// and hour 12 as 12 PM. Day and minute are padded to two digits, as is the 24-hour hour ("09").
// Unknown or unclosed placeholders are copied unchanged.
TEST(TimeForms, FillTheFieldsAndLeaveTheRest) {
    const wxString english = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec";
    const wxString spanish = "ene feb mar abr may jun jul ago sep oct nov dic";
    const wxString twelve = "{day} {month} {hour12}:{minute} {ampm}";
    const wxString twenty_four = "{day} {month} {hour}:{minute}";
    const struct {
        std::tm when;
        wxString form;
        wxString months;
        const char* shown;
    } cases[] = {
        {At(13, 11, 14, 32), twelve, english, "13 Dec 2:32 PM"},
        {At(5, 2, 0, 7), twelve, english, "05 Mar 12:07 AM"},
        {At(5, 2, 12, 0), twelve, english, "05 Mar 12:00 PM"},
        {At(13, 11, 14, 32), twenty_four, spanish, "13 dic 14:32"},
        {At(1, 0, 9, 5), twenty_four, spanish, "01 ene 09:05"},
        // A month list that is not twelve words falls back to English.
        {At(1, 0, 9, 5), twenty_four, "ene feb", "01 Jan 09:05"},
        {At(1, 0, 9, 5), "{hour}h{minute} {unknown} {hour", spanish, "09h05 {unknown} {hour"},
    };
    for (const auto& c : cases) EXPECT_EQ(FillTimeForm(c.form, c.when, c.months), c.shown);
}

class CountryNamesTest : public ::testing::Test {
  protected:
    // Removing the string resource and setting no translations keeps one test's language from
    // reaching the next.
    void TearDown() override {
        DeleteStringResource();
        wxTranslations::Set(nullptr);
    }
    // The shipped string file, read through the shipped catalogues of
    // language (none for the file's own English).
    void Load(const char* language) {
        if (language != nullptr) {
            auto* translations = new wxTranslations;
            wxTranslations::Set(translations);
            translations->SetLanguage(language);
            // Catalogues are looked up in a locale folder beside the shipped string file.
            wxFileTranslationsLoader::AddCatalogLookupPathPrefix(
                wxFileName(SHIPPED_STRINGS_FILE).GetPath() + "/locale");
            ASSERT_TRUE(translations->AddCatalog("messages"));
        }
        // The string file is loaded in both branches, after any catalogue is in place.
        ASSERT_TRUE(GetStringResource().Load(SHIPPED_STRINGS_FILE));
    }
};

// "United Kingdom " with a trailing space still translates. A name with no entry, a partial name
// and empty text all come back unchanged.
TEST_F(CountryNamesTest, TheServicesNamesReadInTheInterfaceLanguage) {
    Load("es");
    EXPECT_EQ(LocalCountryName("United States"), "Estados Unidos");
    EXPECT_EQ(LocalCountryName("United Kingdom "), "Reino Unido");
    EXPECT_EQ(LocalCountryName("Atlantis"), "Atlantis");
    EXPECT_EQ(LocalCountryName("United"), "United");
    EXPECT_EQ(LocalCountryName(""), "");
}

TEST_F(CountryNamesTest, EnglishKeepsThem) {
    Load(nullptr);
    EXPECT_EQ(LocalCountryName("United States"), "United States");
}

}  // namespace
