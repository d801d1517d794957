#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace telvane::service {

// How a parameter's value lands in a record word.
enum class ValueType {
    kInteger = 0,       // decimal; left unchanged when absent
    kIntegerOrMax = 1,  // decimal, or -1 for "MAX"; absent fails the parse
    kText = 2,          // %XX-decoded text; empty when absent
    kDouble = 3,        // decimal double over two words; left unchanged when absent
};

// One row of a field table: a header parameter and the record word it fills.
struct FieldRow {
    std::string_view name;
    int word;
    ValueType type;
};

// Account summary (balance query result): X-Account-Plan and
// X-Account-Status parameters.
std::span<const FieldRow> AccountPlanTable();
std::span<const FieldRow> AccountStatusTable();

// Rate information: the rate header's parameters.
std::span<const FieldRow> RateTable();

// Call detail: X-Account-Status and X-Call-Detail-Record parameters.
std::span<const FieldRow> CallDetailStatusTable();
std::span<const FieldRow> CallDetailTable();

// Word positions the tables and the readers share.
namespace balance_word {
inline constexpr int kId = 0, kBalance = 1, kCurrency = 2, kDisplayMask = 3, kAccount = 4,
                     kStatus = 5, kCallerId = 6, kCallerName = 7;
}
namespace rate_word {
inline constexpr int kCallId = 0, kBalance = 1, kTimeLeft = 2, kPlan = 3, kCurrency = 4,
                     kInitInterval = 5, kInitRate = 6, kIncrInterval = 8, kIncrRate = 10,
                     kDisplayMask = 12, kE164Code = 13, kCountry = 14;
}
namespace detail_word {
inline constexpr int kCallId = 0, kStatus = 1, kAccount = 2, kBalance = 3, kDialled = 4, kCost = 5,
                     kDuration = 6, kCdrId = 7, kSipCallId = 8, kCurrency = 9, kDate = 10,
                     kDisplayMask = 11, kCountry = 12, kIsoCode = 13;
}

}  // namespace telvane::service
