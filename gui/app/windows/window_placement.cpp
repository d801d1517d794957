#include "windows/window_placement.h"

#include <wx/toplevel.h>

#include "core/settings_access.h"
#include "trace/trace_log.h"

wxRect RestoreWindowPlacement(wxTopLevelWindow& window, long x, long y) {
    if (x == -1 && y == -1) {
        window.Centre(wxBOTH);
    } else {
        // One of the two alone at -1 is a place like any other (Move would
        // read it as "leave that coordinate as it is").
        const wxSize size = window.GetSize();
        window.SetSize(static_cast<int>(x), static_cast<int>(y), size.x, size.y,
                       wxSIZE_ALLOW_MINUS_ONE);
    }
    return window.GetRect();
}

wxRect NormalWindowRect(const wxTopLevelWindow& window) {
    return window.GetRect();
}

// The helpers below count on each window's four ids standing in a row.
static_assert(SID_MAIN_Y == SID_MAIN_X + 1 && SID_MAIN_H == SID_MAIN_X + 3);
static_assert(SID_LOGIN_Y == SID_LOGIN_X + 1 && SID_LOGIN_H == SID_LOGIN_X + 3);

void RestorePlacementFromSettings(wxTopLevelWindow& window, int first_id, const char* name) {
    const wxRect rect =
        RestoreWindowPlacement(window, SettingInt(first_id), SettingInt(first_id + 1));
    trace_print(g_trace_log, TRACE_GUI, TRACE_LEVEL_NOTICE,
                "%s window position restored: (%d,%d)-%dx%d", name, rect.x, rect.y, rect.width,
                rect.height);
}

void SavePlacementToSettings(const wxTopLevelWindow& window, int first_id, const char* name) {
    const wxRect rect = NormalWindowRect(window);
    g_settings.SetInt(first_id, rect.x);
    g_settings.SetInt(first_id + 1, rect.y);
    g_settings.SetInt(first_id + 2, rect.width);
    g_settings.SetInt(first_id + 3, rect.height);
    trace_print(g_trace_log, TRACE_GUI, TRACE_LEVEL_NOTICE,
                "%s window position saved: (%d,%d)-%dx%d", name, rect.x, rect.y, rect.width,
                rect.height);
}
