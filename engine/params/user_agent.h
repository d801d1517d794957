#pragma once

#include <string>
#include <vector>

#include "params/parameters.h"

namespace telvane {

// The User-Agent text: VRX_PARAM_USER_AGENT, VRX_PARAM_USER_AGENT_SUFFIX
// appended when the first ends with " SN/", and with
// VRX_PARAM_APPEND_OS_VERSION the system's name and version
// (" (Linux 6.1)").
std::string UserAgentText(const Parameters& params);

// The option tags of the Supported header: "timer" while VRX_PARAM_ADVERTISE_TIMER is set.
std::vector<std::string> SupportedOptionTags(const Parameters& params);

// The option tags a request's Require may name: those of Supported, and the
// service's rate and call-detail tags (VRX_PARAM_RATE_INFO_TAG,
// VRX_PARAM_CALL_DETAIL_TAG), which the engine's own INVITEs carry: a call
// from another engine requires the call-detail tag.
std::vector<std::string> RequirableOptionTags(const Parameters& params);

// The languages of Accept-Language, preferred first: VRX_PARAM_LANGUAGE
// unless it is "en" (or no language tag), then "en".
std::vector<std::string> SupportedLanguages(const Parameters& params);

}  // namespace telvane
