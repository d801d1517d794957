/*
 * Checks the brand file Settings.xrc and the strings file it names, as LoadKeyValueFile reads
 * them. Every entry must be defined once with text, and the required brand keys must be present.
 * The files and folders the brand names must exist, and its web addresses must stay on loopback
 * with the right conversions. String texts must fit their arguments, and the country list must be
 * gap-free, well formed and contain the default country. Both files are loaded once per suite into
 * static objects that all tests share.
 */
#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/init.h>

#include <algorithm>
#include <regex>
#include <set>

#include "resource_files.h"

using namespace resources_test;

namespace {

class KeyValueFiles : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Loaded once for the whole suite, so every test sees the same maps, including any empty
        // entries that operator[] adds for a missing key.
        brand_ = new KeyValueFile(LoadKeyValueFile(ResourcePath("Settings.xrc")));
        strings_ = new KeyValueFile(
            LoadKeyValueFile(ResourcePath(brand_->values["STR_RESOURCE_FILENAME"])));
    }
    static void TearDownTestSuite() {
        delete brand_;
        delete strings_;
    }
    static KeyValueFile* brand_;
    static KeyValueFile* strings_;
    wxInitializer init_;
};
KeyValueFile* KeyValueFiles::brand_ = nullptr;
KeyValueFile* KeyValueFiles::strings_ = nullptr;

TEST_F(KeyValueFiles, BothFilesDefineEveryEntryOnce) {
    for (const auto* file : {brand_, strings_}) {
        ASSERT_TRUE(file->parsed);
        // The streamed problems.front() is evaluated only when the expectation fails, that is,
        // only when problems is non-empty.
        EXPECT_TRUE(file->problems.empty()) << file->problems.front();
    }
}

TEST_F(KeyValueFiles, BrandFileHoldsEveryKeyWithAValue) {
    // Only the key column of the fixture matters here; each key must exist and have a non-empty
    // value.
    for (const auto& [key, unused] : ReadFixture("brand_keys.txt")) {
        auto it = brand_->values.find(key);
        ASSERT_NE(it, brand_->values.end()) << key;
        EXPECT_FALSE(it->second.empty()) << key;
    }
    EXPECT_EQ(brand_->values["ENGINE_DLL_NAME"], "libtelvane.so");
    EXPECT_EQ(brand_->values["APP_NAME"], "Varnistrale");
    EXPECT_EQ(brand_->values["DIALER_TYPE"], "full");
}

TEST_F(KeyValueFiles, FilesNamedByTheBrandExist) {
    for (const char* key :
         {"GUI_RESOURCE_FILENAME", "STR_RESOURCE_FILENAME", "APP_ICON_FILENAME"}) {
        // Paths in the brand file are relative to the resources folder.
        EXPECT_TRUE(wxFileName::FileExists(ResourcePath(brand_->values[key]))) << key;
    }
    EXPECT_TRUE(wxFileName::DirExists(ResourcePath(brand_->values["LOCALE_DIR"])));
    // Local documents are formats filled with the program folder.
    for (const char* key : {"LOCAL_ABOUT_FILE", "LOCAL_LICENSE_FILE", "LOCAL_HELP_FILE"}) {
        // Each value is a format that takes the resources folder as its one string argument.
        const auto path =
            wxString::Format(wxString::FromUTF8(brand_->values[key]), wxString(RESOURCES_DIR));
        EXPECT_TRUE(wxFileName::FileExists(path)) << key;
    }
}

TEST_F(KeyValueFiles, WebAddressesStayOnLoopbackAndTakeTheirArguments) {
    // Group 1 is the host: everything after the scheme up to a slash or colon, so a port is not
    // part of it.
    const std::regex url("^https?://([^/:]+)");
    for (const auto& [key, value] : brand_->values) {
        std::smatch m;
        // regex_search finds an address anywhere in the value; values without an http or https
        // address are skipped.
        if (!std::regex_search(value, m, url)) continue;
        EXPECT_EQ(m[1].str(), "127.0.0.1") << key;
    }
    // The Help menu fills language, system code and version; the account page
    // the account number and PIN.
    for (const char* key : {"VENDOR_URL", "UPGRADE_URL"}) {
        // Three string conversions in order, which Conversions reports as "sss".
        EXPECT_EQ(Conversions(brand_->values[key]), "sss") << key;
    }
    EXPECT_EQ(Conversions(brand_->values["MY_ACCOUNT_URL"]), "ss");
}

