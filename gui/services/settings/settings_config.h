#pragma once

#include <mutex>

#include <wx/string.h>

// Files behind the settings store. Values are written to the user's file;
// a value missing there is read from the machine-wide file, which the
// program never writes.
struct spSettingsFiles {
    wxString user_file;
    wxString global_file;
};

// $XDG_CONFIG_HOME/<app>/<app>.conf (an unset or relative XDG_CONFIG_HOME
// stands for $HOME/.config) and /etc/xdg/<app>/<app>.conf.
spSettingsFiles DefaultSettingsFiles(const wxString& app_name);

// Creates the process-wide configuration once; later calls do nothing until
// DestroySettingsConfig. Reads never write defaults back and never expand
// environment variables. False, creating nothing, when something other than
// a regular file stands at the user file's path.
bool CreateSettingsConfig(const wxString& app_name, const wxString& vendor_name);
bool CreateSettingsConfig(const wxString& app_name, const wxString& vendor_name,
                          const spSettingsFiles& files);
void DestroySettingsConfig();

bool IsSettingsConfigReady();

// Serialises every access to the process-wide configuration: it keeps a
// current path while it resolves an absolute key.
std::mutex& SettingsLock();
