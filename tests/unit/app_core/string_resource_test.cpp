/*
 * Tests spStringResource, which loads named wxString objects from XRC-style files and answers them
 * by name. It also tests the resource's use as the source of the country table that the
 * dial-string helpers read. Each fixture test writes its files to its own temporary folder and
 * removes the folder afterwards. Tests that install the global country table empty it again at the
 * end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/country_codes.h"
#include "core/service_sources.h"
#include "core/string_resource.h"
#include "dialstring/dial_string.h"
#include "dialstring/dial_string_sources.h"
#include "wx_printers.h"

namespace {

class StringResourceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The random seed and the fixture's address make the folder name differ between tests and
        // runs.
        m_folder = std::filesystem::temp_directory_path() /
                   ("strings-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                    "-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    // Entries are wrapped in the XML header and resource root, so callers pass only the object
    // elements.
    wxString Write(const char* name, const std::string& entries) {
        const auto path = m_folder / name;
        // The temporary stream is flushed and closed at the end of the statement, before the file
        // is read.
        std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<resource>" << entries
                            << "</resource>\n";
        return path.string();
    }

    std::filesystem::path m_folder;
};

TEST_F(StringResourceTest, LoadsFilesInOrderAndAnswersEmptyForMissingIds) {
    const wxString first = Write("first.xrc",
                                 "<object class=\"wxString\" name=\"ID_A\">first A</object>"
                                 "<object class=\"wxString\" name=\"ID_B\">first B</object>");
    const wxString second =
        Write("second.xrc", "<object class=\"wxString\" name=\"ID_B\">second B</object>");

    // Load takes several paths and reads them in order. An empty name fails.
    spStringResource empty_name;
    EXPECT_FALSE(empty_name.Load(""));
    spStringResource broken;
    EXPECT_FALSE(broken.Load((m_folder / "missing.xrc").string(), second));
    EXPECT_EQ(broken.Get("ID_B"), "");  // the second file is not read after a failure

    spStringResource resource;
    // The later file overrides earlier ids, so ID_B comes from second. Here the missing file comes
    // last and Load still succeeds, unlike above where it came first.
    ASSERT_TRUE(resource.Load(first, second, (m_folder / "missing.xrc").string()));
    EXPECT_EQ(resource.Get("ID_A"), "first A");
    EXPECT_EQ(resource.Get("ID_B"), "second B");
    EXPECT_EQ(resource.Get("ID_NONE"), "");
    // Every unknown id returns a reference to the same empty string.
    EXPECT_EQ(&resource.Get("ID_NONE"), &resource.Get("ID_OTHER"));
}

TEST_F(StringResourceTest, CountryTableFromTheResourceFeedsTheDialStrings) {
    const wxString file =
        Write("countries.xrc",
              "<object class=\"wxString\" name=\"ID_COUNTRY_NAME_001\">United Kingdom (44)</object>"
              "<object class=\"wxString\" name=\"ID_COUNTRY_NAME_002\">Barbados (1246)</object>"
              "<object class=\"wxString\" name=\"ID_COUNTRY_NAME_003\">United States (1)</object>");
    spStringResource resource;
    ASSERT_TRUE(resource.Load(file));
    SetCountryCodeTable(BuildCountryList([&](const wxString& id) { return resource.Get(id); }));
    // Once the helpers read this table, "+44" matches 44, "1246" is found as a code, and the
    // national number of "1 555 0100" loses code 1 and its spaces, giving "5550100".
    InstallProgramCoreSources();
    EXPECT_EQ(GetCountryCode("+44 (20) 7946"), "44");
    EXPECT_EQ(GetCountryCode("1246 555"), "1246");
    EXPECT_EQ(GetNationalNumber("1 555 0100"), "5550100");
    SetCountryCodeTable({});
    // Both the table and the code check are reset, so later tests start without them.
    SetCountryCodeCheck(nullptr);
}

}  // namespace

namespace {

// Checks the shipped file: more than 200 entries, folded names strictly increasing so no
// duplicates remain, and a few known codes valid. "0" is invalid, which by the rule above means no
// shipped entry lacks a code.
TEST(ShippedStrings, CountryTableOfTheShippedResource) {
    spStringResource resource;
    ASSERT_TRUE(resource.Load(SHIPPED_STRINGS_FILE));
    EXPECT_FALSE(resource.Get("ID_STR_FAILED_TO_ALLOCATE_UDP_PORTS").empty());
    const auto entries = BuildCountryList([&](const wxString& id) { return resource.Get(id); });
    ASSERT_GT(entries.size(), 200u);
    for (size_t i = 1; i < entries.size(); ++i)
        EXPECT_LT(FoldCountryName(entries[i - 1].text), FoldCountryName(entries[i].text));
    SetCountryCodeTable(entries);
    for (const char* code : {"1", "44", "93", "1684"})
        EXPECT_TRUE(IsValidCountryCode(code)) << code;
    EXPECT_FALSE(IsValidCountryCode("0"));
    SetCountryCodeTable({});
}

}  // namespace