TEST_F(KeyValueFiles, LoginFieldsAcceptDigitsOnly) {
    EXPECT_EQ(brand_->values["USERNAME_CHAR_RANGE"], "0123456789");
    EXPECT_EQ(brand_->values["PASSWORD_CHAR_RANGE"], "0123456789");
}

TEST_F(KeyValueFiles, EveryStringIdHasATextThatFitsItsArguments) {
    // An empty text is rejected first, because "" would fit any signature.
    for (const auto& [id, signature] : ReadFixture("string_ids.txt")) {
        auto it = strings_->values.find(id);
        ASSERT_NE(it, strings_->values.end()) << id;
        EXPECT_FALSE(it->second.empty()) << id;
        EXPECT_TRUE(FitsSignature(Conversions(it->second), signature))
            << id << ": \"" << it->second << "\" takes " << signature;
    }
}

// The country list ends at the first gap, so the entries must be numbered
// without holes; each must be "name (code)" with a name the selector can cut
// off before the parenthesis, and no two may fold to the same text.
TEST_F(KeyValueFiles, CountryListIsCompleteAndWellFormed) {
    // Group 1 is the name before the parenthesis and group 2 the digits of the code.
    const std::regex entry(R"(^([^()]+) \((\d{1,4})\)$)");
    std::set<std::string> names;
    int count = 0;
    for (int k = 1;; ++k) {
        auto it = strings_->values.find(wxString::Format("ID_COUNTRY_NAME_%03d", k).utf8_string());
        if (it == strings_->values.end()) break;
        ++count;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(it->second, m, entry)) << it->second;
        // Lower-casing makes names that differ only in case collide.
        std::string folded = wxString::FromUTF8(m[1].str()).Lower().utf8_string();
        EXPECT_TRUE(names.insert(folded).second) << it->second;
    }
    EXPECT_GE(count, 200);
    // Counts every country key, numbered or not; a key after a gap, or with another number width,
    // raises total above count.
    const auto total =
        std::count_if(strings_->values.begin(), strings_->values.end(),
                      [](const auto& kv) { return kv.first.rfind("ID_COUNTRY_NAME_", 0) == 0; });
    EXPECT_EQ(total, count) << "an entry after a gap would never be listed";
    // rfind(..., 0) == 0 tests whether the value starts with that text.
    EXPECT_EQ(strings_->values["ID_COUNTRY_NAME_001"].rfind("Afghanistan (93)", 0), 0u);
}

TEST_F(KeyValueFiles, DefaultCountryIsListedWithTheDefaultCode) {
    // For example, DEFAULT_COUNTRY "Spain" with code "34" must match an entry "Spain (34)"
    // exactly.
    const std::string wanted =
        brand_->values["DEFAULT_COUNTRY"] + " (" + brand_->values["DEFAULT_COUNTRY_CODE"] + ")";
    const bool listed = std::any_of(strings_->values.begin(), strings_->values.end(),
                                    [&](const auto& kv) { return kv.second == wanted; });
    EXPECT_TRUE(listed) << wanted;
}

// Pins the scanner's rules. %% is no conversion, and flags, width and length modifiers are
// skipped. A trailing % and any letter other than s, d or i give "?". A text fits when its letters
// are a leading part of the signature.
TEST(TextConversions, AreReadAsThePrintfFamilyDoes) {
    EXPECT_EQ(Conversions("%s - %d%%"), "sd");
    EXPECT_EQ(Conversions("%-5ld items"), "d");
    EXPECT_EQ(Conversions("100%"), "?");
    EXPECT_EQ(Conversions("%f"), "?");
    EXPECT_TRUE(FitsSignature("s", "sd"));
    EXPECT_FALSE(FitsSignature("d", "sd"));
    EXPECT_FALSE(FitsSignature("sds", "sd"));
}

}  // namespace
