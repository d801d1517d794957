#pragma once

#include <string>

namespace test_trace {

// Deciphers, block by block with the build's trace key, the whole 8-byte
// blocks of an enciphered trace stream; a trailing partial block is dropped.
// False when the cipher could not be keyed.
bool Decipher(std::string& bytes);

// The file's bytes as they are on disk.
std::string ReadBytes(const std::string& path);

// The file deciphered; empty when it cannot be read or keyed.
std::string DecipherFile(const std::string& path);

}  // namespace test_trace
