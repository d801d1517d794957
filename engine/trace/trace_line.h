#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "telvane/telvane.h"

namespace telvane::trace {

// Level arguments are VrxTraceLevel values (telvane.h).
inline constexpr unsigned kTargetViewer = 1;
inline constexpr unsigned kTargetFile = 2;

inline constexpr std::size_t kLineBufferBytes = 2048;
inline constexpr std::size_t kFileLineBytes = 4096;

// Whether a line with this level argument passes a target mask.
bool LinePasses(std::uint32_t level, std::uint32_t mask);

// "%02d:%02d:%02d.%02d %d %d " for a UTC time in milliseconds since the epoch.
std::string LinePrefix(std::int64_t utc_ms, std::uint32_t level, int object_id);

// The bytes of one file line before enciphering: the text (at most 4096
// bytes), blanks up to a multiple of 8 that leaves room for CR LF, then CR LF.
// `length` counts the text's terminating zero.
std::size_t FileBlock(const char* text, std::size_t length, std::uint8_t (&block)[kFileLineBytes]);

}  // namespace telvane::trace
