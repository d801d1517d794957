/*
 * Holds the program's single settings object. It is a string map filled with built-in defaults at
 * construction and then overlaid by the brand file in Load, which also derives the data folder and
 * the build number. GetGlobalSettings creates the instance on first use, and DestroyGlobalSettings
 * drops it, so a later call starts again from the defaults.
 */
#include "brand/global_settings.h"

#include <memory>

#include "brand/build_number.h"
#include "paths/folder_name.h"
#include "paths/private_directory.h"
#include "paths/xdg_dirs.h"
#include "trace/trace_log.h"

namespace {

std::unique_ptr<spGlobalSettings> g_global_settings;

// This is only a size hint for the map; more keys still fit.
constexpr std::size_t kExpectedKeys = 100;

}  // namespace

spGlobalSettings::spGlobalSettings() {
    m_map.reserve(kExpectedKeys);
    m_map["APP_NAME"] = "SIP SoftPhone";
    m_map["VENDOR_NAME"] = "SoftPhone Vendor";
    m_map["USER_AGENT"] = "Not Just Another SoftPhone";
    m_map[kPasswordCipherKeyName] = "4kTw2Hn9";
}

bool spGlobalSettings::Load(const wxString& file_name) {
    // The file is read first so that the check below sees its APP_NAME. A failed read keeps the
    // defaults, and the later steps still run.
    const bool loaded = LoadXrcStringMap(file_name, m_map);
    // The product name becomes a folder under each of the user's folders.
    if (!IsPlainFolderName(GetAppName())) {
        trace_print(g_trace_log, TRACE_GUI, TRACE_LEVEL_ESSENTIAL,
                    "The brand's APP_NAME \"%s\" cannot name a folder",
                    static_cast<const char*>(GetAppName().utf8_str()));
        return false;
    }

    // With a base of /home/u/.local/share and APP_NAME Phone, the folder is
    // /home/u/.local/share/Phone/. When the base comes back empty, only "Phone/" is appended to
    // m_data_directory as it stands.
    const std::string data_home = XdgBaseDirectory("XDG_DATA_HOME", ".local/share");
    if (!data_home.empty()) m_data_directory = wxString::FromUTF8(data_home) + "/";
    m_data_directory += GetAppName() + "/";
    CreatePrivateDirectories(std::string(m_data_directory.utf8_str()));
    trace_print(g_trace_log, TRACE_GUI, TRACE_LEVEL_DETAIL, "Our data directory is: \"%s\"",
                static_cast<const char*>(m_data_directory.utf8_str()));

    // This runs after the file is read, so a brand value is normalised too: "v012.3" becomes "12".
    // A missing BUILD_NO reads as "" and gets the default.
    m_map["BUILD_NO"] = NormaliseBuildNumber(Get("BUILD_NO"));
    return loaded;
}

wxString spGlobalSettings::Get(const wxString& key) const {
    const auto found = m_map.find(key);
    return found == m_map.end() ? wxString() : found->second;
}

spGlobalSettings* GetGlobalSettings() {
    if (!g_global_settings) g_global_settings = std::make_unique<spGlobalSettings>();
    return g_global_settings.get();
}

void DestroyGlobalSettings() {
    g_global_settings.reset();
}
