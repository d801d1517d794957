/*
 * Holds the constant field tables that map a header parameter name to a record word and a value
 * type. Each table is handed out as a span over static storage, so the views stay valid for the
 * life of the program. The readers in the notify parser pass a table to ParseValues together with
 * the split header value. The word numbers come from the word namespaces, which the readers also
 * use to fill the words a table does not cover.
 */
#include "service/field_tables.h"

#include <array>

namespace telvane::service {
namespace {

using enum ValueType;

constexpr std::array kAccountPlan{
    FieldRow{"x-currency", balance_word::kCurrency, kText},
    FieldRow{"x-displaymask", balance_word::kDisplayMask, kText},
};

constexpr std::array kAccountStatus{
    FieldRow{"x-account", balance_word::kAccount, kText},
    FieldRow{"x-caller-name", balance_word::kCallerName, kText},
    FieldRow{"x-caller-id", balance_word::kCallerId, kText},
};

// Each double takes two words, which is why the rate word numbers skip: kInitRate 6 also uses 7,
// and kIncrRate 10 also uses 11.
constexpr std::array kRate{
    FieldRow{"x-timeleft", rate_word::kTimeLeft, kIntegerOrMax},
    FieldRow{"x-plan", rate_word::kPlan, kText},
    FieldRow{"x-currency", rate_word::kCurrency, kText},
    FieldRow{"x-init-interval", rate_word::kInitInterval, kInteger},
    FieldRow{"x-incr-interval", rate_word::kIncrInterval, kInteger},
    FieldRow{"x-init-rate", rate_word::kInitRate, kDouble},
    FieldRow{"x-incr-rate", rate_word::kIncrRate, kDouble},
    FieldRow{"x-display-mask", rate_word::kDisplayMask, kText},
    FieldRow{"x-e164code", rate_word::kE164Code, kInteger},
    FieldRow{"x-country", rate_word::kCountry, kText},
};

// Fills only the account; ReadCallDetail sets the status word from the header's head itself.
constexpr std::array kCallDetailStatus{
    FieldRow{"x-account", detail_word::kAccount, kText},
};

constexpr std::array kCallDetail{
    FieldRow{"x-dn", detail_word::kDialled, kText},
    FieldRow{"x-cost", detail_word::kCost, kInteger},
    FieldRow{"x-duration", detail_word::kDuration, kInteger},
    FieldRow{"x-cdrid", detail_word::kCdrId, kText},
    FieldRow{"x-callid", detail_word::kSipCallId, kText},
    FieldRow{"x-currency", detail_word::kCurrency, kText},
    FieldRow{"x-date", detail_word::kDate, kText},
    FieldRow{"x-display-mask", detail_word::kDisplayMask, kText},
    FieldRow{"x-country", detail_word::kCountry, kText},
    FieldRow{"x-isocode", detail_word::kIsoCode, kInteger},
};

}  // namespace

std::span<const FieldRow> AccountPlanTable() {
    return kAccountPlan;
}
std::span<const FieldRow> AccountStatusTable() {
    return kAccountStatus;
}
std::span<const FieldRow> RateTable() {
    return kRate;
}
std::span<const FieldRow> CallDetailStatusTable() {
    return kCallDetailStatus;
}
std::span<const FieldRow> CallDetailTable() {
    return kCallDetail;
}

}  // namespace telvane::service
