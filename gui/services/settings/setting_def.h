#pragma once

#include <cstdint>

// Value type of a stored setting.
enum spSettingType : int {
    SETTING_INT = 1,
    SETTING_BOOL = 2,
    SETTING_STRING = 3,
};

// One row of a settings schema. A table of rows ends with a row whose id is -1.
struct spSettingDef {
    std::int32_t id;
    const char* key;  // absolute configuration path such as "/EnableTrace"
    spSettingType type;
    std::int32_t default_number;  // SETTING_INT: the value; SETTING_BOOL: 1 or 0
    const char* default_text;     // SETTING_STRING only; at most 255 characters
};

// Longest text a schema row may carry as its default.
inline constexpr int kMaxSettingDefaultTextLength = 255;
