#pragma once

#include <string>

// The folder part of a path: "." for a bare name, "/" for a name in the
// root folder.
std::string FolderOf(const std::string& path);

// The part after the last slash.
std::string NameOf(const std::string& path);
