#pragma once

#include <string>

// The log folder chosen at start-up, ending in a slash. Log pruning and the
// names of the engine's trace and capture files read it.
extern std::string g_log_directory;

// The user's log folder: $XDG_STATE_HOME/<app_name>/logs/, where an unset or
// relative XDG_STATE_HOME stands for $HOME/.local/state. Without a home
// folder it is "logs/" under the working directory.
std::string UserLogDirectory(const std::string& app_name);
