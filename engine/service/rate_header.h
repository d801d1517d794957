#pragma once

#include <optional>
#include <string_view>

#include "service/parse_values.h"

namespace telvane::service {

// The rate header's value (all of it; its first list value is read) as a
// rate record with word 0 left 0, or nothing when it carries no x-timeleft.
std::optional<ServiceRecord> ParseRateValue(std::string_view header_value);

}  // namespace telvane::service
