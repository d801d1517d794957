/*
 * Tests the country-table helpers. It covers folding names to lower-case base letters, building a
 * sorted and de-duplicated list from a resource lookup, splitting an item into its name and code,
 * and checking a calling code against the installed table. BuildFrom passes a std::map to
 * BuildCountryList as its lookup function. The validity test installs a global table with
 * SetCountryCodeTable and empties it again at the end, so later tests start with no table.
 */
#include <gtest/gtest.h>

#include "wx_printers.h"

#include <map>

#include "core/country_codes.h"

namespace {

// Each escaped byte is read as one ISO-8859-1 character, so the test texts do not depend on how
// the source file is encoded.
wxString Latin1(const char* bytes) {
    return wxString(bytes, wxConvISO8859_1);
}

// An id that is not in the map answers an empty string. With ID_COUNTRY_NAME_009 absent, this is
// what ends the list before 010.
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
    // A 1200-character input comes back 999 characters long, so the folded result is capped at
    // that length.
    EXPECT_EQ(FoldCountryName(wxString('x', 1200)).length(), 999u);
}

TEST(CountryList, SortsByFoldedNameAndKeepsTheFirstOfDuplicates) {
    // The ids are not in folded-name order, so the expected list can only match if the builder
    // sorts its entries.
    const auto entries = BuildFrom({
        {"ID_COUNTRY_NAME_001", "Zambia (260)"},
        {"ID_COUNTRY_NAME_002", Latin1("\xc5land Islands (358)")},
        {"ID_COUNTRY_NAME_003", "Albania (355)"},
        {"ID_COUNTRY_NAME_004", "ALBANIA (355)"},  // folds like 003: dropped
        {"ID_COUNTRY_NAME_005", "Nowhere"},        // no code: 0
        {"ID_COUNTRY_NAME_006", "Somewhere ()"},   // no code: 0
        {"ID_COUNTRY_NAME_007", "Zone 2 (44)"},
        {"ID_COUNTRY_NAME_008", "Far (99999999999)"},  // no calling code either
        {"ID_COUNTRY_NAME_010", "After the gap (1)"},  // after the end of the list
    });
    // The order follows the folded text, so the first entry's folded "aland" sorts before
    // "albania". The upper-case Albania folds to the same text, and only entry 003, which is read
    // first, survives. Texts with no parenthesised number, with empty parentheses, or with a
    // number too large for a calling code all carry code 0.
    const std::vector<std::pair<wxString, int>> expected = {
        {Latin1("\xc5land Islands (358)"), 358},
        {"Albania (355)", 355},
        {"Far (99999999999)", 0},
        {"Nowhere", 0},
        {"Somewhere ()", 0},
        {"Zambia (260)", 260},
        {"Zone 2 (44)", 44},
    };
    // ASSERT stops the test before the loop could index past a shorter list.
    ASSERT_EQ(entries.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(entries[i].text, expected[i].first) << i;
        EXPECT_EQ(entries[i].code, expected[i].second) << i;
    }
}

// A name part is returned only when a space and a parenthesised code follow it. A bare "(44)", a
// parenthesis straight after the name, or no code at all give an empty name. The digits part keeps
// only the digits, so "1 869" becomes "1869".
TEST(CountryList, ItemParts) {
    EXPECT_EQ(CountryNamePart("Zone 2 (44)"), "Zone 2");
    EXPECT_EQ(CountryNamePart("(44)"), "");
    EXPECT_EQ(CountryNamePart("A(44)"), "");
    EXPECT_EQ(CountryNamePart("No code"), "");
    EXPECT_EQ(CountryCodeDigits("Zone 2 (44)"), "44");
    EXPECT_EQ(CountryCodeDigits("Saint Kitts (1 869)"), "1869");
}

// A text without a number reads as 0: valid only while an entry without a
// code (code 0) is listed.
TEST(IsValidCountryCode, AnswersFromTheTable) {
    // Until a table is set, the table is empty and even a real code is rejected.
    EXPECT_FALSE(IsValidCountryCode("44"));  // table not built yet
    const std::map<wxString, wxString> with_codes = {{"ID_COUNTRY_NAME_001", "United Kingdom (44)"},
                                                     {"ID_COUNTRY_NAME_002", "Barbados (1246)"}};
    // This is a copy of the two coded entries plus one entry without a code, which the builder
    // lists with code 0.
    std::map<wxString, wxString> with_one_without = with_codes;
    with_one_without["ID_COUNTRY_NAME_003"] = "Nowhere";
    // Each case is checked against both tables. A leading zero or plus sign still matches 44,
    // while "4" matches nothing. "99999999999" is rejected in both tables, so an out-of-range
    // number does not read as 0.
    const struct {
        const char* text;
        bool valid;
        bool valid_with_code_0;
    } cases[] = {
        {"44", true, true},  {"044", true, true},  {"1246", true, true},
        {"+44", true, true}, {"4", false, false},  {"", false, true},
        {"0", false, true},  {"abc", false, true}, {"99999999999", false, false},
    };
    // The size check confirms the builder kept both entries before the loop relies on them.
    SetCountryCodeTable(BuildFrom(with_codes));
    EXPECT_EQ(GetCountryCodeTable().size(), 2u);
    for (const auto& c : cases) EXPECT_EQ(IsValidCountryCode(c.text), c.valid) << c.text;
    SetCountryCodeTable(BuildFrom(with_one_without));
    EXPECT_EQ(GetCountryCodeTable().size(), 3u);
    for (const auto& c : cases)
        EXPECT_EQ(IsValidCountryCode(c.text), c.valid_with_code_0) << c.text << " (code 0 listed)";
    // Emptying the global table keeps this state out of later tests.
    SetCountryCodeTable({});
}

}  // namespace
