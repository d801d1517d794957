#include <gtest/gtest.h>
#include <wx/init.h>

#include <set>

#include "brand/xrc_string_map.h"
#include "dialstring/dial_string.h"
#include "dialstring/dial_string_sources.h"
#include "resource_files.h"

using namespace resources_test;

namespace {

// The shipped files read by the program's own loader and used by its dial
// string functions, as start-up and the country selector will use them.
class ShippedFilesInServices : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(LoadXrcStringMap(wxString::FromUTF8(ResourcePath("Settings.xrc")), brand_));
        ASSERT_TRUE(LoadXrcStringMap(wxString::FromUTF8(ResourcePath("strings.xrc")), strings_));
    }
    void TearDown() override { SetCountryCodeCheck(nullptr); }

    wxInitializer init_;
    spStringMap brand_, strings_;
};

TEST_F(ShippedFilesInServices, LoaderFindsEveryBrandKeyAndStringId) {
    for (const auto& [key, unused] : ReadFixture("brand_keys.txt")) {
        EXPECT_FALSE(brand_[wxString::FromUTF8(key)].empty()) << key;
    }
    for (const auto& [id, unused] : ReadFixture("string_ids.txt")) {
        EXPECT_FALSE(strings_[wxString::FromUTF8(id)].empty()) << id;
    }
    EXPECT_EQ(brand_["PASSWORD_CIPHER_KEY"].length(), 8u);
}

TEST_F(ShippedFilesInServices, LetterMappingGivesTheDialPadDigits) {
    const wxString mapping = brand_["DIAL_PAD_LETTER_MAPPING"];
    const std::pair<char, char> cases[] = {{'a', '2'}, {'e', '3'}, {'i', '4'}, {'l', '5'},
                                           {'o', '6'}, {'s', '7'}, {'v', '8'}, {'z', '9'}};
    for (const auto& [letter, digit] : cases) {
        EXPECT_EQ(DialPadLetterToDigit(letter, mapping), wxUniChar(digit)) << letter;
    }
}

// The country codes of the list split numbers the way the call display
// needs: the longest known code wins.
TEST_F(ShippedFilesInServices, CountryListSplitsNumbers) {
    std::set<wxString> codes;
    for (int k = 1;; ++k) {
        const wxString text = strings_[wxString::Format("ID_COUNTRY_NAME_%03d", k)];
        if (text.empty()) break;
        codes.insert(text.AfterLast('(').BeforeFirst(')'));
    }
    SetCountryCodeCheck([&](const wxString& digits) { return codes.count(digits) > 0; });
    EXPECT_EQ(GetCountryCode("+44 20 7946 0000"), "44");
    EXPECT_EQ(GetCountryCode("1 876 555 0100"), "1876");
    EXPECT_EQ(GetCountryCode("1 212 555 0100"), "1");
    EXPECT_EQ(GetCountryCode("353 1 555 0100"), "353");
    EXPECT_EQ(GetNationalNumber("34 91 555 0100"), "915550100");
}

}  // namespace
