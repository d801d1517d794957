/*
 * Tests the helpers that write and read the recent-calls list. RecentCallLabel builds a display
 * line from one call, RecentCallWhen derives the start time from the service's date and the call
 * length, and StoredRecentEntry with ParseRecentEntry turn an entry into stored text and back. The
 * boolean passed to those two picks between the recent-call label form and the dialled-number form
 * "label|+code|number". Every test loads the brand letter mapping first, and the month test
 * deletes the string resource it sets.
 */
#include <gtest/gtest.h>

#include "wx_printers.h"

#include "core/string_resource.h"
#include "dialling/recent_numbers.h"
#include "temp_home.h"

namespace {
class RecentNumbersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_home.LoadBrand(
            {{"DIAL_PAD_LETTER_MAPPING", "abc:2 def:3 ghi:4 jkl:5 mno:6 pqrs:7 tuv:8 wxyz:9"}});
    }
    TempHome m_home;
};
}  // namespace

TEST_F(RecentNumbersTest, RecentCallLabels) {
    // The start time is the date less the length: 19:30:00 less 65 s is 19:28:55, shown as 19:28.
    // The location is padded or cut to 25 characters, and "555-12" is reduced to its digits and
    // padded. Without a date the label starts with the number and has no cost field.
    EXPECT_EQ(
        RecentCallLabel("2071234567", "United Kingdom", "44", "01:05",
                        "Sat, 05 Mar 2011 19:30:00 GMT", "$0.12", 65),
        " 05 Mar 2011 19:28 GMT | 01:05 | United Kingdom            | +44  2071234567 | $0.12");
    // Started the day before: the hour wraps.
    EXPECT_EQ(RecentCallWhen("Sun, 06 Mar 2011 00:00:30 GMT", 60), " 06 Mar 2011 23:59 GMT");
    // A date that does not parse gives empty text rather than a partial time.
    EXPECT_EQ(RecentCallWhen("no date", 60), "");
    EXPECT_EQ(RecentCallLabel("555-12", "A place name longer than twenty-five", "", "00:07",
                              "Sat, 05 Mar 2011 19:30:00 GMT", "", 7),
              " 05 Mar 2011 19:29 GMT | 00:07 | A place name longer than  |      55512      | ");
    EXPECT_EQ(RecentCallLabel("2071234567", "UK", "44", "00:00", "", "", 0),
              "+44  2071234567 | 00:00 | UK");
}

// The service's English month reads in the interface language; the label
// still loads back by its number field.
TEST_F(RecentNumbersTest, RecentCallMonthsInTheInterfaceLanguage) {
    // The service's English month is swapped for the word in the same position of this list, so
    // Mar becomes "mar" and Dec becomes "dic". A month not found, like "Foo", is kept as written.
    GetStringResource().Set("ID_STR_MONTH_ABBREVIATIONS",
                            "ene feb mar abr may jun jul ago sep oct nov dic");
    EXPECT_EQ(RecentCallWhen("Sat, 05 Mar 2011 19:30:00 GMT", 65), " 05 mar 2011 19:28 GMT");
    EXPECT_EQ(RecentCallWhen("Sat, 05 Foo 2011 19:30:00 GMT", 65), " 05 Foo 2011 19:28 GMT");
    const wxString label = RecentCallLabel("2071234567", "Reino Unido", "44", "01:05",
                                           "Tue, 13 Dec 2025 14:32:00 GMT", "$0.12", 65);
    EXPECT_TRUE(label.StartsWith(" 13 dic 2025 14:30 GMT |")) << label;
    // Parsing reads the number field, so a translated date does not stop the label from loading
    // back.
    const auto entry = ParseRecentEntry(label, true);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->number, "2071234567");
    DeleteStringResource();
}

