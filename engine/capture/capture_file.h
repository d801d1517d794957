#pragma once

#include <string>

namespace telvane::capture {

// Opens a capture file for writing from its start, as base::OpenOwnFile
// does. Answers the descriptor, or -1 with errno set.
int OpenCaptureFile(const std::string& path);

// The path made absolute against the working directory (not resolved
// further); empty when the working directory cannot be read.
std::string FullPath(const std::string& path);

}  // namespace telvane::capture
