#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sdp/session_description.h"

namespace telvane::sdp {

// The text of a session description, lines ending in CRLF.
std::string ToText(const Session& session);

// Reads a peer's session description. Lines may end in CRLF or LF; lines of
// kinds the engine does not use are skipped. No result when the text does
// not start with "v=0" or a media line is malformed.
std::optional<Session> Parse(std::string_view text);

}  // namespace telvane::sdp
