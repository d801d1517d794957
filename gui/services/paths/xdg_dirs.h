#pragma once

#include <string>

// An XDG base folder: the variable's value when it holds an absolute path,
// else $HOME followed by fallback_under_home (".local/share",
// ".local/state"). "" when neither is known.
std::string XdgBaseDirectory(const char* variable, const char* fallback_under_home);
