#pragma once

#include <wx/string.h>

// The command line that starts the program at log-on: the program path as
// one argument quoted by the desktop-entry rules, a blank and "-auto".
// Empty when the path is empty.
wxString MakeAutoStartCommand(const wxString& program_path);

// The log-on command of this program, from the path it runs from.
wxString AutoStartCommand();

// $XDG_CONFIG_HOME/autostart/<app_name>.desktop (an unset or relative
// XDG_CONFIG_HOME stands for $HOME/.config); empty without a home folder.
wxString AutoStartEntryPath(const wxString& app_name);

// Writes the log-on entry that runs command, or removes the entry. False
// when the file cannot be written or removed.
bool WriteAutoStartEntry(const wxString& app_name, const wxString& command);
bool RemoveAutoStartEntry(const wxString& app_name);

// Removes what writes of the entry cut short left beside it
// (paths/locked_save.h); how many.
int RemoveLeftoverAutoStartSaves(const wxString& app_name);
