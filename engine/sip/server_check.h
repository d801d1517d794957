#pragma once

#include <optional>
#include <string>
#include <string_view>

struct sip_msg;

namespace telvane::sip {

enum class ServerCheckResult { kPassed, kNoHeader, kWrongStart };

// The challenger must name itself: its User-Agent, or failing that its
// Server text, turned to lower case, must begin with `prefix` byte for byte.
// `checked` receives the lower-cased value that was looked at.
ServerCheckResult CheckServerText(const std::optional<std::string>& user_agent,
                                  const std::optional<std::string>& server, std::string_view prefix,
                                  std::string* checked = nullptr);

// The same test on a received message, with the engine's log lines.
bool ServerCheckMessage(int object_id, const struct sip_msg* msg, std::string_view prefix);

// True when the message carries a header of that name (any value).
bool HasHeader(const struct sip_msg* msg, int header_id);
// The value of the first header of that id, if any.
std::optional<std::string> HeaderValue(const struct sip_msg* msg, int header_id);

}  // namespace telvane::sip
