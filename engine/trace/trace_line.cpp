/*
 * Helpers shared by the trace targets: the mask test, the time-and-level prefix, and the padded
 * file block a line becomes before enciphering.
 */
#include "trace/trace_line.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace telvane::trace {

bool LinePasses(std::uint32_t level, std::uint32_t mask) {
    const std::uint32_t level_byte = level & 0xFF;
    // The low byte is a level that passes up to the mask's low byte; higher bits are flags that
    // pass on any shared bit, so level 0 always passes.
    if ((level_byte != 0 || level == 0) && level_byte <= (mask & 0xFF)) return true;
    return (level & mask & ~0xFFu) != 0;
}

std::string LinePrefix(std::int64_t utc_ms, std::uint32_t level, int object_id) {
    const std::time_t seconds = static_cast<std::time_t>(utc_ms / 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "%02d:%02d:%02d.%02d %d %d ", parts.tm_hour, parts.tm_min,
                  parts.tm_sec, static_cast<int>((utc_ms % 1000) / 10),
                  static_cast<int>(level & 0xFF), object_id);
    return prefix;
}

std::size_t FileBlock(const char* text, std::size_t length, std::uint8_t (&block)[kFileLineBytes]) {
    // A length of 0 would mean "4096 bytes of text" and read past a shorter
    // text; it is taken as an empty line instead.
    std::size_t t = length == 0 ? 0 : length - 1;
    if (t > kFileLineBytes) t = kFileLineBytes;
    std::memcpy(block, text, t);
    // Rounds up to 8 while leaving room for CR LF: 5 text bytes give 8 with one blank, 7 give 16;
    // at 4096, CR LF overwrite the last two text bytes.
    std::size_t a = (t + 2 + 7) / 8 * 8;
    if (a > kFileLineBytes) a = kFileLineBytes;
    if (t < a) std::memset(block + t, ' ', a - t);
    block[a - 2] = '\r';
    block[a - 1] = '\n';
    return a;
}

}  // namespace telvane::trace
