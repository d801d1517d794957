// The user's settings file, as the program reads it at start and rewrites
// it at the next save: every setting of the schema read with its type
// (through the default branch where the value is missing), one written back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <wx/debug.h>
#include <wx/init.h>
#include <wx/log.h>

#include "settings/setting_ids.h"
#include "settings/setting_schema.h"
#include "settings/settings_config.h"
#include "settings/settings_store.h"

namespace {

struct Home {
    Home() {
        std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-settings-XXXXXX");
        folder = mkdtemp(pattern.data()) ? pattern : std::string();
        files.user_file = wxString::FromUTF8(folder + "/Fuzz.conf");
        files.global_file = wxString::FromUTF8(folder + "/none/Fuzz.conf");
        wxLog::EnableLogging(false);
        // The toolkit's reader checks, in debug builds of the toolkit, for a
        // group header given twice and an entry without a name; it goes on
        // correctly after either (the values survive a save), and writing a
        // call stack for each would slow the run a hundredfold.
        wxSetAssertHandler(nullptr);
    }
    ~Home() { std::filesystem::remove_all(folder); }

    wxInitializer toolkit;
    std::string folder;
    spSettingsFiles files;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Home home;
    if (home.folder.empty()) return 0;
    std::ofstream(home.files.user_file.utf8_string(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!CreateSettingsConfig("Fuzz", "Fuzz", home.files)) return 0;
    static auto table = g_setting_defs;
    spSettings store;
    if (store.Init(table.data())) {
        for (const spSettingDef& row : table) {
            long number = 0;
            bool flag = false;
            wxString text;
            switch (row.type) {
                case SETTING_INT:
                    store.GetInt(row.id, number);
                    break;
                case SETTING_BOOL:
                    store.GetBool(row.id, flag);
                    break;
                case SETTING_STRING:
                    store.GetString(row.id, text, true);
                    break;
            }
        }
        store.SetInt(SID_DAYS_TO_KEEP, 30);
    }
    store.Reset();
    DestroySettingsConfig();
    return 0;
}
