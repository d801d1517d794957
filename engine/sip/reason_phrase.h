#pragma once

namespace telvane::sip {

// The reason phrase of a response the engine sends with `code` (libre
// sends none of its own).
const char* ReasonPhrase(int code);

}  // namespace telvane::sip
