/*
 * Tests ParseValues, which fills ServiceRecord words from the parameters that SplitHeaderValue
 * splits out of a header value, guided by a FieldRow table of parameter name, word index and value
 * type. It also tests ParseRateValue, which reads a rate header value into a record indexed by
 * rate_word. Each row-by-row case first presets all four words, so the expectations show which
 * words a parse overwrites, keeps or clears.
 */
#include <gtest/gtest.h>

#include <string>

#include "service/parse_values.h"
#include "service/rate_header.h"

namespace telvane::service {
namespace {

// Word 0 takes an integer, word 1 an integer or MAX, word 2 text and word 3 a double. In every
// case the leading "x" is the header's first value, not a parameter.
constexpr FieldRow kTable[] = {
    {"n", 0, ValueType::kInteger},
    {"m", 1, ValueType::kIntegerOrMax},
    {"t", 2, ValueType::kText},
    {"d", 3, ValueType::kDouble},
};

struct ValuesCase {
    const char* params;
    bool ok;
    std::int32_t n, m;
    const char* t;
    double d;
};

// Traced from the expectations: an absent integer or double keeps its preset, but an absent text
// becomes "". MAX gives -1, while "max" gives 0. Only a missing integer-or-MAX parameter makes the
// call return false. Out-of-range integers clamp to the int32 limits, "12abc" reads as 12, and nan
// or 1e999 give 0. A duplicate name keeps its first value, names match without case, spaces are
// trimmed, and quotes keep ';' inside a text. A lone or incomplete % stays as written.
TEST(ParseValues, RowByRow) {
    const ValuesCase cases[] = {
        {"x;n=42;m=7;t=abc;d=0.05", true, 42, 7, "abc", 0.05},
        {"x;m=MAX", true, 11, -1, "", 2.5},     // absent: integers and doubles kept
        {"x;n=1;t=a", false, 1, 22, "a", 2.5},  // "integer or MAX" absent fails
        {"x;m=max", true, 11, 0, "", 2.5},      // only the word MAX, as written
        {"x;m=0;t=Demo%20User", true, 11, 0, "Demo User", 2.5},
        {"x;m=0;t=%23%2C%23%230.00", true, 11, 0, "#,##0.00", 2.5},
        {"x;m=0;t=100%;d=nan", true, 11, 0, "100%", 0},  // a lone % stays; no NaN
        {"x;m=0;t=%4", true, 11, 0, "%4", 2.5},
        {"x; N = -17 ;M=3; T=\"a;b\"", true, -17, 3, "a;b", 2.5},  // names without case, quotes
        {"x;n=99999999999;m=-99999999999", true, 2147483647, -2147483647 - 1, "", 2.5},
        {"x;n=12abc;m=4;d=1e999", true, 12, 4, "", 0},
        {"x;n=1;n=2;m=0", true, 1, 0, "", 2.5},  // the first of two counts
    };
    for (const ValuesCase& c : cases) {
        SCOPED_TRACE(c.params);
        // Presets 11, 22, "old" and 2.5 are chosen to differ from every parsed value.
        ServiceRecord record{};
        record[0].number = 11;
        record[1].number = 22;
        record[2].text = "old";
        record[3].real = 2.5;
        EXPECT_EQ(ParseValues(record, SplitHeaderValue(c.params), kTable), c.ok);
        EXPECT_EQ(record[0].number, c.n);
        EXPECT_EQ(record[1].number, c.m);
        EXPECT_EQ(record[2].text, c.t);
        EXPECT_DOUBLE_EQ(record[3].real, c.d);
    }
}

// 1000 raw bytes are cut to kMaxFieldText bytes.
TEST(ParseValues, LongTextIsCutAtTheFieldLimit) {
    const std::string raw(1000, 'a');
    ServiceRecord record{};
    ParseValues(record, SplitHeaderValue("x;m=1;t=" + raw), kTable);
    EXPECT_EQ(record[2].text, std::string(kMaxFieldText, 'a'));
    // Decoding counts the bytes it produces, not the ones it reads.
    std::string encoded;
    for (int i = 0; i < 400; ++i) encoded += "%41";
    // 400 "%41" triples decode to 400 bytes, one 'A' each, and the cut to kMaxFieldText applies to
    // those decoded bytes, not to the 1200 input characters.
    ParseValues(record, SplitHeaderValue("x;m=1;t=" + encoded), kTable);
    EXPECT_EQ(record[2].text, std::string(kMaxFieldText, 'A'));
}

// A full rate value: MAX time left becomes -1, and kCallId stays 0 because the header names no
// call.
TEST(RateHeader, WordsOfTheServicesHeader) {
    const auto record = ParseRateValue(
        "1234;x-timeleft=MAX;x-plan=Standard;x-currency=USD;x-init-interval=60;"
        "x-init-rate=0.05;x-incr-interval=30;x-incr-rate=0.025;x-display-mask=%23%2C%23%230.00;"
        "x-e164code=1;x-country=United%20States");
    ASSERT_TRUE(record);
    const ServiceRecord& r = *record;
    EXPECT_EQ(r[rate_word::kCallId].number, 0);
    EXPECT_EQ(r[rate_word::kBalance].number, 1234);
    EXPECT_EQ(r[rate_word::kTimeLeft].number, -1);
    EXPECT_EQ(r[rate_word::kPlan].text, "Standard");
    EXPECT_EQ(r[rate_word::kCurrency].text, "USD");
    EXPECT_EQ(r[rate_word::kInitInterval].number, 60);
    EXPECT_DOUBLE_EQ(r[rate_word::kInitRate].real, 0.05);
    EXPECT_EQ(r[rate_word::kIncrInterval].number, 30);
    EXPECT_DOUBLE_EQ(r[rate_word::kIncrRate].real, 0.025);
    EXPECT_EQ(r[rate_word::kDisplayMask].text, "#,##0.00");
    EXPECT_EQ(r[rate_word::kE164Code].number, 1);
    EXPECT_EQ(r[rate_word::kCountry].text, "United States");
}

// The balance is read from leading digits, so "abc" gives 0. x-timeleft is required. A value that
// starts with a parameter name yields nothing. An unquoted comma ends the first value and the rest
// is ignored, a quoted comma stays in the text, and an empty value gives no record.
TEST(RateHeader, BalanceTimeLeftAndFirstValue) {
    struct Case {
        const char* value;
        bool ok;
        std::int32_t balance, time_left;
        const char* plan;
    } cases[] = {
        {"500;x-timeleft=120", true, 500, 120, ""},
        {"abc;x-timeleft=120;x-plan=P", true, 0, 120, "P"},  // no leading digit: balance 0
        {"x-timeleft=120", false, 0, 0, ""},                 // nothing after a ';'
        {"500;x-plan=P", false, 0, 0, ""},                   // no x-timeleft: nothing
        {"500;x-timeleft=9;x-plan=A, 600;x-timeleft=1", true, 500, 9, "A"},  // first value only
        {"500;x-timeleft=9;x-plan=\"A,B\"", true, 500, 9, "A,B"},
        {"", false, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const auto record = ParseRateValue(c.value);
        ASSERT_EQ(record.has_value(), c.ok);
        if (!record) continue;
        EXPECT_EQ((*record)[rate_word::kBalance].number, c.balance);
        EXPECT_EQ((*record)[rate_word::kTimeLeft].number, c.time_left);
        EXPECT_EQ((*record)[rate_word::kPlan].text, c.plan);
    }
}

}  // namespace
}  // namespace telvane::service
