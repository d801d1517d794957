/*
 * Fills record words from a header value's named parameters, one table row per word, converting
 * each by the row's value type.
 */
#include "service/parse_values.h"

namespace telvane::service {

bool ParseValues(ServiceRecord& record, const HeaderValue& value, std::span<const FieldRow> table) {
    bool complete = true;
    for (const FieldRow& row : table) {
        // Rows naming a word outside 0..17 are skipped rather than indexing past the record.
        if (row.word < 0 || row.word >= kRecordWords) continue;
        RecordWord& word = record[static_cast<std::size_t>(row.word)];
        const std::optional<std::string_view> found = value.Find(row.name);
        if (!found) {
            // A missing text empties its word; a missing number keeps whatever the record already
            // held.
            if (row.type == ValueType::kText) word.text.clear();
            if (row.type == ValueType::kIntegerOrMax) complete = false;
            continue;
        }
        switch (row.type) {
            case ValueType::kInteger:
                word.number = DecimalValue(*found);
                break;
            case ValueType::kIntegerOrMax:
                // Only the exact upper-case text "MAX" maps to -1.
                word.number = *found == "MAX" ? -1 : DecimalValue(*found);
                break;
            case ValueType::kText:
                word.text = DecodeText(*found);
                break;
            case ValueType::kDouble:
                word.real = DoubleValue(*found);
                break;
        }
    }
    return complete;
}

}  // namespace telvane::service
