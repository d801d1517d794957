#include "requests/record.h"

#include <cerrno>

#include "base/libre.h"
#include "calls/call_object.h"

namespace telvane {
namespace {

std::string Text(const struct pl& text) {
    return std::string(text.p ? text.p : "", text.l);
}

void RecordWarning(LastResponse& last, const struct sip_hdr* warning) {
    struct pl code {};
    struct pl agent {};
    struct pl text {};
    if (re_regex(warning->val.p, warning->val.l, "[0-9]+[ \t]+[^ \t]+[ \t]+\"[^\"]*\"", &code,
                 nullptr, &agent, nullptr, &text) != 0) {
        return;
    }
    last.warning_code = static_cast<int>(pl_u32(&code));
    last.warning_host = Text(agent);
    last.warning_text = Text(text);
}

}  // namespace

void RecordMessage(CallObject& object, const struct sip_msg* msg) {
    LastResponse& last = object.last;
    last.Clear();
    if (!msg) return;
    if (const struct sip_hdr* warning = sip_msg_hdr(msg, SIP_HDR_WARNING)) {
        RecordWarning(last, warning);
    }
    if (!msg->req) {
        last.code = msg->scode;
        last.reason = Text(msg->reason);
        return;
    }
    if (pl_strcasecmp(&msg->met, "NOTIFY") != 0) return;
    const struct sip_hdr* state = sip_msg_hdr(msg, SIP_HDR_SUBSCRIPTION_STATE);
    struct pl reason {};
    if (state && msg_param_decode(&state->val, "reason", &reason) == 0) last.reason = Text(reason);
}

void RecordError(CallObject& object, int error) {
    LastResponse& last = object.last;
    last.Clear();
    if (error == ETIMEDOUT) {
        last.code = 408;
        last.reason = "Request Timeout";
    } else {
        last.code = 503;
        last.reason = "Service Unavailable";
    }
}

}  // namespace telvane
