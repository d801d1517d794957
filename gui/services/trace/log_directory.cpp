/*
 * Holds the chosen log folder and derives the default one from the XDG state directory.
 */
#include "trace/log_directory.h"

#include "paths/xdg_dirs.h"

std::string g_log_directory;

std::string UserLogDirectory(const std::string& app_name) {
    const std::string state_home = XdgBaseDirectory("XDG_STATE_HOME", ".local/state");
    // An empty state home gives a folder relative to the working directory.
    if (state_home.empty()) return "logs/";
    return state_home + "/" + app_name + "/logs/";
}
