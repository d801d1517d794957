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
// a regular file stands at the user file's path. A user file that is a
// symbolic link is written through to its target. The user file gets mode
// 0600 at each save and its folder 0700.
bool CreateSettingsConfig(const wxString& app_name, const wxString& vendor_name);
bool CreateSettingsConfig(const wxString& app_name, const wxString& vendor_name,
                          const spSettingsFiles& files);
void DestroySettingsConfig();

// Removes the temporary files of saves that were cut short (a kill between
// writing and renaming) beside the user file and, when it is a link, beside
// its target. To be called once this process is the only writer. How many
// it removed.
int RemoveLeftoverSettingsSaves();

bool IsSettingsConfigReady();

// Serialises every access to the process-wide configuration: it keeps a
// current path while it resolves an absolute key.
std::mutex& SettingsLock();
