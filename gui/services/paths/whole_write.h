#pragma once

#include <string>

// Writes all of bytes to fd, going on after a short write or an interrupted
// one. False when the file takes no more (errno says why).
bool WriteWhole(int fd, const std::string& bytes);
