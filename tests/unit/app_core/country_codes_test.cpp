#include <gtest/gtest.h>

#include "wx_printers.h"

#include <map>

#include "core/country_codes.h"

namespace {

wxString Latin1(const char* bytes) {
    return wxString(bytes, wxConvISO8859_1);
}

std::vector<spCountryEntry> BuildFrom(const std::map<wxString, wxString>& resource) {
    return BuildCountryList([&](const wxString& id) {
        auto it = resource.find(id);
        return it == resource.end() ? wxString() : it->second;
    });
}

TEST(FoldCountryName, FoldsLatin1LettersAndLowerCases) {
    EXPECT_EQ(FoldCountryName(Latin1("\xc5land Islands (358)")), "aland islands (358)");
    EXPECT_EQ(FoldCountryName(Latin1("C\xf4te d'Ivoire")), "cote d'ivoire");
    EXPECT_EQ(FoldCountryName(Latin1("\xd8\xf8\xd1\xe7\xdd\xfd")), "ooncyy");
    // Characters without a base letter stay (then lower-case as they do).
    EXPECT_EQ(FoldCountryName(Latin1("\xd7\xdf\xf7")), Latin1("\xd7\xdf\xf7"));
    EXPECT_EQ(FoldCountryName(wxString('x', 1200)).length(), 999u);
}

TEST(CountryList, SortsByFoldedNameAndKeepsTheFirstOfDuplicates) {
    const auto entries = BuildFrom({
        {"ID_COUNTRY_NAME_001", "Zambia (260)"},
        {"ID_COUNTRY_NAME_002", Latin1("\xc5land Islands (358)")},
        {"ID_COUNTRY_NAME_003", "Albania (355)"},
        {"ID_COUNTRY_NAME_004", "ALBANIA (355)"},  // folds like 003: dropped
        {"ID_COUNTRY_NAME_005", "Nowhere"},        // no code: skipped
        {"ID_COUNTRY_NAME_006", "Somewhere ()"},   // no code: skipped
        {"ID_COUNTRY_NAME_007", "Zone 2 (44)"},
        {"ID_COUNTRY_NAME_009", "After the gap (1)"},  // after the end of the list
    });
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].text, Latin1("\xc5land Islands (358)"));
    EXPECT_EQ(entries[1].text, "Albania (355)");
    EXPECT_EQ(entries[2].text, "Zambia (260)");
    EXPECT_EQ(entries[3].code, 44);
}

TEST(CountryList, ItemParts) {
    EXPECT_EQ(CountryNamePart("Zone 2 (44)"), "Zone 2");
    EXPECT_EQ(CountryNamePart("(44)"), "");
    EXPECT_EQ(CountryNamePart("A(44)"), "");
    EXPECT_EQ(CountryNamePart("No code"), "");
    EXPECT_EQ(CountryCodeDigits("Zone 2 (44)"), "44");
    EXPECT_EQ(CountryCodeDigits("Saint Kitts (1 869)"), "1869");
}

TEST(IsValidCountryCode, AnswersFromTheTable) {
    EXPECT_FALSE(IsValidCountryCode("44"));  // table not built yet
    SetCountryCodeTable(BuildFrom({{"ID_COUNTRY_NAME_001", "United Kingdom (44)"},
                                   {"ID_COUNTRY_NAME_002", "Barbados (1246)"},
                                   {"ID_COUNTRY_NAME_003", "Nowhere"}}));
    EXPECT_EQ(GetCountryCodeTable().size(), 2u);
    EXPECT_TRUE(IsValidCountryCode("44"));
    EXPECT_TRUE(IsValidCountryCode("044"));
    EXPECT_TRUE(IsValidCountryCode("1246"));
    EXPECT_TRUE(IsValidCountryCode("+44"));
    EXPECT_FALSE(IsValidCountryCode("4"));
    EXPECT_FALSE(IsValidCountryCode(""));
    EXPECT_FALSE(IsValidCountryCode("0"));
    EXPECT_FALSE(IsValidCountryCode("abc"));
    SetCountryCodeTable({});
}

}  // namespace
