#pragma once

#include <functional>
#include <mutex>
#include <string>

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

// Removes what saves that were cut short (a kill between writing a save's
// copy and renaming it over the file) left beside the file the saves go to:
// only the program's own copies, never one a save under way still holds,
// in this process or another. How many it removed.
int RemoveLeftoverSettingsSaves();

// A save that did not reach the file: the file it was for (the link's
// target where the user file is a link), the step that failed and why.
struct spSettingsSaveFailure {
    std::string file;
    std::string step;
    std::string reason;
};

// Hears of every save that fails from now on, on the thread that saved,
// with the settings lock released. A failure before any listener was set
// (the first one) is handed to the listener as it is set.
void SetSettingsSaveFailureListener(std::function<void(const spSettingsSaveFailure&)> listener);

// Hands the failures saves recorded to the listener. Writers of the
// configuration call it once they have released the settings lock.
void DeliverSettingsSaveFailure();

bool IsSettingsConfigReady();

// Serialises every access to the process-wide configuration: it keeps a
// current path while it resolves an absolute key.
std::mutex& SettingsLock();
