#include "trace/log_directory.h"

#include <cstdlib>

std::string g_log_directory;

std::string UserLogDirectory(const std::string& app_name) {
    std::string state_home;
    const char* xdg_state = std::getenv("XDG_STATE_HOME");
    if (xdg_state != nullptr && xdg_state[0] == '/') {
        state_home = xdg_state;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/') return "logs/";
        state_home = std::string(home) + "/.local/state";
    }
    return state_home + "/" + app_name + "/logs/";
}
