/*
 * Read one setting by id from the global store; the preset zero, false or empty text stays if the
 * store does not write it, and text is trimmed at both ends.
 */
#pragma once

#include <wx/string.h>

#include "settings/setting_ids.h"
#include "settings/settings_store.h"

// Short reads of the program's settings store.
inline long SettingInt(int id) {
    long value = 0;
    g_settings.GetInt(id, value);
    return value;
}

inline bool SettingBool(int id) {
    bool value = false;
    g_settings.GetBool(id, value);
    return value;
}

inline wxString SettingText(int id) {
    wxString value;
    g_settings.GetString(id, value, true);
    return value.Strip(wxString::both);
}
