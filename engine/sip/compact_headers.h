#pragma once
// Shortens the header names of an outgoing SIP datagram to the one-letter
// compact forms SIP defines (Via -> v, Call-ID -> i, ...). Only a name
// written exactly as SIP spells it, at a line start and followed directly by
// ':', is replaced; the start line, folded lines and everything from the empty
// line on pass unchanged. A peer that understands SIP reads both forms alike.

#include <cstddef>
#include <span>
#include <string_view>

namespace telvane::sip {

// Datagrams this long or longer go out as they are.
inline constexpr std::size_t kCompactLimit = 8192;

// Writes the compacted datagram into `buffer` and returns it there; returns
// `datagram` itself when it is kCompactLimit bytes or longer or `buffer` is
// smaller than it. The result is never longer than `datagram`.
std::string_view CompactHeaders(std::string_view datagram, std::span<char> buffer);

}  // namespace telvane::sip
