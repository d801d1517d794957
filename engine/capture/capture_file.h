#pragma once

#include <string>

namespace telvane::capture {

// Opens a capture file for writing from its start. A missing file is created
// with mode 0600. An existing one is emptied only when it is a regular file
// of the engine's own user (and then gets mode 0600); a symbolic link as the
// last part of the path, another user's file, or anything else is refused
// and left as it was. Answers the descriptor, or -1 with errno set.
int OpenCaptureFile(const std::string& path);

// The path made absolute against the working directory (not resolved
// further); empty when the working directory cannot be read.
std::string FullPath(const std::string& path);

}  // namespace telvane::capture
