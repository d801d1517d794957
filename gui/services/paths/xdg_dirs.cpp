#include "paths/xdg_dirs.h"

#include <cstdlib>

std::string XdgBaseDirectory(const char* variable, const char* fallback_under_home) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/') return value;
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return {};
    return std::string(home) + "/" + fallback_under_home;
}
