#pragma once

#include <string>
#include <vector>

#include "params/parameters.h"

namespace telvane {

// The User-Agent text: parameter 9, parameter 26 appended when 9 ends with
// " SN/", and with parameter 38 the system's name and version
// (" (Linux 6.1)").
std::string UserAgentText(const Parameters& params);

// The option tags of the Supported header: "timer" while parameter 40 is set.
std::vector<std::string> SupportedOptionTags(const Parameters& params);

}  // namespace telvane
