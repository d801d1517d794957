#pragma once

#include <string>

// The text to log in place of a password or any other secret: a fixed mask
// that tells neither the secret nor its length, or "" for an empty secret
// (so a log can still show that none was given).
std::string MaskPassword(const std::string& secret);
