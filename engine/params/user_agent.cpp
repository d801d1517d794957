#include "params/user_agent.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cstdio>

namespace telvane {

std::string UserAgentText(const Parameters& params) {
    std::string text = params.Text(VRX_PARAM_USER_AGENT);
    constexpr std::string_view kSerialMark = " SN/";
    if (text.size() >= kSerialMark.size() &&
        text.compare(text.size() - kSerialMark.size(), kSerialMark.size(), kSerialMark) == 0) {
        text += params.Text(VRX_PARAM_USER_AGENT_SUFFIX);
    }
    utsname system{};
    int major = 0;
    int minor = 0;
    if (params.Flag(VRX_PARAM_APPEND_OS_VERSION) && uname(&system) == 0 &&
        std::sscanf(system.release, "%d.%d", &major, &minor) == 2) {
        char version[96];
        std::snprintf(version, sizeof version, " (%s %d.%d)", system.sysname, major, minor);
        text += version;
    }
    return text;
}

std::vector<std::string> SupportedOptionTags(const Parameters& params) {
    if (params.Flag(VRX_PARAM_ADVERTISE_TIMER)) return {"timer"};
    return {};
}

std::vector<std::string> RequirableOptionTags(const Parameters& params) {
    std::vector<std::string> tags = SupportedOptionTags(params);
    for (const int id : {VRX_PARAM_RATE_INFO_TAG, VRX_PARAM_CALL_DETAIL_TAG}) {
        if (!params.Text(id).empty()) tags.push_back(params.Text(id));
    }
    return tags;
}

std::vector<std::string> SupportedLanguages(const Parameters& params) {
    const std::string& language = params.Text(VRX_PARAM_LANGUAGE);
    // Letters, digits and '-' only: the text goes into a header value.
    const bool tag = !language.empty() && std::all_of(language.begin(), language.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-';
    });
    if (!tag || language == "en") return {"en"};
    return {language, "en"};
}

}  // namespace telvane
