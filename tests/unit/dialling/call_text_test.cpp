/*
 * Checks the dialling text helpers against fixed tables: how a typed number and a chosen country
 * code become the string to dial, how a count of seconds becomes call-length and minutes-left
 * text, and how call end codes fall into groups and map to status string names. Each test passes
 * literal inputs and compares every field it cares about, so a change to a rule shows up as the
 * row that differs.
 */
#include <gtest/gtest.h>

#include "wx_printers.h"

#include "dialling/call_text.h"

TEST(CallText, FormatCallNumberByPrefix) {
    // Each row is one call of FormatCallNumber. Leading prefixes are rewritten by their digits:
    // "0011" followed by 44 keeps only "442071234567", "00" followed by 44 becomes "+44", and
    // "011" followed by 44 is left alone. Service codes and "911" go as typed when a code is
    // chosen.
    const struct {
        const char* number;
        const char* cc;
        bool choice;
        const char* dial;
        const char* dialled_cc;
        // Only the last row, with choice false, expects set_country_code. Only the row with choice
        // true and a plain national number expects dialled_country_code, and there it is the
        // chosen "44".
        bool tell_box;
    } cases[] = {
        {"0111442071234567", "44", true, "1442071234567", "", false},
        {"0011442071234567", "44", true, "442071234567", "", false},
        {"011442071234567", "44", true, "011442071234567", "", false},
        {"001442071234567", "44", true, "1442071234567", "", false},
        {"00442071234567", "44", true, "+442071234567", "", false},
        {"2071234567", "", true, "+2071234567", "", false},
        {"*98", "", true, "+*98", "", false},
        {"*98", "44", true, "*98", "", false},
        {"#31#555", "44", true, "#31#555", "", false},
        {"+4420", "44", true, "+4420", "", false},
        {"911", "44", true, "911", "", false},
        {"2071234567", "44", true, "+442071234567", "44", false},
        {"2071234567", "44", false, "+2071234567", "", true},
    };
    for (const auto& c : cases) {
        const spDialComposition result = FormatCallNumber(c.number, c.cc, c.choice);
        EXPECT_EQ(result.dial_string, c.dial) << c.number << " cc " << c.cc;
        EXPECT_EQ(result.dialled_country_code, c.dialled_cc) << c.number;
        EXPECT_EQ(result.set_country_code, c.tell_box) << c.number;
        EXPECT_TRUE(result.country_code_text.empty()) << c.number;
    }
}

// With code "44", the two middle flags pick the form. Both false gives "+44 " with a space, both
// true gives the bare national number, and only the second true joins code and number with no
// space.
TEST(CallText, DialStringOfTheDialButton) {
    // No code chosen: 1, and the box is told so.
    spDialComposition r = ComposeDialString("2125551234", "", false, false, true);
    EXPECT_EQ(r.dial_string, "+1 2125551234");
    EXPECT_EQ(r.dialled_country_code, "1");
    EXPECT_TRUE(r.set_country_code);
    EXPECT_EQ(r.country_code_text, "1");
    // Service codes go as typed and empty the box.
    r = ComposeDialString("*86", "44", false, false, true);
    EXPECT_EQ(r.dial_string, "*86");
    EXPECT_EQ(r.dialled_country_code, "");
    EXPECT_TRUE(r.set_country_code);
    EXPECT_EQ(r.country_code_text, "");
    r = ComposeDialString("2071234567", "44", false, false, true);
    EXPECT_EQ(r.dial_string, "+44 2071234567");
    EXPECT_FALSE(r.set_country_code);
    r = ComposeDialString("2071234567", "44", true, true, true);
    EXPECT_EQ(r.dial_string, "2071234567");
    r = ComposeDialString("2071234567", "44", false, true, true);
    EXPECT_EQ(r.dial_string, "+442071234567");
}

TEST(CallText, DurationsAndCreditLeft) {
    // Under an hour the text is minutes:seconds. From 3600 an unpadded hour field leads.
    // 3000000000 s is 833333 h and 1200 s, so "833333:20:00": hours are not capped, and the
    // argument takes a 64-bit count.
    EXPECT_EQ(FormatDuration(0), "00:00");
    EXPECT_EQ(FormatDuration(65), "01:05");
    EXPECT_EQ(FormatDuration(3599), "59:59");
    EXPECT_EQ(FormatDuration(3600), "1:00:00");
    EXPECT_EQ(FormatDuration(3725), "1:02:05");
    EXPECT_EQ(FormatDuration(3000000000LL), "833333:20:00");

    // The rows fit whole minutes of the first value less the second, floored at zero. 125 less 70
    // leaves 55 s, giving "0", and 3600 less 0 gives "60". Only -1 reads "500+", since -5 gives
    // "0".
    EXPECT_EQ(FormatMinutesLeft(-1, 70), "500+");
    EXPECT_EQ(FormatMinutesLeft(125, 70), "0");
    EXPECT_EQ(FormatMinutesLeft(3600, 0), "60");
    EXPECT_EQ(FormatMinutesLeft(-5, 0), "0");
    EXPECT_EQ(FormatMinutesLeft(100, 300), "0");
}

TEST(CallText, TerminationGroupsAndStatusTexts) {
    const struct {
        int code;
        int group;
    } cases[] = {{400, 1}, {401, 1}, {199, 1}, {0, 1},   {402, 2}, {403, 3}, {404, 4}, {606, 4},
                 {480, 5}, {487, 6}, {486, 7}, {502, 8}, {600, 8}, {408, 9}, {491, 9}, {503, 9}};
    // Codes 0 and 199 land in group 1 with 400 and 401. 606 shares group 4 with 404, and 491 and
    // 503 share group 9 with 408.
    for (const auto& c : cases) EXPECT_EQ(TerminationGroup(c.code), c.group) << c.code;

    // The results are string resource names, not display text. 180 and 183 both read as ringing,
    // and 200 has no status text.
    EXPECT_EQ(StatusTextForSipCode(180), "ID_STR_CALL_STATUS_RINGING");
    EXPECT_EQ(StatusTextForSipCode(183), "ID_STR_CALL_STATUS_RINGING");
    EXPECT_EQ(StatusTextForSipCode(486), "ID_STR_CALL_STATUS_BUSY");
    EXPECT_EQ(StatusTextForSipCode(404), "ID_STR_CALL_STATUS_FAILED");
    EXPECT_EQ(StatusTextForSipCode(200), "");
}
