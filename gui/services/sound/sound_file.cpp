/*
 * Reads a sound file path from a text setting or its default. A relative path is anchored at the
 * program directory.
 */
#include "sound/sound_file.h"

#include <wx/filename.h>

#include "brand/global_settings.h"
#include "settings/settings_store.h"

void ResolveSoundFile(wxString& out, int setting_id, bool use_default) {
    out.clear();
    if (use_default) {
        g_settings.GetDefaultString(setting_id, out);
    } else {
        g_settings.GetString(setting_id, out, true);
    }
    // An empty setting stays empty rather than becoming the program folder.
    if (out.empty()) return;
    wxFileName path(out);
    if (path.IsRelative()) {
        path.MakeAbsolute(GetGlobalSettings()->m_program_directory);
        out = path.GetFullPath();
    }
}
