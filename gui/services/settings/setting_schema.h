#pragma once

#include <array>

#include "settings/setting_def.h"
#include "settings/setting_ids.h"

// The program's settings schema: every setting once, then the terminating row.
// Rows stand in their historical order, not in id order; spSettings::Init
// arranges them so that row k holds id k.
extern std::array<spSettingDef, kSettingCount + 1> g_setting_defs;
