#pragma once

#include <string>

struct sip;
struct sip_msg;

namespace telvane::sip {

// The answer to a NOTIFY the engine received.
struct NotifyAnswer {
    int code = 200;
    // With 415: the body types that are taken, "type/subtype, ...".
    std::string accept;
};

// Sends `answer` to `msg` (with Accept for 415).
int ReplyToNotify(struct ::sip* stack, const struct sip_msg* msg, const NotifyAnswer& answer);

}  // namespace telvane::sip
