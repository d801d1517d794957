/*
 * Tests FormatMoney and FormatRate. FormatMoney shows an integer amount in hundredths through a
 * number mask. FormatRate shows a floating rate with as many decimals as it needs, up to four.
 */
#include <gtest/gtest.h>

#include "wx_printers.h"

#include "core/money_format.h"

namespace {

struct MoneyCase {
    int64_t amount;
    const char* mask;
    const char* expected;
};

TEST(FormatMoney, ShowsAmountsThroughTheMask) {
    // 12345 reads as 123.45, and an empty mask formats like "#,##0.00". A "$" prefix is copied as
    // written. The one separator in the mask is used once, giving "1234,567.89". Each "*" drops
    // one digit, either at the end ("123.4") or at the front ("2,345.67"). A minus sign goes
    // before the digits, including for amounts under one unit.
    const MoneyCase cases[] = {
        {12345, "#,##0.00", "123.45"},
        {1234567, "#,##0.00", "12,345.67"},
        {5, "#,##0.00", "0.05"},
        {0, "#,##0.00", "0.00"},
        {12345, "", "123.45"},
        {123456789, "#,##0.00", "1234,567.89"},  // the mask groups once
        {12345, "$#,##0.00", "$123.45"},
        {12345, "0.0*", "123.4"},            // "*" eats the last digit
        {1234567, "*#,##0.00", "2,345.67"},  // leading digits hidden by "*"
        {7, "0", "7"},
        {-12345, "#,##0.00", "-123.45"},
        {-5, "#,##0.00", "-0.05"},
        {-12345, "", "-123.45"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatMoney(c.amount, c.mask), c.expected) << c.amount << " " << c.mask;
}

struct RateCase {
    double value;
    const char* mask;
    const char* expected;
};

TEST(FormatRate, WidensTheMaskToTheRatesDecimals) {
    // The mask's decimals widen to the rate's own, up to four. 0.125 gets three, 1.5 keeps the
    // mask's two, and 1.23456 becomes 1.2345, cut rather than rounded. An empty mask gives four
    // decimals. 0.29 still shows two digits, so binary error adds none.
    const RateCase cases[] = {
        {0.125, "#,##0.00", "0.125"},
        {0.125, "", "0.1250"},
        {1.5, "#,##0.00", "1.50"},
        {0.29, "#,##0.00", "0.29"},  // 0.29 is 0.28999... in binary
        {0.07, "#,##0.00", "0.07"},
        {1.23456, "#,##0.00", "1.2345"},  // four decimals at most
        {12, "#", "12."},                 // no separator: one is appended
        {3, "0.00", "3.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatRate(c.value, c.mask), c.expected) << c.value << " " << c.mask;
}

}  // namespace
