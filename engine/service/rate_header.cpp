/*
 * Turns a rate header into a rate record.
 */
#include "service/rate_header.h"

namespace telvane::service {

std::optional<ServiceRecord> ParseRateValue(std::string_view header_value) {
    const HeaderValue value = SplitHeaderValue(FirstListValue(header_value));
    ServiceRecord record{};
    // The balance is the head's leading integer: "250;x-timeleft=60" gives 250, and a head without
    // a leading digit gives 0.
    record[rate_word::kBalance].number = LeadingInteger(value.head).value_or(0);
    if (!ParseValues(record, value, RateTable())) return std::nullopt;
    return record;
}

}  // namespace telvane::service
