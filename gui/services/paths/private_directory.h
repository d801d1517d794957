#pragma once

#include <string>

// Creates every missing level of path with mode 0700, as the XDG base
// directory rules ask for the user's own folders. True when path is a
// directory afterwards. Levels that already exist keep their mode.
bool CreatePrivateDirectories(const std::string& path);
