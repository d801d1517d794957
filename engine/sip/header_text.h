#pragma once

#include <string>
#include <string_view>

namespace telvane::sip {

// Caller texts end up inside request lines, URIs and header values. These
// checks refuse what would end a header or start another field there, so a
// text is either sent as given or not at all.

// No control characters (CR, LF, NUL, ...).
bool SafeHeaderText(std::string_view text);
// The user part of a SIP URI: no controls, blanks or characters that would
// close the URI or start its host, parameters or headers.
bool SafeUriUser(std::string_view text);
// A host name or dotted IPv4 address: letters, digits, '.' and '-'.
bool SafeHost(std::string_view text);
// An RFC 3261 token (event packages, MIME types).
bool SafeToken(std::string_view text);

// The display name as a quoted string, '"' and '\' escaped.
std::string QuotedDisplayName(std::string_view name);

}  // namespace telvane::sip
