#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "service/field_tables.h"
#include "service/value_text.h"

namespace telvane::service {

// The words of one service record before it becomes an event: integers,
// doubles (at their first word) and texts, by word position.
struct RecordWord {
    std::int32_t number = 0;
    double real = 0;
    std::string text;
};
inline constexpr int kRecordWords = 18;
using ServiceRecord = std::array<RecordWord, kRecordWords>;

// Fills the record from a header value's parameters, row by row of the
// table. Fails only when a row of type "integer or MAX" has no parameter.
bool ParseValues(ServiceRecord& record, const HeaderValue& value, std::span<const FieldRow> table);

}  // namespace telvane::service
