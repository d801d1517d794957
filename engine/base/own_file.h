#pragma once

#include <string>

namespace telvane::base {

// Opens a file the engine writes from its start (a capture, a call
// recording) with `access` (O_WRONLY or O_RDWR). A missing file is created
// with mode 0600. An existing one is emptied only when it is a regular file
// of the engine's own user (and then gets mode 0600); a symbolic link as the
// last part of the path, another user's file, or anything else is refused
// and left as it was. Answers the descriptor, or -1 with errno set.
int OpenOwnFile(const std::string& path, int access);

}  // namespace telvane::base
