#include "sip/server_check.h"

#include <cctype>

#include "base/libre.h"
#include "trace/trace.h"

namespace telvane::sip {

ServerCheckResult CheckServerText(const std::optional<std::string>& user_agent,
                                  const std::optional<std::string>& server, std::string_view prefix,
                                  std::string* checked) {
    const std::optional<std::string>& named = user_agent ? user_agent : server;
    if (!named) return ServerCheckResult::kNoHeader;
    std::string lowered = *named;
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (checked) *checked = lowered;
    return lowered.compare(0, prefix.size(), prefix) == 0 && lowered.size() >= prefix.size()
               ? ServerCheckResult::kPassed
               : ServerCheckResult::kWrongStart;
}

bool HasHeader(const struct sip_msg* msg, int header_id) {
    return msg && sip_msg_hdr(msg, static_cast<enum sip_hdrid>(header_id)) != nullptr;
}

std::optional<std::string> HeaderValue(const struct sip_msg* msg, int header_id) {
    if (!msg) return std::nullopt;
    const struct sip_hdr* header = sip_msg_hdr(msg, static_cast<enum sip_hdrid>(header_id));
    if (!header) return std::nullopt;
    return std::string(header->val.p, header->val.l);
}

bool ServerCheckMessage(int object_id, const struct sip_msg* msg, std::string_view prefix) {
    std::string checked;
    const std::string prefix_text(prefix);
    switch (CheckServerText(HeaderValue(msg, SIP_HDR_USER_AGENT), HeaderValue(msg, SIP_HDR_SERVER),
                            prefix, &checked)) {
        case ServerCheckResult::kPassed:
            return true;
        case ServerCheckResult::kNoHeader:
            TV_LOG(object_id, VRX_TRACE_DETAIL, "Checking server but no Server or UserAgent");
            return false;
        case ServerCheckResult::kWrongStart:
            TV_LOG(object_id, VRX_TRACE_DETAIL, "Server/UserAgent \"%s\" should start with \"%s\"",
                   checked.c_str(), prefix_text.c_str());
            return false;
    }
    return false;
}

}  // namespace telvane::sip
