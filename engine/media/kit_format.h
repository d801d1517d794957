#pragma once

#include <cstdio>
#include <string>

namespace telvane::media {

// printf-style text for kit log lines.
template <typename... Args>
std::string Format(const char* format, Args... args) {
    char line[512];
    std::snprintf(line, sizeof line, format, args...);
    return line;
}

}  // namespace telvane::media
