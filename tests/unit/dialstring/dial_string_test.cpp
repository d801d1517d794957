/*
 * Checks the dialstring functions with a table of cases and a few focused tests. SetUp loads a
 * letter mapping and installs a country-code check that accepts only 1, 33, 44 and 1246. Each
 * table row installs its own international-prefix source, and TearDown clears both hooks so no
 * test's lambda reaches the next. The last test sets no prefix source and takes the prefix from a
 * real settings store.
 */
#include <gtest/gtest.h>

#include <set>

#include "dialstring/dial_string.h"
#include "dialstring/dial_string_sources.h"
#include "settings/setting_schema.h"
#include "settings/settings_config.h"
#include "settings/settings_store.h"
#include "temp_home.h"

namespace {

const char kMapping[] = "abc:2 def:3 ghi:4 jkl:5 mno:6 pqrs:7 tuv:8 wxyz:9 ";

enum class Fn { Normalize, Dial, CountryCode, National };

struct DialCase {
    Fn fn;
    const char* input;
    const char* prefix;  // international call prefix in force
    const char* expected;
};

// Used only to name the function in each row's trace message.
const char* Name(Fn fn) {
    switch (fn) {
        case Fn::Normalize:
            return "NormalizeDialString";
        case Fn::Dial:
            return "MakeDialString";
        case Fn::CountryCode:
            return "GetCountryCode";
        case Fn::National:
            return "GetNationalNumber";
    }
    return "?";
}

// Known country codes of these cases: 1, 33, 44 and 1246.
const DialCase kCases[] = {
    {Fn::Normalize, "1-800-FED-EX", "011", "180033339"},
    {Fn::Normalize, "(555) 12.34 x*#+", "011", "55512349*#"},
    {Fn::Normalize, "Zürich", "011", "97424"},
    {Fn::Normalize, "", "011", ""},
    {Fn::Dial, "00 44 20 7946 0000", "011", "011442079460000"},
    {Fn::Dial, "1 (212) 555-0100", "011", "12125550100"},
    {Fn::Dial, "44 20 7946", "011", "01144207946"},
    {Fn::Dial, "*72", "011", "*72"},
    {Fn::Dial, "011 44", "011", "01144"},
    {Fn::Dial, "0044123", "00", "0044123"},
    {Fn::Dial, "1 212", "00", "001212"},
    {Fn::Dial, "+33 1 23", "", "33123"},
    {Fn::Dial, "00 33", "", "0033"},
    {Fn::Dial, "", "011", "011"},
    {Fn::Dial, "--", "", ""},
    {Fn::CountryCode, "+44 (20) 7946", "011", "44"},
    {Fn::CountryCode, "1246 555 0100", "011", "1246"},
    {Fn::CountryCode, "1 212 555", "011", "1"},
    {Fn::CountryCode, "99 123", "011", ""},
    {Fn::CountryCode, "", "011", ""},
    {Fn::National, "+44 (20) 7946", "011", "207946"},
    {Fn::National, "1246-555", "011", "555"},
    {Fn::National, "99 123", "011", "99123"},
    {Fn::National, "", "011", ""},
};

class DialStrings : public ::testing::Test {
  protected:
    void SetUp() override {
        m_home.LoadBrand({{"DIAL_PAD_LETTER_MAPPING", kMapping}});
        SetCountryCodeCheck([](const wxString& digits) {
            static const std::set<wxString> known = {"1", "33", "44", "1246"};
            return known.count(digits) > 0;
        });
    }
    void TearDown() override {
        SetCountryCodeCheck(nullptr);
        SetInternationalPrefixSource(nullptr);
    }

    TempHome m_home;
};

TEST_F(DialStrings, TableOfCases) {
    // Letters map through kMapping and separators drop: "1-800-FED-EX" gives F, E, D, E and X as
    // 3, 3, 3, 3 and 9, so "180033339". Under prefix "011", "00 44…" has its 00 replaced by 011,
    // while "1 212" under "00" gets 00 put in front.
    for (const DialCase& c : kCases) {
        SCOPED_TRACE(std::string(Name(c.fn)) + "(\"" + c.input + "\"), prefix \"" + c.prefix +
                     "\"");
        const wxString prefix = c.prefix;
        // The prefix is captured by value and replaced on every row, so each row runs under its
        // own prefix only.
        SetInternationalPrefixSource([prefix] { return prefix; });
        // Read as UTF-8 so "Zürich" holds ü as one character. The expected "97424" shows that ü is
        // dropped while Z, r, i, c and h map to digits.
        const wxString input = wxString::FromUTF8(c.input);
        wxString result;
        switch (c.fn) {
            case Fn::Normalize:
                result = NormalizeDialString(input);
                break;
            case Fn::Dial:
                result = MakeDialString(input);
                break;
            case Fn::CountryCode:
                result = GetCountryCode(input);
                break;
            case Fn::National:
                result = GetNationalNumber(input);
                break;
        }
        EXPECT_EQ(result, c.expected);
    }
}

TEST_F(DialStrings, LetterToDigit) {
    // With an empty mapping argument the results match the brand mapping loaded in SetUp, in
    // either letter case. A letter that the given mapping lacks gives a blank.
    EXPECT_EQ(DialPadLetterToDigit('E', ""), '3');
    EXPECT_EQ(DialPadLetterToDigit('e', ""), '3');
    EXPECT_EQ(DialPadLetterToDigit('s', "pqrs:7"), '7');
    EXPECT_EQ(DialPadLetterToDigit('q', "abc:2"), ' ');
    // A group without its character, or at the end of the text, dials nothing.
    EXPECT_EQ(DialPadLetterToDigit('a', "abc"), ' ');
    EXPECT_EQ(DialPadLetterToDigit('a', "abc:"), ' ');
    // Whatever character the mapping names is the result.
    EXPECT_EQ(DialPadLetterToDigit('x', "x:#"), '#');
}

TEST_F(DialStrings, UnknownCodesBeforeTheCountryTableExists) {
    // With no check installed no code is recognised, so the whole digit string "4420" counts as
    // national.
    SetCountryCodeCheck(nullptr);
    EXPECT_EQ(GetCountryCode("+44 20"), "");
    EXPECT_EQ(GetNationalNumber("+44 20"), "4420");
}

// No prefix source is installed here, so MakeDialString reads SID_INTERNATIONAL_CALL_PREFIX.
// Before the change, "0044123" comes out with 011 in place of 00. After " 00 " is stored, the
// surrounding spaces play no part in the result.
TEST_F(DialStrings, PrefixComesFromTheUsersSetting) {
    CreateSettingsConfig("Test Phone", "Test Vendor", m_home.Files());
    auto table = g_setting_defs;
    ASSERT_TRUE(g_settings.Init(table.data()));

    EXPECT_EQ(MakeDialString("0044123"), "01144123");
    g_settings.SetString(SID_INTERNATIONAL_CALL_PREFIX, " 00 ", false);
    EXPECT_EQ(MakeDialString("0044123"), "0044123");
    EXPECT_EQ(MakeDialString("44123"), "0044123");

    // Reset the store before destroying the config it was built over.
    g_settings.Reset();
    DestroySettingsConfig();
}

}  // namespace