TEST_F(RecentNumbersTest, StoredEntriesRoundTrip) {
    // DialledNumberEntry splits "+44 207 123" into code 44 and digits 207123, and the stored form
    // appends "+code" and the number to the label.
    const spRecentEntry dialled = DialledNumberEntry("+44 207 123", "");
    EXPECT_EQ(dialled.country_code, "44");
    EXPECT_EQ(dialled.number, "207123");
    EXPECT_EQ(StoredRecentEntry(dialled, false), "+44 207 123|+44|207123");
    const auto back = ParseRecentEntry(StoredRecentEntry(dialled, false), false);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->label, "+44 207 123");
    EXPECT_EQ(back->country_code, "44");
    EXPECT_EQ(back->number, "207123");

    // A name is joined with "  |  ", and its own '|' survives the round trip because the stored
    // number is read from the fields at the end.
    const spRecentEntry named = DialledNumberEntry("*86", "Voice mail | office");
    EXPECT_EQ(named.label, "*86  |  Voice mail | office");
    const auto named_back = ParseRecentEntry(StoredRecentEntry(named, false), false);
    ASSERT_TRUE(named_back);
    EXPECT_EQ(named_back->label, named.label);
    EXPECT_EQ(named_back->country_code, "");
    EXPECT_EQ(named_back->number, "*86");

    const wxString call = " 05 Mar 2011 19:28 GMT | 01:05 | UK | +44  2071234567 | $0.12";
    // In the recent-call form the stored text is the label itself, and the code and number come
    // from its fourth field, "+44  2071234567".
    const auto recent = ParseRecentEntry(call, true);
    ASSERT_TRUE(recent);
    EXPECT_EQ(recent->label, call);
    EXPECT_EQ(recent->country_code, "44");
    EXPECT_EQ(recent->number, "2071234567");
    EXPECT_EQ(StoredRecentEntry(*recent, true), call);
}

// Every label the list writes for a recent call loads again with the code
// and number it was made from, with or without the service's date.
TEST_F(RecentNumbersTest, EveryRecentCallLabelLoadsBack) {
    struct Case {
        const char* number;
        const char* location;
        const char* code;
        const char* date;
    };
    // Among the cases are a location holding '|', a call with no code, and a date without a time.
    // Each must give back the same label, code and number.
    const Case cases[] = {
        {"1002", "United States", "1", ""},
        {"1002", "United States", "1", "Sat, 05 Mar 2011 19:30:00 GMT"},
        {"*86", "", "", ""},
        {"2071234567", "Somewhere | else", "44", ""},
        {"2071234567", "UK", "44", "Sat, 05 Mar 2011 19:30:00 GMT"},
        {"5551234", "", "", "Mon, no time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(wxString(c.number) + " " + c.date);
        const wxString label =
            RecentCallLabel(c.number, c.location, c.code, "00:09", c.date, "$0.02", 9);
        const auto back =
            ParseRecentEntry(StoredRecentEntry({label, c.code, c.number}, true), true);
        ASSERT_TRUE(back) << label;
        EXPECT_EQ(back->label, label);
        EXPECT_EQ(back->country_code, c.code);
        EXPECT_EQ(back->number, c.number);
    }
    // As a settings file keeps it.
    const auto kept = ParseRecentEntry("+1   1002       | 00:09 | United States", true);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->country_code, "1");
    EXPECT_EQ(kept->number, "1002");
}

TEST_F(RecentNumbersTest, EntriesThatDoNotParseAreSkipped) {
    // Both forms refuse empty text. The dialled form refuses an empty first or third field, and
    // the recent form refuses a label with fewer than four fields.
    EXPECT_FALSE(ParseRecentEntry("", false));
    EXPECT_FALSE(ParseRecentEntry("", true));
    EXPECT_FALSE(ParseRecentEntry("+44 207||", false));
    EXPECT_FALSE(ParseRecentEntry("|+44|207", false));
    EXPECT_FALSE(ParseRecentEntry("+44  2071234567 | 00:00", true));
    // A fourth field without a blank: no country code.
    const auto bare = ParseRecentEntry("a|b|c|2071234567|d", true);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->country_code, "");
    EXPECT_EQ(bare->number, "2071234567");
    // NumberOfLabel returns the trimmed text before the first '|'.
    EXPECT_EQ(NumberOfLabel("  +44 207  |  John"), "+44 207");
}
